#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/file_output.h"
#include "common/options.h"
#include "common/output_is_input.h"

// What a game's build learns from a run that placed data: a symbols file
// (--symbols FILE, names from --name NAME or the input's name) and a make
// rule of what the run read (--depfile FILE). Every program that places
// data takes them the same way:
//
//   1. list kSymbolsOption, kNameOption and kDepfileOption in its options;
//   2. before reading or writing anything, TakeBuildFileSettings with their
//      values and the main input's name (a refusal is printed), and hand the
//      settings to TakeRunFiles (common/run_files.h), which checks and locks
//      the two files with the run's other outputs (a run whose files a
//      manifest names, RomSet, adds them to its own lists with
//      AddBuildFileRunFiles and AddBuildFilePaths);
//   3. after the run has worked out its results, list its symbols as
//      (field, value, base): AddHexSymbol for offsets, codes and addresses,
//      AddDecimalSymbol for counts and sizes (a field such as "TAG_" + a tag
//      name is cleaned like NAME), and the files it read, the main input
//      first (the ROM images it rewrites are outputs, not reads);
//   4. MakeBuildFiles with those and the run's outputs (a refusal, such as two
//      fields that clean to one name, comes back in refusal);
//   5. hand them to WriteRunFiles (or FinishStreamedRunFiles; RomSet appends
//      them to its OutputFile list with AddBuildFiles), which writes them with
//      the other outputs, all or none; each is left untouched, time stamp too,
//      when its content would not change.
//
// FILE ending in ".h" is a C header that also works in a .S file through
// the C preprocessor: a first comment line naming the program, its version
// and the input, an include guard NAME_H, "#define NAME_FIELD value" lines.
// Any other FILE is for GNU as: the same first line as a '|' comment (m68k
// GNU as takes '|' anywhere on a line, '#' only at a line's start) and
// ".equ NAME_FIELD, value" lines. Values are hexadecimal with 0x or
// decimal, without suffixes.
//
// The dependency file is a rule as gcc -MD -MP writes it: the outputs
// (the symbols file with them) as targets, the read files as prerequisites,
// and an empty rule for each prerequisite so that a deleted one does not
// stop make. Spaces, '$' and '#' in names are escaped as make reads them.

constexpr OptionDefinition kSymbolsOption = {
    "symbols", "FILE", "write what the run placed as symbols: a C header if FILE ends in .h, else GNU as .equ lines"};
constexpr OptionDefinition kNameOption = {
    "name", "NAME", "the symbols' prefix (A-Z, 0-9, _), instead of the input's name upper-cased"};
constexpr OptionDefinition kDepfileOption = {
    "depfile", "FILE", "write a make rule: the outputs made from every file the run read"};

enum class SymbolBase { kDecimal, kHex };

struct Symbol {
  std::string field;  // "FIRST_CODE": the name is NAME_FIELD
  uint64_t value = 0;
  SymbolBase base = SymbolBase::kDecimal;
};

inline void AddHexSymbol(std::vector<Symbol>& symbols, std::string field, uint64_t value) {
  symbols.push_back({std::move(field), value, SymbolBase::kHex});
}
inline void AddDecimalSymbol(std::vector<Symbol>& symbols, std::string field, uint64_t value) {
  symbols.push_back({std::move(field), value, SymbolBase::kDecimal});
}

struct BuildFileSettings {
  const char* symbols_path = nullptr;  // nullptr: no symbols file
  const char* depfile_path = nullptr;  // nullptr: no dependency file
  std::string name;                    // the symbols' prefix, checked or made; "" for fields that are whole names
};

// Takes the three options' values (nullptr when not given). false with a
// one-line refusal in refusal: an empty file name, a --name that is not upper
// case letters, digits and '_' (beginning with a letter or '_'), --name
// without --symbols, or an input whose name gives no symbol name.
bool TakeBuildFileSettings(const char* symbols_path, const char* name, const char* depfile_path,
                           const char* input_path, BuildFileSettings& settings, std::string& refusal);

// The name made from a file's name: its stem (the last part of the path,
// without its last extension) upper-cased, every character other than a
// letter or digit an '_', a leading digit prefixed with '_'. "" for a path
// that ends in '/'.
std::string SymbolNameFromPath(const char* path);

// The texts of the files asked for, and their entries for the writer. The
// entries point into the texts, so the object stays where it was filled.
struct BuildFiles {
  std::string symbols_text;
  std::string depfile_text;
  OutputFile files[2];
  size_t count = 0;

  BuildFiles() = default;
  BuildFiles(const BuildFiles&) = delete;
  BuildFiles& operator=(const BuildFiles&) = delete;
};

// program: "Kelvane"; input_path: the main input, named on the first line.
// outputs: the run's output files (the symbols file is added to them as a
// target). false with a one-line message in refusal when two fields clean to
// one name (or to the include guard), or a name can't stand in a make rule.
bool MakeBuildFiles(const BuildFileSettings& settings, const char* program, const char* input_path,
                    const std::vector<Symbol>& symbols, const std::vector<std::string>& read_files,
                    const char* const* outputs, size_t output_count, BuildFiles& made, std::string& refusal);

// Appends made's files to files[count...] (room for two more is the
// caller's); returns the new count.
size_t AddBuildFiles(const BuildFiles& made, OutputFile* files, size_t count);

// The symbols file and dependency file of settings, for LockOutputs: adds
// them to paths[count...], returns the new count.
size_t AddBuildFilePaths(const BuildFileSettings& settings, const char** paths, size_t count);

// The symbols file and dependency file of settings as outputs, for
// CheckNoOutputIsAnInput: adds them to files[count...], returns the new count.
size_t AddBuildFileRunFiles(const BuildFileSettings& settings, RunFile* files, size_t count);

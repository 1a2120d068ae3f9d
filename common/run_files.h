#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/build_files.h"
#include "common/file_output.h"
#include "common/options.h"
#include "common/output_is_input.h"

// A program's files, described once: one row a file, in a table that every
// safety check of a run reads. TakeRunFiles takes the names from the command
// line and, before anything is read or written, refuses
//   1. an empty name (unless the row says what an empty name means),
//   2. an output that is one of the run's inputs (CheckNoOutputIsAnInput),
//   3. a ROM image argument that holds a picture, a sound or text,
// and then locks the outputs' folders (LockOutputs). WriteRunFiles writes
// every written row, the symbols and dependency files and any files the run
// adds (SampleBank's previews) all or none, making the folders the table
// names first and taking them away again when the write fails. A new output
// is one more row.

enum class EmptyName {
  kRefused,  // "Rom2 has an empty file name."
  kNoFile,   // no such file: passed over by every check and by the writer
  kAsGiven,  // handed to the run as it is, which tells of it in its own words
};

struct FileRow {
  const char* word;  // the argument's word in the usage ("Rom1", "Palettes") or what the file is ("Aseprite file")
  int position = 0;  // its index in argv after the options (argv[1] is the first); 0 for an option's value
  int option = -1;   // position 0: the index in ParsedOptions::values of the option that names it (not given: no file)
  FileRole role = FileRole::kInput;
  size_t size = 0;           // the bytes a written file always holds (a ROM image's); 0: what the run makes
  bool rom_image = false;    // refused when its first bytes are a picture's, a sound's or text
  EmptyName empty = EmptyName::kRefused;
  bool repeats = false;      // this argument and every one after it ("Sound" for Sound1, Sound2, ...)
  bool folder = false;       // a folder the run makes, with its parents, for outputs it adds (--preview DIR)
  const char* failure_what = "";  // before the name in a failure to write it: "tile map file "
};

struct ProgramFiles {
  const FileRow* rows;
  size_t count;
  // For the refusal of a ROM image that holds something else: where the
  // images go ("the ROM images come before the sounds") and the command line
  // ("SampleBank [options] Rom1 Rom2 Sound1 [Sound2 ...]").
  const char* rom_images_place;
  const char* syntax;
  // The written rows in the order they are written, when that is not the
  // table's (Kelvane writes its palette file first); count entries ending at
  // the first index past the table.
  const uint8_t* write_order = nullptr;
  // A program's own line for an output it can't write, "%s" its name
  // (Wendrel's "Unable to create %s\n"); nullptr: WriteFailureMessage. A
  // failed folder sync is always told by WriteFailureMessage.
  const char* write_failure = nullptr;
};

template <size_t N>
constexpr ProgramFiles DescribeFiles(const FileRow (&rows)[N], const char* rom_images_place, const char* syntax,
                                     const uint8_t* write_order = nullptr, const char* write_failure = nullptr) {
  return {rows, N, rom_images_place, syntax, write_order, write_failure};
}

// The names one run's command line gives its files.
struct RunFiles {
  const ProgramFiles* table = nullptr;
  std::vector<std::string> words;  // each file's word ("Sound2"), then "--symbols", "--depfile"
  std::vector<RunFile> files;      // the same order; paths point into argv
  std::vector<size_t> rows;        // each file's row, or table->count for a symbols or dependency file

  // The entries point into words: a copy would point into the original.
  RunFiles() = default;
  RunFiles(const RunFiles&) = delete;
  RunFiles& operator=(const RunFiles&) = delete;
  RunFiles(RunFiles&&) = default;
  RunFiles& operator=(RunFiles&&) = default;
};

// Fills run from argv (after TakeOptions) and options, with the symbols and
// dependency files of build, and makes the checks above in that order, each
// refusal printed (false). Then locks the folders of the outputs: runs that
// share them take turns from here to the last rename.
bool TakeRunFiles(const ProgramFiles& table, int argc, char* const* argv, const ParsedOptions& options,
                  const BuildFileSettings& build, RunFiles& run);

// The name of row's file ("" when not given); for a repeated row, its first.
const char* RunFilePath(const RunFiles& run, size_t row);
// How many files a repeated row names (1 for any other row).
size_t RunFileCount(const RunFiles& run, size_t row);

// The names of count rows from first_row on (Rom1 to Rom4) into paths.
void RunFilePaths(const RunFiles& run, size_t first_row, size_t count, const char** paths);

// The outputs among the files, for MakeBuildFiles' targets: the written rows
// that name a file, in table order (the symbols and dependency files aside).
std::vector<const char*> RunOutputPaths(const RunFiles& run);

// TakeBuildFileSettings with the values of the --symbols, --name and
// --depfile options, which every program lists in that order from
// values[0] on; a refusal is printed (false).
bool TakeBuildFileOptions(const char* const* values, const char* input_path, BuildFileSettings& build);

// MakeBuildFiles for the run's outputs (RunOutputPaths); a refusal is
// printed (false).
bool MakeRunBuildFiles(const RunFiles& run, const BuildFileSettings& build, const char* program, const char* input_path,
                       const std::vector<Symbol>& symbols, const std::vector<std::string>& read_files,
                       BuildFiles& made);

// The output-is-input check again with inputs the run found while reading
// (a map's tile file): word names what they are ("tile file").
bool CheckFoundInputs(const RunFiles& run, const char* word, const std::vector<std::string>& paths);

// The bytes of a written row; size 0 for a row whose size the table fixes.
struct RunOutput {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// Writes outputs[row] for every written row that names a file (in the
// table's write order), then build_files, then added (in folders of the
// table's folder rows, made here): all or none. A failure is printed (false)
// and every file and folder is as it was.
bool WriteRunFiles(const RunFiles& run, const RunOutput* outputs, const BuildFiles& build_files,
                   const OutputFile* added = nullptr, size_t added_count = 0);

// The same for a run whose one written row is made piece by piece in
// output (BeginStreamedOutput on its path): it lands with build_files, all
// or none, as FinishStreamedOutputWith lands them.
bool FinishStreamedRunFiles(const RunFiles& run, StreamedOutput& output, const BuildFiles& build_files);

// The line for a failure to write path, one of the run's outputs, as the
// table tells it.
std::string RunFileWriteFailure(const RunFiles& run, const char* path, const OutputFailure& failure);

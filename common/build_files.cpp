/*
 * Makes the two optional build files of a run, a symbols file (C header or assembler .equ lines)
 * and a make depfile, as texts in memory. TakeBuildFileSettings checks the options first and
 * settles the symbol prefix; MakeBuildFiles then builds the texts from those settings and lists
 * them as output entries. The Add functions append the entries, paths or run files to arrays the
 * caller owns. Nothing here writes to disk, and what can't be made is refused with a message.
 */
#include "common/build_files.h"

#include <cinttypes>
#include <cstring>

#include "common/console.h"

namespace {

constexpr size_t kDepfileColumns = 75;  // where a rule's line is broken, as gcc breaks it

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The letters are compared as plain character ranges, so the locale has no say. A leading '_' is
// allowed, a leading digit or an empty name is not.
bool IsSymbolName(const char* name) {
  if (name[0] == '\0' || IsDigit(name[0])) return false;
  for (const char* c = name; *c != '\0'; ++c) {
    if (!IsUpper(*c) && !IsDigit(*c) && *c != '_') return false;
  }
  return true;
}

// Upper case, every other character than a letter or digit an '_'.
std::string CleanedName(const std::string& text) {
  std::string cleaned = text;
  for (char& c : cleaned) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // Lower case has been raised by now, so what is left over is replaced byte for byte:
    // "tile-base2" becomes "TILE_BASE2", and a letter of two bytes in UTF-8 becomes two '_'.
    if (!IsUpper(c) && !IsDigit(c)) c = '_';
  }
  return cleaned;
}

bool EndsWith(const char* text, const char* end) {
  size_t length = std::strlen(text);
  size_t end_length = std::strlen(end);
  // The length test must come first: with a text shorter than end, the pointer would start before
  // the text. Case counts, so ".H" is not ".h".
  return length >= end_length && std::strcmp(text + length - end_length, end) == 0;
}

std::string FormatValue(const Symbol& symbol) {
  return symbol.base == SymbolBase::kHex ? FormatText("0x%" PRIX64, symbol.value)
                                         : FormatText("%" PRIu64, symbol.value);
}

// The first line's words: which program wrote the file, and from what. A
// name with "*/" in it would end the header's comment early.
std::string MadeByLine(const char* program, const char* input_path) {
  std::string input = PrintableText(input_path);
  for (size_t at = input.find("*/"); at != std::string::npos; at = input.find("*/", at)) input.replace(at, 2, "* /");
  return FormatText("%s %s wrote this from %s.", program, ToolsVersion(), input.c_str());
}

// The include guard: NAME_H, or for symbols without a prefix the header's
// own name.
std::string IncludeGuard(const BuildFileSettings& settings) {
  return (settings.name.empty() ? SymbolNameFromPath(settings.symbols_path) : settings.name) + "_H";
}

// NAME_FIELD for every symbol (FIELD alone without a name); two fields that
// become one name are refused.
bool MakeSymbolNames(const BuildFileSettings& settings, const std::vector<Symbol>& symbols,
                     std::vector<std::string>& names, std::string& refusal) {
  // names must come in empty, as names[i] is taken to belong to symbols[i]. Cleaning can make
  // different fields equal: "tile-base" and "tile_base" both end as TILE_BASE.
  const std::string guard = IncludeGuard(settings);
  for (size_t i = 0; i < symbols.size(); ++i) {
    const std::string field = CleanedName(symbols[i].field);
    names.push_back(settings.name.empty() ? field : settings.name + "_" + field);
    for (size_t k = 0; k < i; ++k) {
      if (names[k] != names[i]) continue;
      refusal = FormatText("Symbols %s and %s would both be %s in %s.\n", PrintableText(symbols[k].field).c_str(),
                           PrintableText(symbols[i].field).c_str(), names[i].c_str(), settings.symbols_path);
      return false;
    }
    // Only a header has a guard to collide with. With the name TILES, a field "h" would become
    // TILES_H and define the guard a second time.
    if (EndsWith(settings.symbols_path, ".h") && names[i] == guard) {
      refusal = FormatText("Symbol %s would be %s, the include guard of %s.\n", PrintableText(symbols[i].field).c_str(),
                           names[i].c_str(), settings.symbols_path);
      return false;
    }
  }
  return true;
}

// The ending of the path picks the format: ".h" gives #define lines inside an include guard, any
// other ending .equ lines. names runs parallel to symbols, as MakeSymbolNames leaves it.
std::string SymbolsText(const BuildFileSettings& settings, const char* program, const char* input_path,
                        const std::vector<Symbol>& symbols, const std::vector<std::string>& names) {
  const std::string made_by = MadeByLine(program, input_path);
  std::string text;
  if (EndsWith(settings.symbols_path, ".h")) {
    const std::string guard = IncludeGuard(settings);
    text = "/* " + made_by + " */\n#ifndef " + guard + "\n#define " + guard + "\n\n";
    for (size_t i = 0; i < symbols.size(); ++i) text += "#define " + names[i] + " " + FormatValue(symbols[i]) + "\n";
    text += "\n#endif\n";
  } else {
    text = "| " + made_by + "\n";
    for (size_t i = 0; i < symbols.size(); ++i) text += "\t.equ\t" + names[i] + ", " + FormatValue(symbols[i]) + "\n";
  }
  return text;
}

// A file name as make reads it in a rule, the way gcc writes it: a space
// (and the backslashes before it) escaped with backslashes, '$' doubled,
// '#' after a backslash.
std::string MakeWord(const std::string& name) {
  std::string word;
  size_t backslashes = 0;
  for (char c : name) {
    if (c == ' ' || c == '\t') {
      // Backslashes just before a blank are doubled so that make reads them as themselves, and one
      // more escapes the blank. A name with one backslash and a space thus gets three backslashes
      // before the space.
      word.append(backslashes, '\\');
      word += '\\';
    } else if (c == '$') {
      word += '$';
    } else if (c == '#') {
      word += '\\';
    }
    // Counts the unbroken run of backslashes up to here; any other character ends the run, so
    // backslashes elsewhere in a name stay single.
    backslashes = c == '\\' ? backslashes + 1 : 0;
    word += c;
  }
  return word;
}

// Words after a rule's start, broken into lines of kDepfileColumns; returns
// the column reached.
size_t AppendWords(const std::vector<std::string>& words, size_t first, size_t column, std::string& text) {
  for (size_t i = first; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A word that reaches column 75 exactly still fits: at column 70 one of 4 characters stays and
    // one of 5 moves down. The test on column keeps a word longer than a whole line from leaving
    // an empty line before it.
    if (column + 1 + word.size() > kDepfileColumns && column > 1) {
      text += " \\\n";
      column = 0;
    }
    text += " " + word;
    column += 1 + word.size();
  }
  return column;
}

// A name with a line break can't stand in a make rule: refused.
bool AddMakeWord(const std::string& name, const char* depfile_path, std::vector<std::string>& words,
                 std::string& refusal) {
  // A line break would end the rule in the middle of the name, and MakeWord has no escape for it.
  if (name.find_first_of("\n\r") != std::string::npos) {
    refusal = FormatText("%s can't be named in the make rule of %s: its name holds a line break.\n",
                         PrintableText(name).c_str(), depfile_path);
    return false;
  }
  words.push_back(MakeWord(name));
  return true;
}

// targets must hold at least one name, since the first is written without a separating space
// before AppendWords takes the rest.
bool DepfileText(const std::vector<std::string>& targets, const std::vector<std::string>& read_files,
                 const char* depfile_path, std::string& text, std::string& refusal) {
  std::vector<std::string> target_words, read_words;
  for (const std::string& name : targets) {
    if (!AddMakeWord(name, depfile_path, target_words, refusal)) return false;
  }
  for (size_t i = 0; i < read_files.size(); ++i) {
    bool seen = false;  // a file read twice is one prerequisite
    // Names are compared as they were given, so "a.bmp" and "./a.bmp" count as two files.
    for (size_t k = 0; k < i && !seen; ++k) seen = read_files[k] == read_files[i];
    if (!seen && !AddMakeWord(read_files[i], depfile_path, read_words, refusal)) return false;
  }
  // The targets, as many a line as fit; then a colon and the prerequisites.
  text = target_words[0];
  size_t column = AppendWords(target_words, 1, target_words[0].size(), text);
  text += ":";
  // The extra column is the colon just added.
  AppendWords(read_words, 0, column + 1, text);
  text += "\n";
  // Each file read also gets an empty rule of its own, so that make doesn't stop with an error
  // when one has since been deleted or renamed, but runs the targets' rule again.
  for (const std::string& word : read_words) text += word + ":\n";
  return true;
}

}  // namespace

// The directory goes first, so that a dot in it isn't taken for the start of an extension.
// "gfx/12tiles.v2.bmp" becomes "12tiles.v2" and then "_12TILES_V2"; a leading dot is kept, so
// ".bmp" gives "_BMP". A path ending in '/' gives an empty name, which the caller must handle.
std::string SymbolNameFromPath(const char* path) {
  std::string base = path;
  size_t slash = base.rfind('/');
  if (slash != std::string::npos) base.erase(0, slash + 1);
  size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.erase(dot);
  std::string name = CleanedName(base);
  return !name.empty() && IsDigit(name[0]) ? "_" + name : name;
}

bool TakeBuildFileSettings(const char* symbols_path, const char* name, const char* depfile_path,
                           const char* input_path, BuildFileSettings& settings, std::string& refusal) {
  // Clearing first means a refusal leaves no settings of an earlier call behind.
  settings = {};
  if ((symbols_path != nullptr && symbols_path[0] == '\0') || (depfile_path != nullptr && depfile_path[0] == '\0')) {
    refusal = FormatText("%s has an empty file name.\n",
                         symbols_path != nullptr && symbols_path[0] == '\0' ? "--symbols" : "--depfile");
    return false;
  }
  if (name != nullptr && symbols_path == nullptr) {
    refusal = "--name needs --symbols: it names the symbols of that file.\n";
    return false;
  }
  if (name != nullptr && !IsSymbolName(name)) {
    refusal = FormatText("--name must be upper case letters, digits and _, not beginning with a digit, not \"%s\".\n",
                         PrintableText(name).c_str());
    return false;
  }
  // Only the pointers are kept, so the caller's strings must outlive settings.
  settings.symbols_path = symbols_path;
  settings.depfile_path = depfile_path;
  // A depfile alone needs no symbol name, so the name stays empty.
  if (symbols_path == nullptr) return true;
  // The default name comes from the input file, not from the symbols file.
  settings.name = name != nullptr ? name : SymbolNameFromPath(input_path);
  if (settings.name.empty()) {
    refusal = FormatText("No symbol name can be made from the name of %s; give one with --name.\n",
                         PrintableText(input_path).c_str());
    return false;
  }
  return true;
}

bool MakeBuildFiles(const BuildFileSettings& settings, const char* program, const char* input_path,
                    const std::vector<Symbol>& symbols, const std::vector<std::string>& read_files,
                    const char* const* outputs, size_t output_count, BuildFiles& made, std::string& refusal) {
  // The count is raised only after both texts are made, so a refusal leaves no entries to write,
  // even if symbols_text is already filled.
  made.count = 0;
  std::vector<std::string> targets(outputs, outputs + output_count);
  if (settings.symbols_path != nullptr) {
    std::vector<std::string> names;
    if (!MakeSymbolNames(settings, symbols, names, refusal)) return false;
    made.symbols_text = SymbolsText(settings, program, input_path, symbols, names);
    // The symbols file is made from the same files as the other outputs, so the depfile must list
    // it as a target too.
    targets.emplace_back(settings.symbols_path);
  }
  if (settings.depfile_path != nullptr &&
      !DepfileText(targets, read_files, settings.depfile_path, made.depfile_text, refusal)) {
    return false;
  }
  // The texts are in place: the entries may point into them.
  if (settings.symbols_path != nullptr) {
    // The entry points into made itself: made must stay in place, with its texts unchanged, until
    // the files are written.
    made.files[made.count++] = {settings.symbols_path, reinterpret_cast<const uint8_t*>(made.symbols_text.data()),
                                made.symbols_text.size(), true};
  }
  if (settings.depfile_path != nullptr) {
    made.files[made.count++] = {settings.depfile_path, reinterpret_cast<const uint8_t*>(made.depfile_text.data()),
                                made.depfile_text.size(), true};
  }
  return true;
}

// files needs room for made.count more entries after count. The copies still point to the texts in
// made, which must outlive them.
size_t AddBuildFiles(const BuildFiles& made, OutputFile* files, size_t count) {
  for (size_t i = 0; i < made.count; ++i) files[count++] = made.files[i];
  return count;
}

// Works from the settings alone, so the paths are known before any text is made. paths needs room
// for two more.
size_t AddBuildFilePaths(const BuildFileSettings& settings, const char** paths, size_t count) {
  if (settings.symbols_path != nullptr) paths[count++] = settings.symbols_path;
  if (settings.depfile_path != nullptr) paths[count++] = settings.depfile_path;
  return count;
}

// Labels each path with its option and marks it as an output; the order is the same as in
// MakeBuildFiles, symbols before depfile.
size_t AddBuildFileRunFiles(const BuildFileSettings& settings, RunFile* files, size_t count) {
  if (settings.symbols_path != nullptr) files[count++] = {"--symbols", settings.symbols_path, FileRole::kOutput};
  if (settings.depfile_path != nullptr) files[count++] = {"--depfile", settings.depfile_path, FileRole::kOutput};
  return count;
}

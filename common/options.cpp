/*
 * Turns the leading "--" arguments into a table of values indexed like the caller's definitions,
 * and answers --help and --version itself. ParseOptions scans and hands back a refusal unprinted;
 * TakeOptions prints it, or moves argc and argv past the options; TakeOptionsFirst then looks for
 * options left among the remaining arguments. Values given by the user are pointers into the
 * argument strings, so those must outlive ParsedOptions.
 */
#include "common/options.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/console.h"
#include "common/decimal.h"

#ifndef CPS1_TOOLS_VERSION
#define CPS1_TOOLS_VERSION "0"
#endif

namespace {

// Kept out of the callers' definitions, so these two take no slot in ParsedOptions::values.
constexpr OptionDefinition kHelpOption = {"help", nullptr, "print this help and exit"};
constexpr OptionDefinition kVersionOption = {"version", nullptr, "print the version and exit"};

void PrintOptionLine(const OptionDefinition& option) {
  std::string left = std::string("  --") + option.name;
  if (option.value_word != nullptr) left += std::string(" ") + option.value_word;
  // Pads the left column to 26 characters: "  --palette-base N" has 18 and gets 8 more. A longer
  // one isn't cut but pushes its help text right.
  PrintMessage("%-26s %s\n", left.c_str(), option.help);
}

// The option that argument (after its "--", up to any "=") names, or count.
size_t FindDefinition(const char* name, size_t name_length, const OptionDefinition* definitions, size_t count) {
  // The lengths must match too, since name may run on into "=VALUE": "--fit=2" compares 3
  // characters, and "--fi" doesn't match "fit".
  for (size_t i = 0; i < count; ++i) {
    if (std::strlen(definitions[i].name) == name_length && std::strncmp(definitions[i].name, name, name_length) == 0) {
      return i;
    }
  }
  return count;
}

}  // namespace

const char* ToolsVersion() { return CPS1_TOOLS_VERSION; }

void PrintHelp(const ProgramHelp& help, const OptionDefinition* definitions, size_t count) {
  PrintMessage("%s", help.usage);
  PrintMessage("Options (before the other arguments):\n");
  for (size_t i = 0; i < count; ++i) PrintOptionLine(definitions[i]);
  PrintOptionLine(kHelpOption);
  PrintOptionLine(kVersionOption);
}

OptionsOutcome ParseOptions(int argc, char** argv, int start, const OptionDefinition* definitions, size_t count,
                            const ProgramHelp& help, ParsedOptions& parsed, std::string& refusal) {
  // Keeps found below kMaxOptions, the number of slots in parsed.values.
  if (count > kMaxOptions) count = kMaxOptions;
  int i = start;
  while (i < argc) {
    const char* argument = argv[i];
    if (std::strncmp(argument, "--", 2) != 0) break;
    ++i;
    // i is already past the marker, so first_positional becomes the argument after it.
    if (argument[2] == '\0') {  // "--": what follows is positional
      parsed.ended_by_marker = true;
      break;
    }
    const char* name = argument + 2;
    const char* equals = std::strchr(name, '=');
    const size_t name_length = equals != nullptr ? static_cast<size_t>(equals - name) : std::strlen(name);
    const size_t found = FindDefinition(name, name_length, definitions, count);
    if (found == count) {
      // Reached only when no definition has this name, so a program's own "help" or "version"
      // would win. "--help=x" is refused as unknown.
      if (equals == nullptr && std::strcmp(name, "help") == 0) {
        PrintHelp(help, definitions, count);
        return OptionsOutcome::kExitSuccess;
      }
      if (equals == nullptr && std::strcmp(name, "version") == 0) {
        PrintMessage("%s %s\n", help.program, ToolsVersion());
        return OptionsOutcome::kExitSuccess;
      }
      refusal = FormatText("Unknown option --%.*s; %s --help lists the options.\n", static_cast<int>(name_length),
                           name, help.program);
      return OptionsOutcome::kRefused;
    }
    const OptionDefinition& option = definitions[found];
    if (option.value_word == nullptr) {
      if (equals != nullptr) {
        refusal = FormatText("Option --%s takes no value.\n", option.name);
        return OptionsOutcome::kRefused;
      }
      // Not nullptr, which would mean that the flag wasn't given.
      parsed.values[found] = "";
    } else if (equals != nullptr) {
      parsed.values[found] = equals + 1;
    } else if (i < argc) {
      // The next argument is the value whatever it looks like, even one that begins with "--";
      // "--name=" gives an empty value instead.
      parsed.values[found] = argv[i++];
    } else {
      refusal = FormatText("Option --%s needs a value (%s).\n", option.name, option.value_word);
      return OptionsOutcome::kRefused;
    }
  }
  parsed.first_positional = i;
  return OptionsOutcome::kRun;
}

bool TakeOptions(int& argc, char**& argv, int start, const OptionDefinition* definitions, size_t count, const ProgramHelp& help,
                 ParsedOptions& parsed, int& exit_status) {
  std::string refusal;
  switch (ParseOptions(argc, argv, start, definitions, count, help, parsed, refusal)) {
    case OptionsOutcome::kRun:
      break;
    case OptionsOutcome::kExitSuccess:
      exit_status = 0;
      return false;
    case OptionsOutcome::kRefused:
      PrintRefusal(refusal);
      exit_status = 1;
      return false;
  }
  // With "prog --fit 5 file", where --fit takes a value, first_positional is 3 and taken is 2:
  // argc drops from 4 to 2 and argv[1] is "file". argv[0] is then "5", no longer the program's
  // name, and first_positional still counts from the old argv.
  const int taken = parsed.first_positional - start;
  argc -= taken;
  argv += taken;
  return true;
}

bool ParseOptionNumber(const char* name, const char* text, int32_t least, int32_t most, int32_t& value,
                       std::string& refusal) {
  int32_t parsed = 0;
  // Both bounds are allowed, and value is written only on success.
  if (ParseNumber(text, parsed) && parsed >= least && parsed <= most) {
    value = parsed;
    return true;
  }
  refusal = FormatText("--%s must be a whole number from %d to %d, not \"%s\".\n", name, least, most, text);
  return false;
}

bool ParseOptionChoice(const char* name, const char* text, const char* const* choices, size_t& index,
                       std::string& refusal) {
  for (size_t i = 0; choices[i] != nullptr; ++i) {
    if (std::strcmp(text, choices[i]) == 0) {
      index = i;
      return true;
    }
  }
  std::string list;
  for (size_t i = 0; choices[i] != nullptr; ++i) {
    // Looks one ahead for the closing nullptr, so three choices read "a, b or c".
    if (i > 0) list += choices[i + 1] == nullptr ? " or " : ", ";
    list += choices[i];
  }
  refusal = FormatText("--%s must be %s, not \"%s\".\n", name, list.c_str(), text);
  return false;
}

bool CheckNoOptionAfterArguments(int argc, char* const* argv, const ParsedOptions& parsed,
                                 const OptionDefinition* definitions, size_t count, const std::string& syntax,
                                 std::string& refusal) {
  if (parsed.ended_by_marker) return true;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    // A later "--" alone is passed over, and so is an unknown name below: it may be an ordinary
    // argument that happens to begin with dashes.
    if (std::strncmp(argument, "--", 2) != 0 || argument[2] == '\0') continue;
    const char* name = argument + 2;
    const char* equals = std::strchr(name, '=');
    const size_t name_length = equals != nullptr ? static_cast<size_t>(equals - name) : std::strlen(name);
    const bool known = FindDefinition(name, name_length, definitions, count) < count ||
                       (equals == nullptr && (std::strcmp(name, "help") == 0 || std::strcmp(name, "version") == 0));
    if (!known) continue;
    refusal = FormatText("Option --%.*s comes after the arguments; options go before them: %s\n",
                         static_cast<int>(name_length), name, syntax.c_str());
    return false;
  }
  return true;
}

void PrintUsageAndExit(const char* usage, int exit_status) {
  PrintMessage("%s", usage);
  // The process ends with what FinishRun returns for exit_status.
  std::exit(FinishRun(exit_status));
}

bool TakeOptionsFirst(int& argc, char**& argv, const OptionDefinition* definitions, size_t count,
                      const ProgramHelp& help, const char* syntax, ParsedOptions& parsed, int& exit_status) {
  // Must come first: the check starts at argv[1], which is the first positional argument only once
  // the options have been skipped.
  if (!TakeOptions(argc, argv, 1, definitions, count, help, parsed, exit_status)) return false;
  std::string refusal;
  if (CheckNoOptionAfterArguments(argc, argv, parsed, definitions, count, syntax, refusal)) return true;
  PrintRefusal(refusal);
  exit_status = 1;
  return false;
}

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Long options in the getopt style, before the positional arguments:
// "--name", "--name VALUE" or "--name=VALUE"; "--" ends them, and so does the
// first argument that doesn't begin with "--" (a negative Offset such as
// "-100" is a positional argument). Every program answers --help (its usage
// and every option, exit status 0) and --version.

struct OptionDefinition {
  const char* name;        // without the leading "--"
  const char* value_word;  // the value's word in the help ("N", "RRGGBB"), or nullptr for a flag
  const char* help;        // one line for --help
};

// The most options a program has, --help and --version aside.
constexpr size_t kMaxOptions = 16;

struct ParsedOptions {
  // For each option: its value, "" for a flag that was given, nullptr when the
  // option wasn't given (the last one counts when it is given twice).
  const char* values[kMaxOptions] = {};
  int first_positional = 1;  // index in argv of the first positional argument
  bool ended_by_marker = false;  // "--" ended the options: every later argument is positional
};

struct ProgramHelp {
  const char* program;  // "Kelvane"
  const char* usage;    // the usage text, "Command syntax is: ..." with its line break(s)
};

enum class OptionsOutcome { kRun, kExitSuccess, kRefused };

// Parses argv[start] on. kExitSuccess: --help or --version was answered
// (printed). kRefused: refusal holds one line ("Unknown option --frob.",
// "Option --palette-base needs a value.", "Option --no-flip takes no
// value.").
OptionsOutcome ParseOptions(int argc, char** argv, int start, const OptionDefinition* definitions, size_t count,
                            const ProgramHelp& help, ParsedOptions& parsed, std::string& refusal);

// ParseOptions from argv[start] on, then argc and argv moved past the options
// so that argv[start] is the first positional argument. false when the run
// ends here: exit_status is then 0 after --help or --version, 1 after a
// refusal, which it prints.
bool TakeOptions(int& argc, char**& argv, int start, const OptionDefinition* definitions, size_t count, const ProgramHelp& help,
                 ParsedOptions& parsed, int& exit_status);

// TakeOptions, then CheckNoOptionAfterArguments with syntax (its refusal
// printed, exit_status 1): the newer programs, which take no option after
// the arguments, start their runs with this.
bool TakeOptionsFirst(int& argc, char**& argv, const OptionDefinition* definitions, size_t count,
                      const ProgramHelp& help, const char* syntax, ParsedOptions& parsed, int& exit_status);
template <size_t N>
bool TakeOptionsFirst(int& argc, char**& argv, const OptionDefinition (&definitions)[N], const ProgramHelp& help,
                      const char* syntax, ParsedOptions& parsed, int& exit_status) {
  return TakeOptionsFirst(argc, argv, definitions, N, help, syntax, parsed, exit_status);
}

// Prints the usage text followed by the options, as --help does.
void PrintHelp(const ProgramHelp& help, const OptionDefinition* definitions, size_t count);

// The version that --version prints: "Kelvane 1.3.0".
const char* ToolsVersion();

// An option's value as a number (ParseNumber: decimal or 0x hexadecimal)
// from least to most; otherwise refusal holds one line: "--palette-base must
// be a whole number from 0 to 31, not "x"."
bool ParseOptionNumber(const char* name, const char* text, int32_t least, int32_t most, int32_t& value,
                       std::string& refusal);

// An option's value that must be one of choices (a list ending in nullptr):
// its index, or refusal holds one line: "--format must be pages or entries,
// not "rows"."
bool ParseOptionChoice(const char* name, const char* text, const char* const* choices, size_t& index,
                       std::string& refusal);

// The newer programs take no option after the arguments: false, with the
// refusal in refusal, when one of argv[1] to argv[argc - 1] (the arguments
// after TakeOptions) names one of the options, --help or --version,
// unless "--" ended the options: "Option --fit comes after the arguments;
// options go before them: SYNTAX".
bool CheckNoOptionAfterArguments(int argc, char* const* argv, const ParsedOptions& parsed,
                                 const OptionDefinition* definitions, size_t count, const std::string& syntax,
                                 std::string& refusal);

// The usage line(s) of a run with the wrong arguments, then the end of the
// run with exit_status.
[[noreturn]] void PrintUsageAndExit(const char* usage, int exit_status);

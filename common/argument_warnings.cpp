/*
 * Words the warnings about doubtful command-line arguments. Each function returns at once when
 * there is nothing to say; otherwise it sends one line to PrintWarning, with the user's text put
 * through PrintableText first.
 */
#include "common/argument_warnings.h"

#include <cstring>

#include "common/console.h"
#include "common/decimal.h"

void WarnIfNotDecimal(const char* program, const char* word, const char* text, int32_t value) {
  int32_t plain = 0;
  if (ParsePlainDecimal(text, plain)) return;
  std::string shown = PrintableText(text);
  int32_t meant = 0;
  // This second reading only chooses the wording: value, as the program read it, stays in force.
  if (ParseNumber(text, meant)) {
    PrintWarning(FormatText("%s \"%s\" is read as %d; %s takes decimal: %d.\n", word, shown.c_str(), value, program, meant));
  } else {
    PrintWarning(FormatText("%s \"%s\" is read as %d; %s takes decimal.\n", word, shown.c_str(), value, program));
  }
}

void WarnOfIgnoredArguments(const char* program, int argc, char* const* argv, int used) {
  if (argc <= used) return;
  // argc is above used here, so argv[used] exists. The count shown leaves out argv[0]: used 3
  // gives "reads 2 arguments".
  const char* first = argv[used];
  const bool option = std::strncmp(first, "--", 2) == 0;
  PrintWarning(FormatText("%s reads %d arguments and ignores the rest, from \"%s\" on%s.\n", program, used - 1,
                          PrintableText(first).c_str(), option ? "; options go before the arguments" : ""));
}

void WarnIfOptionAsFileName(const char* word, const char* text) {
  if (std::strncmp(text, "--", 2) != 0) return;
  PrintWarning(FormatText("%s \"%s\" begins with \"--\" and is taken as a file name; options go before the arguments.\n",
                          word, PrintableText(text).c_str()));
}

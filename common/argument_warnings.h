#pragma once

#include <cstdint>

// Kelvane, Osmarek and Wendrel read their numbers as the C library's strtol
// does for base 10 and pass over arguments past their last, as they always
// have; these warnings tell the user when that is not what was meant. They
// go to standard error (PrintWarning, common/console.h, where the rule is),
// so standard output and the exit status stay as they are.

// Nothing when text is wholly decimal (an optional sign and digits);
// otherwise the warning line, with the number it is read as:
// 'Offset "0x60000" is read as 0; Kelvane takes decimal: 393216.' (the
// decimal form is given for a 0x hexadecimal number),
// 'TileSize "16abc" is read as 16; Kelvane takes decimal.'
void WarnIfNotDecimal(const char* program, const char* word, const char* text, int32_t value);

// Nothing when argc is at most used; otherwise the warning line naming the first
// argument passed over, argv[used]: 'Osmarek reads 3 arguments and ignores
// the rest, from "extra" on.', with "; options go before the arguments" when
// it begins with "--". used counts argv[0].
void WarnOfIgnoredArguments(const char* program, int argc, char* const* argv, int used);

// Nothing unless text begins with "--"; otherwise the warning line for a file
// name that looks like a misplaced option, which is still taken as the name:
// 'Palette "--both-halves" begins with "--" and is taken as a file name;
// options go before the arguments.'
void WarnIfOptionAsFileName(const char* word, const char* text);

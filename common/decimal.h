#pragma once

#include <cstdint>
#include <string>

// Converts text the way the C library's strtol does for base 10: leading white
// space skipped, an optional sign, then decimal digits up to the first other
// character; no digits gives 0. Unlike strtol, a number outside the signed
// 32-bit range is refused (false) instead of being clamped or wrapped.
bool ParseDecimal(const char* text, int32_t& value);

// ParseDecimal for a command-line argument named word; for a number that
// does not fit refusal holds one line ("Offset 4294967312 is outside the
// range -2147483648 to 2147483647.").
bool ParseDecimalArgument(const char* word, const char* text, int32_t& value, std::string& refusal);

// A command-line argument named word that must be a whole number (ParseNumber
// below) from least to most; otherwise refusal holds one line that says what
// it takes: "Offset must be a whole number from 0 to 524288, decimal or
// hexadecimal with 0x, not "pic.png".", "Offset must be from 0 to 524288,
// not -16.", or for most INT32_MAX "Count must be 1 or more, not 0."
bool ParseNumberArgument(const char* word, const char* text, int32_t least, int32_t most, int32_t& value,
                         std::string& refusal);

// A TileSize argument (ParseNumber) of 8, 16 or 32; otherwise refusal holds
// one line ("TileSize must be 8, 16 or 32, not 12." or, for what is no
// number, not "16abc".).
bool ParseTileSizeArgument(const char* text, int32_t& tile_size, std::string& refusal);

// Stricter: the whole text must be an optional sign and decimal digits, the
// number in the signed 32-bit range ("16abc", "0x20", " 8" and "" are not).
bool ParsePlainDecimal(const char* text, int32_t& value);

// The numbers of the newer programs' arguments and options: the whole text an
// optional sign and either decimal digits or "0x" (or "0X") and hexadecimal
// digits, the number in the signed 32-bit range ("0x60000" is 393216; "0x",
// "16abc", " 8" and "" are not numbers).
bool ParseNumber(const char* text, int32_t& value);

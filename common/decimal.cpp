#include "common/decimal.h"

#include "common/console.h"

namespace {

bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

bool ParseDecimal(const char* text, int32_t& value) {
  const char* p = text;
  while (IsCSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  // The magnitude may reach 2^31 for a negative number; stop accumulating as
  // soon as it passes that, so the sum never overflows.
  const int64_t limit = negative ? 2147483648LL : 2147483647LL;
  int64_t magnitude = 0;
  while (*p >= '0' && *p <= '9') {
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude > limit) return false;
    ++p;
  }
  // Negated while still 64 bits wide: 2147483648 has no positive 32-bit form, but its negative
  // fits.
  value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return true;
}

bool ParseDecimalArgument(const char* word, const char* text, int32_t& value, std::string& refusal) {
  if (ParseDecimal(text, value)) return true;
  refusal = FormatText("%s %s is outside the range -2147483648 to 2147483647.\n", word, text);
  return false;
}

bool ParseNumberArgument(const char* word, const char* text, int32_t least, int32_t most, int32_t& value,
                         std::string& refusal) {
  if (!ParseNumber(text, value)) {
    refusal = FormatText("%s must be a whole number from %d to %d, decimal or hexadecimal with 0x, not \"%s\".\n",
                         word, least, most, text);
    return false;
  }
  if (value >= least && value <= most) return true;
  refusal = most != INT32_MAX ? FormatText("%s must be from %d to %d, not %d.\n", word, least, most, value)
                    : FormatText("%s must be %d or more, not %d.\n", word, least, value);
  return false;
}

bool ParseTileSizeArgument(const char* text, int32_t& tile_size, std::string& refusal) {
  if (!ParseNumber(text, tile_size)) {
    refusal = FormatText("TileSize must be 8, 16 or 32, not \"%s\".\n", text);
    return false;
  }
  if (tile_size == 8 || tile_size == 16 || tile_size == 32) return true;
  refusal = FormatText("TileSize must be 8, 16 or 32, not %d.\n", tile_size);
  return false;
}

bool ParsePlainDecimal(const char* text, int32_t& value) {
  const char* p = text;
  if (*p == '+' || *p == '-') ++p;
  if (*p < '0' || *p > '9') return false;
  while (*p >= '0' && *p <= '9') ++p;
  // The form is settled by now; ParseDecimal converts the text and can fail only on its range.
  return *p == '\0' && ParseDecimal(text, value);
}

bool ParseNumber(const char* text, int32_t& value) {
  const char* p = text;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  // p[1] is read only after a '0', so never past the end of the text. The sign may stand before
  // the prefix: "-0x10" is -16.
  if (p[0] != '0' || (p[1] != 'x' && p[1] != 'X')) return ParsePlainDecimal(text, value);
  p += 2;
  if (*p == '\0') return false;
  const int64_t limit = negative ? 2147483648LL : 2147483647LL;
  int64_t magnitude = 0;
  for (; *p != '\0'; ++p) {
    int digit;
    if (*p >= '0' && *p <= '9') digit = *p - '0';
    else if (*p >= 'a' && *p <= 'f') digit = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'F') digit = *p - 'A' + 10;
    else return false;
    // "0x1F" goes from 1 to 1 * 16 + 15 = 31. Checking the limit after each digit keeps a long
    // text from overflowing the sum.
    magnitude = magnitude * 16 + digit;
    if (magnitude > limit) return false;
  }
  value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return true;
}

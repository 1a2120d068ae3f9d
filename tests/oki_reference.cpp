/*
 * Decodes 4-bit ADPCM to signed 12-bit samples and reads phrase addresses from a bank, as a plain
 * reference for tests to compare with.
 */
#include "tests/oki_reference.h"

#include <cmath>

std::vector<int> ReferenceOkiDecode(const uint8_t* bytes, size_t size) {
  std::vector<int> signal_out;
  int signal = 0, index = 0;
  for (size_t n = 0; n < 2 * size; ++n) {
    // The high nibble comes first, so each byte gives two samples.
    const int nibble = n % 2 == 0 ? bytes[n / 2] >> 4 : bytes[n / 2] & 15;
    const int step = static_cast<int>(std::floor(16.0 * std::pow(1.1, index)));
    // Each term is cut to a whole number by itself: with step 16, nibble 7 gives 2 + 16 + 8 + 4 =
    // 30.
    int difference = step / 8;
    if (nibble & 4) difference += step;
    if (nibble & 2) difference += step / 2;
    if (nibble & 1) difference += step / 4;
    signal += nibble & 8 ? -difference : difference;
    if (signal > 2047) signal = 2047;
    if (signal < -2048) signal = -2048;
    const int shifts[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
    index += shifts[nibble & 7];
    if (index < 0) index = 0;
    if (index > 48) index = 48;
    signal_out.push_back(signal);
  }
  return signal_out;
}

ReferencePhrase ReferencePhraseEntry(const std::vector<uint8_t>& bank, int phrase) {
  const size_t at = 8 * static_cast<size_t>(phrase);
  ReferencePhrase entry;
  // Entries are 8 bytes apart with big-endian addresses, masked to 18 bits to stay within 256 KiB.
  entry.start = (uint32_t{bank[at]} << 16 | uint32_t{bank[at + 1]} << 8 | bank[at + 2]) & 0x3FFFF;
  entry.end = (uint32_t{bank[at + 3]} << 16 | uint32_t{bank[at + 4]} << 8 | bank[at + 5]) & 0x3FFFF;
  return entry;
}

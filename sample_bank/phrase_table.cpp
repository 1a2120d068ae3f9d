/*
 * Writes and reads the 8-byte entries of the phrase table, both ways through one pair of address
 * helpers so that the layouts agree.
 */
#include "sample_bank/phrase_table.h"

namespace {

// 0x12345 is stored as 01 23 45; bits above the 18th are dropped.
void PutAddress(uint8_t* at, uint32_t address) {
  at[0] = static_cast<uint8_t>(address >> 16 & 0x03);
  at[1] = static_cast<uint8_t>(address >> 8);
  at[2] = static_cast<uint8_t>(address);
}

// The mask ignores the six unused high bits of the first byte.
uint32_t GetAddress(const uint8_t* at) {
  return (static_cast<uint32_t>(at[0]) << 16 | static_cast<uint32_t>(at[1]) << 8 | at[2]) & 0x3FFFF;
}

}  // namespace

void WritePhraseEntry(uint8_t* bank, size_t phrase, uint32_t start, uint32_t end) {
  uint8_t* entry = bank + 8 * phrase;
  PutAddress(entry, start);
  PutAddress(entry + 3, end);
  entry[6] = 0;
  entry[7] = 0;
}

void ReadPhraseEntry(const uint8_t* bank, size_t phrase, uint32_t& start, uint32_t& end) {
  start = GetAddress(bank + 8 * phrase);
  end = GetAddress(bank + 8 * phrase + 3);
}

#pragma once

#include <cstddef>
#include <cstdint>

// The MSM6295's 256 KiB address space: the phrase table at its start, phrase
// n (0-127) at byte 8n: a 3-byte start address and a 3-byte end address (the
// last byte played), big-endian, 18 bits, then 2 bytes of 0. Phrase 0 is left
// unused; the sample data start at 0x400.
constexpr size_t kBankSize = 262144;
constexpr size_t kRomSize = kBankSize / 2;  // each of the two sample ROM images
constexpr size_t kPhraseTableSize = 0x400;
constexpr size_t kBankCapacity = kBankSize - kPhraseTableSize;  // 261120 bytes of sample data
constexpr size_t kMostPhrases = 127;  // phrases 1..127

// Phrase n plays bytes start..end inclusive; it plays only when start < end.
void WritePhraseEntry(uint8_t* bank, size_t phrase, uint32_t start, uint32_t end);
void ReadPhraseEntry(const uint8_t* bank, size_t phrase, uint32_t& start, uint32_t& end);

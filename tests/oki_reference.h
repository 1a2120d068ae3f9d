#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The MSM6295's ADPCM decoding written out again for the tests, apart from
// SampleBank's own: the step worked out as floor(16 x 1.1^s), each term of
// the difference taken one by one.
std::vector<int> ReferenceOkiDecode(const uint8_t* bytes, size_t size);

// Phrase n's start and end addresses from a 256 KiB bank.
struct ReferencePhrase {
  uint32_t start = 0, end = 0;
};
ReferencePhrase ReferencePhraseEntry(const std::vector<uint8_t>& bank, int phrase);

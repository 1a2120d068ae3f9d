#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kMaxProgramImageSize = 524288;  // two banks of 256 KiB
constexpr size_t kSplitBlockSize = 262144;       // odd or even bytes of both banks
constexpr size_t kSplitRomImageSize = 131072;    // odd or even bytes of one bank

// Byte i of the program image goes to odd[i / 2] when i is odd and to
// even[i / 2] when it is even. size is at most kMaxProgramImageSize.
void SplitOddEven(const uint8_t* image, size_t size, uint8_t* odd, uint8_t* even);

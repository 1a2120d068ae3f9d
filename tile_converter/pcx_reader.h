#pragma once

#include <cstdint>
#include <string>

#include "file_input.h"

// Room for every picture whose tiles can fit in a graphics ROM image: 2048 x
// 2048 pixels of 16 x 16 tiles fill 524288 bytes from Offset 0.
constexpr int64_t kMaxPicturePixels = 4194304;

// Bytes that the run-length decoder may write past the end of a line (it
// stores runs with fixed-size stores).
constexpr size_t kDecodeSlack = 64;

// Longest scan line that a header can describe: 4 planes of at most 65536
// bytes (a width of 65536 pixels at 8 bits, or a bytes-per-line of 65535).
constexpr size_t kMaxScanLineBytes = 4 * 65536;

struct Picture {
  int32_t PictureWidth = 0;
  int32_t PictureHeight = 0;
  // 256 entries of red, green, blue; each component 0 to 63 (the file's 8-bit
  // value shifted right by two).
  uint8_t SourcePalette[768] = {};
  // Pixel (x, y) at y * PictureWidth + x, one colour index per byte; the
  // slack lets rows be decoded straight into place.
  uint8_t PixelBuffer[kMaxPicturePixels + kDecodeSlack];
};

enum class PcxColourFormat { kPlanar16, kPacked16, kIndexed256 };

// Decodes a PCX picture (version 5; 16 colours as 1 bit in 4 planes or 4 bits
// in 1 plane; 256 colours as 8 bits in 1 plane; run-length encoded or stored)
// into picture. name is used in messages only. On refusal returns false with a
// one-line message, ending in a line break, in refusal; picture is then left
// in an unspecified state.
bool DecodePcxPicture(ByteSource& source, const char* name, Picture& picture, std::string& refusal);

// Opens path and decodes it as above.
bool ReadPcxPicture(const char* path, Picture& picture, std::string& refusal);

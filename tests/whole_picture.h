#pragma once

#include <cstdint>
#include <string>

#include "common/file_input.h"
#include "picture/picture_info.h"
#include "tests/test_support.h"
#include "board/tile_encoder.h"

// A picture decoded whole through the row interface, for checking readers.
struct WholePicture {
  int32_t width = 0;
  int32_t height = 0;
  uint8_t source_palette[768] = {};
  Bytes PixelBuffer;  // pixel (x, y) at y x width + x
};

bool DecodeWholePicture(ByteSource& source, const char* name, WholePicture& picture, std::string& refusal);
bool ReadWholePicture(const std::string& path, WholePicture& picture, std::string& refusal);

// Encodes the pixels band by band, as a conversion does; returns the Next Offset.
int32_t EncodeWholePicture(const Bytes& pixels, int32_t width, int32_t height, int32_t tile_size,
                           int32_t offset, RomImageSet& roms);

// How many pixels of the picture name, through its palette, another colour
// than the truth's (whose colours differ in their top six bits, so a colour
// identifies its index); indices from palette_entries on count as wrong.
// The first few are reported as test failures.
int PixelsUnlikeTheTruth(const WholePicture& picture, const PpmPicture& truth, size_t palette_entries);

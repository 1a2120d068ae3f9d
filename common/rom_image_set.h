#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kRomImageSize = 524288;

// The four graphics ROM images, Rom1 to Rom4 at indices 0 to 3.
struct RomImageSet {
  uint8_t Rom[4][kRomImageSize];
};

// Bytes that one tile takes in each image: 16 for 8 x 8, 32 for 16 x 16 and
// 128 for 32 x 32 tiles.
constexpr int32_t TileStride(int32_t tile_size) { return tile_size == 32 ? 128 : tile_size * 2; }

constexpr bool IsSupportedTileSize(int32_t tile_size) {
  return tile_size == 8 || tile_size == 16 || tile_size == 32;
}

// Reads a ROM image file of at most 524288 bytes into image; what the file
// doesn't supply stays as it was (zero). A file that doesn't exist is
// missing_ok's call: zeros, or a refusal. Refusals print one line ("Unable
// to read F: reason.", "F is longer than the 524288 bytes of a ROM image.").
bool LoadRomImageFile(const char* name, uint8_t* image, bool missing_ok);

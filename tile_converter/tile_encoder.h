#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kRomImageSize = 524288;

// The four graphics ROM images, Rom1 to Rom4 at indices 0 to 3.
struct RomImageSet {
  uint8_t Rom[4][kRomImageSize];
};

bool IsSupportedTileSize(int32_t tile_size);

// Bytes that one tile takes in each image: 16 for 8 x 8, 32 for 16 x 16 and
// 128 for 32 x 32 tiles.
int32_t TileStride(int32_t tile_size);

// Writes the bit planes of one row of tiles, a band of tile_size pixel rows
// of width colour indices each, into the images: tile after tile from byte
// position on. Returns the position after the last tile. The caller has made
// sure that the tile size is supported, the width divides into whole tiles
// and the tiles lie inside the images.
size_t EncodeTileRow(const uint8_t* band, size_t width, int32_t tile_size, size_t position,
                     RomImageSet& roms);

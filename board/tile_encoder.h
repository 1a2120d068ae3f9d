#pragma once

#include <cstddef>
#include <cstdint>

#include "board/rom_image_set.h"

// Writes the bit planes of one row of tiles, a band of tile_size pixel rows
// of width colour indices each, into the images: tile after tile from byte
// position on. Returns the position after the last tile. The caller has made
// sure that the tile size is supported, the width divides into whole tiles
// and the tiles lie inside the images.
size_t EncodeTileRow(const uint8_t* band, size_t width, int32_t tile_size, size_t position,
                     RomImageSet& roms);

// The same in the plain code alone, whatever the processor offers: what
// EncodeTileRow does on a processor without SSSE3 or in a -DCPS1_PLAIN
// build, for the test that compares the two forms.
size_t EncodeTileRowPlain(const uint8_t* band, size_t width, int32_t tile_size, size_t position,
                          RomImageSet& roms);

// The same for a band of 8 x 8 tiles into the other half of the row slots,
// Rom2 and Rom4, which the board shows in the even columns of its 8 x 8
// layer (EncodeTileRow fills Rom1 and Rom3, the odd columns).
size_t EncodeEvenColumnTileRow8(const uint8_t* band, size_t width, size_t position, RomImageSet& roms);

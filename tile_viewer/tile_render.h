#pragma once

#include <cstddef>
#include <cstdint>

#include "rom_image_set.h"

// What the board shows of the ROM images, as 4-bit colour indices packed two
// a byte, the left pixel in the high nibble (a PNG row of bit depth 4).

// Row r (0 at the top) of the tile whose row slots start at byte tile_start
// of each image, tile_size / 2 bytes into packed: the layout Kelvane writes,
// 8 x 8 tiles from the Rom1 / Rom3 half.
void RenderTileRow(const RomImageSet& roms, int32_t tile_size, size_t tile_start, size_t r, uint8_t* packed);

// Row r of the 8 x 8 tile at tile_start from one half of its row slots, 4
// bytes into packed: the left half (Rom2 / Rom4), which the board shows in
// even columns of its 8 x 8 layer, or the right half (Rom1 / Rom3), shown in
// odd columns.
void RenderEightByEightRow(const RomImageSet& roms, size_t tile_start, size_t r, bool left_half, uint8_t* packed);

// Colour k of a palette file as the board shows it: word k (big-endian) has
// brightness b in bits 12 to 15, and each 4-bit component n (red in bits 8
// to 11, green 4 to 7, blue 0 to 3) becomes n x 0x11 x (0x0F + 2b) / 0x2D.
struct BoardColour {
  uint8_t red, green, blue;
};
void BoardColours(const uint8_t* palette_words, BoardColour* colours);

// The grey ramp shown without a palette file: colour k is (17k, 17k, 17k).
void GreyRamp(BoardColour* colours);

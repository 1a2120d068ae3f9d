#pragma once

#include <cstddef>
#include <cstdint>

// How the board lays a tile out in the four graphics ROM images. Every
// pixel row of a tile takes a row slot at the same position in each image:
// 2 bytes for 8 x 8 and 16 x 16 tiles, 4 for 32 x 32. A row is cut into
// groups of eight pixels; group g's bit planes 0 and 1 are bytes 2 x (g / 2)
// and 2 x (g / 2) + 1 of its slot in one image, planes 2 and 3 the same
// bytes in another: Rom2 and Rom4 for even groups, Rom1 and Rom3 for odd
// ones. The leftmost pixel of a group is bit 7 of each plane byte.

// The images at their indices in RomImageSet::rom.
enum RomIndex { kRom1 = 0, kRom2 = 1, kRom3 = 2, kRom4 = 3 };

// Bytes that one tile takes in each image: 16 for 8 x 8, 32 for 16 x 16 and
// 128 for 32 x 32 tiles.
constexpr int32_t TileStride(int32_t tile_size) { return tile_size == 32 ? 128 : tile_size * 2; }

constexpr bool IsSupportedTileSize(int32_t tile_size) {
  return tile_size == 8 || tile_size == 16 || tile_size == 32;
}

// Bytes of one pixel row's slot in each image.
constexpr size_t RowSlotBytes(int32_t tile_size) { return tile_size == 32 ? 4 : 2; }

// The images of pixel group g's low planes (0 and 1) and high planes (2 and 3).
constexpr RomIndex LowPlanesImage(bool odd_group) { return odd_group ? kRom1 : kRom2; }
constexpr RomIndex HighPlanesImage(bool odd_group) { return odd_group ? kRom3 : kRom4; }

// An 8 x 8 tile is one group a row, so a code holds two of them, one in each
// half of its row slots. scroll1 shows the left half (Rom2 / Rom4) in its
// even columns and the right half (Rom1 / Rom3) in its odd ones; the right
// half is the one Kelvane writes. Which half column shows: 0 left, 1 right.
constexpr size_t EightByEightHalfOfColumn(uint64_t column) { return static_cast<size_t>(column & 1); }
constexpr bool ShowsLeftHalf(uint64_t column) { return EightByEightHalfOfColumn(column) == 0; }

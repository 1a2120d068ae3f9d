#include "tile_encoder.h"

#include <bit>
#include <cstring>


static_assert(std::endian::native == std::endian::little,
              "pixel groups are loaded as little-endian words");

namespace {

enum RomIndex { kRom1 = 0, kRom2 = 1, kRom3 = 2, kRom4 = 3 };

uint64_t LoadGroup(const uint8_t* pixels) {
  uint64_t group;
  std::memcpy(&group, pixels, sizeof group);
  return group;
}

// Plane p of eight pixels, the leftmost pixel (lowest byte) in bit 7: the
// multiply gathers bit 8i of the masked word into bit 63 - i, without carries.
uint8_t PlaneByte(uint64_t group, unsigned plane) {
  uint64_t bits = (group >> plane) & 0x0101010101010101ULL;
  return static_cast<uint8_t>((bits * 0x8040201008040201ULL) >> 56);
}

// Planes 0 and 1 (or 2 and 3) of a group as the two bytes of a row slot half,
// the lower plane at the lower byte.
void StorePlanePair(uint8_t* destination, uint64_t group, unsigned first_plane) {
  destination[0] = PlaneByte(group, first_plane);
  destination[1] = PlaneByte(group, first_plane + 1);
}

// Even pixel groups go to Rom2 and Rom4, odd ones to Rom1 and Rom3; groups 2
// and 3 fill the second half of a 32 x 32 tile's 4-byte row slot.
void StoreGroup(RomImageSet& roms, size_t position, uint64_t group, bool odd_group) {
  uint8_t* low_planes = roms.Rom[odd_group ? kRom1 : kRom2] + position;
  uint8_t* high_planes = roms.Rom[odd_group ? kRom3 : kRom4] + position;
  StorePlanePair(low_planes, group, 0);
  StorePlanePair(high_planes, group, 2);
}

// Pixel row r of the band feeds row slot r of every tile in it, each a tile
// stride further on.
template <int32_t kTileSize>
void EncodeTileRowOfSize(const uint8_t* band, size_t width, size_t start, RomImageSet& roms) {
  constexpr size_t kRowSlot = kTileSize == 32 ? 4 : 2;
  constexpr size_t kStride = kTileSize * kRowSlot;
  const size_t tiles_across = width / kTileSize;
  for (size_t r = 0; r < kTileSize; ++r) {
    const uint8_t* row = band + r * width;
    size_t position = start + r * kRowSlot;
    for (size_t tx = 0; tx < tiles_across; ++tx, row += kTileSize, position += kStride) {
      if constexpr (kTileSize == 8) {
        // 8 x 8 tiles take the odd-group half of a row slot.
        StoreGroup(roms, position, LoadGroup(row), true);
      } else {
        StoreGroup(roms, position, LoadGroup(row), false);
        StoreGroup(roms, position, LoadGroup(row + 8), true);
        if constexpr (kTileSize == 32) {
          StoreGroup(roms, position + 2, LoadGroup(row + 16), false);
          StoreGroup(roms, position + 2, LoadGroup(row + 24), true);
        }
      }
    }
  }
}

}  // namespace

size_t EncodeTileRow(const uint8_t* band, size_t width, int32_t tile_size, size_t position,
                     RomImageSet& roms) {
  switch (tile_size) {
    case 8:
      EncodeTileRowOfSize<8>(band, width, position, roms);
      break;
    case 16:
      EncodeTileRowOfSize<16>(band, width, position, roms);
      break;
    case 32:
      EncodeTileRowOfSize<32>(band, width, position, roms);
      break;
  }
  return position + width / static_cast<size_t>(tile_size) * static_cast<size_t>(TileStride(tile_size));
}

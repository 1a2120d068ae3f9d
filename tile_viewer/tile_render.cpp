#include "tile_render.h"

#include <array>
#include <cstring>

namespace {

// The eight pixels of a plane byte as bit 0 of eight nibbles, in the order a
// packed row stores them: pixel l (bit 7 - l of the byte) goes to byte l / 2,
// the high nibble for even l, of a little-endian word.
constexpr std::array<uint32_t, 256> MakeNibbleSpread() {
  std::array<uint32_t, 256> table{};
  for (unsigned value = 0; value < 256; ++value) {
    uint32_t spread = 0;
    for (unsigned l = 0; l < 8; ++l) {
      if (value & (0x80u >> l)) spread |= 1u << ((l / 2) * 8 + (l % 2 == 0 ? 4 : 0));
    }
    table[value] = spread;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kNibbleSpread = MakeNibbleSpread();

enum RomIndex { kRom1 = 0, kRom2 = 1, kRom3 = 2, kRom4 = 3 };

// One pixel group: planes 0 and 1 at bytes o and o + 1 of one image, planes
// 2 and 3 at the same bytes of another.
void RenderGroup(const uint8_t* low_planes, const uint8_t* high_planes, uint8_t* packed) {
  uint32_t pixels = kNibbleSpread[low_planes[0]] | kNibbleSpread[low_planes[1]] << 1 |
                    kNibbleSpread[high_planes[0]] << 2 | kNibbleSpread[high_planes[1]] << 3;
  std::memcpy(packed, &pixels, 4);
}

}  // namespace

void RenderTileRow(const RomImageSet& roms, int32_t tile_size, size_t tile_start, size_t r, uint8_t* packed) {
  // Even pixel groups come from Rom2 / Rom4, odd ones from Rom1 / Rom3;
  // 8 x 8 tiles have only the odd-group half of each row slot.
  if (tile_size == 8) {
    RenderEightByEightRow(roms, tile_start, r, false, packed);
    return;
  }
  size_t o = tile_start + (tile_size == 32 ? 4 : 2) * r;
  RenderGroup(roms.Rom[kRom2] + o, roms.Rom[kRom4] + o, packed);
  RenderGroup(roms.Rom[kRom1] + o, roms.Rom[kRom3] + o, packed + 4);
  if (tile_size == 32) {
    RenderGroup(roms.Rom[kRom2] + o + 2, roms.Rom[kRom4] + o + 2, packed + 8);
    RenderGroup(roms.Rom[kRom1] + o + 2, roms.Rom[kRom3] + o + 2, packed + 12);
  }
}

void RenderEightByEightRow(const RomImageSet& roms, size_t tile_start, size_t r, bool left_half, uint8_t* packed) {
  size_t o = tile_start + 2 * r;
  if (left_half) {
    RenderGroup(roms.Rom[kRom2] + o, roms.Rom[kRom4] + o, packed);
  } else {
    RenderGroup(roms.Rom[kRom1] + o, roms.Rom[kRom3] + o, packed);
  }
}

void BoardColours(const uint8_t* palette_words, BoardColour* colours) {
  auto shade = [](unsigned n, unsigned brightness) {
    return static_cast<uint8_t>(n * 0x11u * (0x0Fu + 2u * brightness) / 0x2Du);
  };
  for (size_t k = 0; k < 16; ++k) {
    unsigned word = static_cast<unsigned>(palette_words[2 * k]) << 8 | palette_words[2 * k + 1];
    unsigned brightness = word >> 12;
    colours[k] = {shade((word >> 8) & 0x0Fu, brightness), shade((word >> 4) & 0x0Fu, brightness),
                  shade(word & 0x0Fu, brightness)};
  }
}

void GreyRamp(BoardColour* colours) {
  for (size_t k = 0; k < 16; ++k) {
    uint8_t grey = static_cast<uint8_t>(17 * k);
    colours[k] = {grey, grey, grey};
  }
}

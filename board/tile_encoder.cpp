#include "board/tile_encoder.h"

#include <bit>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "common/cpu_features.h"

static_assert(std::endian::native == std::endian::little,
              "pixel groups are loaded as little-endian words");

namespace {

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
  uint8_t* low_planes = roms.rom[LowPlanesImage(odd_group)] + position;
  uint8_t* high_planes = roms.rom[HighPlanesImage(odd_group)] + position;
  StorePlanePair(low_planes, group, 0);
  StorePlanePair(high_planes, group, 2);
}

// Pixel row r of the band feeds row slot r of every tile in it, each a tile
// stride further on.
template <int32_t kTileSize>
void EncodeTileRowOfSize(const uint8_t* band, size_t width, size_t start, RomImageSet& roms) {
  constexpr size_t kRowSlot = RowSlotBytes(kTileSize);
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

#if defined(__x86_64__)
// Sixteen pixels at a time: with each eight-pixel half reversed, shifting
// every 16-bit lane left by 7 - p brings bit p of each pixel to its byte's
// top bit, the leftmost pixel's to the top bit of the half's last byte. Two
// such shifts with their low (or high) halves side by side give, in one
// movemask, a whole row slot half: planes p and p + 1 of the left (or right)
// eight pixels, the lower plane in the lower byte.
struct SlotHalves {
  uint16_t left_low;    // planes 0 and 1 of pixels 0 to 7
  uint16_t left_high;   // planes 2 and 3
  uint16_t right_low;   // planes 0 and 1 of pixels 8 to 15
  uint16_t right_high;  // planes 2 and 3
};
__attribute__((target("ssse3"))) inline SlotHalves Planes16(const uint8_t* pixels) {
  const __m128i reverse = _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
  const __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels)), reverse);
  const __m128i plane0 = _mm_slli_epi16(v, 7);
  const __m128i plane1 = _mm_slli_epi16(v, 6);
  const __m128i plane2 = _mm_slli_epi16(v, 5);
  const __m128i plane3 = _mm_slli_epi16(v, 4);
  SlotHalves halves;
  halves.left_low = static_cast<uint16_t>(_mm_movemask_epi8(_mm_unpacklo_epi64(plane0, plane1)));
  halves.left_high = static_cast<uint16_t>(_mm_movemask_epi8(_mm_unpacklo_epi64(plane2, plane3)));
  halves.right_low = static_cast<uint16_t>(_mm_movemask_epi8(_mm_unpackhi_epi64(plane0, plane1)));
  halves.right_high = static_cast<uint16_t>(_mm_movemask_epi8(_mm_unpackhi_epi64(plane2, plane3)));
  return halves;
}

inline void StoreSlotHalf(uint8_t* destination, uint16_t half) { std::memcpy(destination, &half, 2); }

inline void StoreSlot(uint8_t* destination, uint16_t first, uint16_t second) {
  const uint32_t both = static_cast<uint32_t>(first) | static_cast<uint32_t>(second) << 16;
  std::memcpy(destination, &both, 4);
}

template <int32_t kTileSize>
__attribute__((target("ssse3"))) void EncodeTileRowFast(const uint8_t* band, size_t width, size_t start,
                                                       RomImageSet& roms) {
  constexpr size_t kRowSlot = RowSlotBytes(kTileSize);
  constexpr size_t kStride = kTileSize * kRowSlot;
  const size_t tiles_across = width / kTileSize;
  uint8_t* const rom1 = roms.rom[kRom1];
  uint8_t* const rom2 = roms.rom[kRom2];
  uint8_t* const rom3 = roms.rom[kRom3];
  uint8_t* const rom4 = roms.rom[kRom4];
  for (size_t r = 0; r < kTileSize; ++r) {
    const uint8_t* row = band + r * width;
    const size_t first = start + r * kRowSlot;
    if constexpr (kTileSize == 8) {
      // Two tiles a load: the left half is tile tx, the right half tile tx + 1.
      size_t tx = 0;
      for (; tx + 2 <= tiles_across; tx += 2) {
        const SlotHalves halves = Planes16(row + 8 * tx);
        const size_t o = first + tx * kStride;
        StoreSlotHalf(rom1 + o, halves.left_low);
        StoreSlotHalf(rom3 + o, halves.left_high);
        StoreSlotHalf(rom1 + o + kStride, halves.right_low);
        StoreSlotHalf(rom3 + o + kStride, halves.right_high);
      }
      if (tx < tiles_across) StoreGroup(roms, first + tx * kStride, LoadGroup(row + 8 * tx), true);
    } else {
      // Four bytes of each image a store: pixel rows r and r + 1 of a
      // 16 x 16 tile, whose slots are side by side, or the two 16-pixel
      // groups of one row of a 32 x 32 tile.
      const uint8_t* second = kTileSize == 16 ? row + width : row + 16;
      for (size_t tx = 0; tx < tiles_across; ++tx) {
        const SlotHalves a = Planes16(row + tx * kTileSize);
        const SlotHalves b = Planes16(second + tx * kTileSize);
        const size_t at = first + tx * kStride;
        StoreSlot(rom2 + at, a.left_low, b.left_low);
        StoreSlot(rom4 + at, a.left_high, b.left_high);
        StoreSlot(rom1 + at, a.right_low, b.right_low);
        StoreSlot(rom3 + at, a.right_high, b.right_high);
      }
      if constexpr (kTileSize == 16) ++r;  // row r + 1 is done too
    }
  }
}

#endif

// The SSSE3 encoder where the processor has it (and plain isn't asked
// for), the plain one elsewhere.
template <int32_t kTileSize>
void EncodeTileRowOf(const uint8_t* band, size_t width, size_t position, RomImageSet& roms, bool plain) {
#if defined(__x86_64__)
  if (!plain && HasSsse3()) {
    EncodeTileRowFast<kTileSize>(band, width, position, roms);
    return;
  }
#endif
  (void)plain;
  EncodeTileRowOfSize<kTileSize>(band, width, position, roms);
}

size_t EncodeTileRowIn(const uint8_t* band, size_t width, int32_t tile_size, size_t position, RomImageSet& roms,
                       bool plain) {
  switch (tile_size) {
    case 8:
      EncodeTileRowOf<8>(band, width, position, roms, plain);
      break;
    case 16:
      EncodeTileRowOf<16>(band, width, position, roms, plain);
      break;
    case 32:
      EncodeTileRowOf<32>(band, width, position, roms, plain);
      break;
  }
  return position + width / static_cast<size_t>(tile_size) * static_cast<size_t>(TileStride(tile_size));
}

}  // namespace

size_t EncodeTileRow(const uint8_t* band, size_t width, int32_t tile_size, size_t position,
                     RomImageSet& roms) {
  return EncodeTileRowIn(band, width, tile_size, position, roms, false);
}

size_t EncodeTileRowPlain(const uint8_t* band, size_t width, int32_t tile_size, size_t position,
                          RomImageSet& roms) {
  return EncodeTileRowIn(band, width, tile_size, position, roms, true);
}

size_t EncodeEvenColumnTileRow8(const uint8_t* band, size_t width, size_t position, RomImageSet& roms) {
  constexpr size_t kStride = 16;
  const size_t tiles_across = width / 8;
  for (size_t r = 0; r < 8; ++r) {
    const uint8_t* row = band + r * width;
    for (size_t tx = 0; tx < tiles_across; ++tx) {
      StoreGroup(roms, position + tx * kStride + 2 * r, LoadGroup(row + 8 * tx), false);
    }
  }
  return position + tiles_across * kStride;
}

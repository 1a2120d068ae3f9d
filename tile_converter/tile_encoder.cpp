#include "tile_encoder.h"

#include <bit>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__)
// Sixteen pixels at a time: with each eight-pixel half reversed, bit p of
// every pixel shifted into its byte's top bit and gathered by one movemask
// is plane p of both halves, the leftmost pixel in bit 7: the low byte for
// pixels 0 to 7, the high byte for pixels 8 to 15.
struct PlaneWords {
  uint32_t plane[4];
};
__attribute__((target("ssse3"))) inline PlaneWords Planes16(const uint8_t* pixels) {
  const __m128i reverse = _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
  const __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels)), reverse);
  PlaneWords words;
  words.plane[0] = static_cast<uint32_t>(_mm_movemask_epi8(_mm_slli_epi16(v, 7)));
  words.plane[1] = static_cast<uint32_t>(_mm_movemask_epi8(_mm_slli_epi16(v, 6)));
  words.plane[2] = static_cast<uint32_t>(_mm_movemask_epi8(_mm_slli_epi16(v, 5)));
  words.plane[3] = static_cast<uint32_t>(_mm_movemask_epi8(_mm_slli_epi16(v, 4)));
  return words;
}

// Planes 0 and 1 (or 2 and 3) of one eight-pixel half (shift 0 the low
// half, 8 the high) as the two bytes of a row slot half.
inline void StorePlanePairOf(uint8_t* destination, const PlaneWords& words, unsigned first_plane, unsigned shift) {
  const uint16_t pair = static_cast<uint16_t>((words.plane[first_plane] >> shift & 0xFFu) |
                                              (words.plane[first_plane + 1] >> shift & 0xFFu) << 8);
  std::memcpy(destination, &pair, 2);
}

template <int32_t kTileSize>
__attribute__((target("ssse3"))) void EncodeTileRowFast(const uint8_t* band, size_t width, size_t start,
                                                       RomImageSet& roms) {
  constexpr size_t kRowSlot = kTileSize == 32 ? 4 : 2;
  constexpr size_t kStride = kTileSize * kRowSlot;
  const size_t tiles_across = width / kTileSize;
  uint8_t* const rom1 = roms.Rom[kRom1];
  uint8_t* const rom2 = roms.Rom[kRom2];
  uint8_t* const rom3 = roms.Rom[kRom3];
  uint8_t* const rom4 = roms.Rom[kRom4];
  for (size_t r = 0; r < kTileSize; ++r) {
    const uint8_t* row = band + r * width;
    const size_t first = start + r * kRowSlot;
    if constexpr (kTileSize == 8) {
      // Two tiles a load: the low half is tile tx, the high half tile tx + 1.
      size_t tx = 0;
      for (; tx + 2 <= tiles_across; tx += 2) {
        const PlaneWords words = Planes16(row + 8 * tx);
        const size_t o = first + tx * kStride;
        StorePlanePairOf(rom1 + o, words, 0, 0);
        StorePlanePairOf(rom3 + o, words, 2, 0);
        StorePlanePairOf(rom1 + o + kStride, words, 0, 8);
        StorePlanePairOf(rom3 + o + kStride, words, 2, 8);
      }
      if (tx < tiles_across) StoreGroup(roms, first + tx * kStride, LoadGroup(row + 8 * tx), true);
    } else {
      for (size_t tx = 0; tx < tiles_across; ++tx) {
        const size_t o = first + tx * kStride;
        for (size_t half = 0; half < kTileSize / 16; ++half) {
          const PlaneWords words = Planes16(row + tx * kTileSize + 16 * half);
          const size_t at = o + 2 * half;
          StorePlanePairOf(rom2 + at, words, 0, 0);
          StorePlanePairOf(rom4 + at, words, 2, 0);
          StorePlanePairOf(rom1 + at, words, 0, 8);
          StorePlanePairOf(rom3 + at, words, 2, 8);
        }
      }
    }
  }
}

bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

// The SSSE3 encoder where the processor has it, the plain one elsewhere.
template <int32_t kTileSize>
void EncodeTileRowOf(const uint8_t* band, size_t width, size_t position, RomImageSet& roms) {
#if defined(__x86_64__)
  if (HasSsse3()) {
    EncodeTileRowFast<kTileSize>(band, width, position, roms);
    return;
  }
#endif
  EncodeTileRowOfSize<kTileSize>(band, width, position, roms);
}

}  // namespace

size_t EncodeTileRow(const uint8_t* band, size_t width, int32_t tile_size, size_t position,
                     RomImageSet& roms) {
  switch (tile_size) {
    case 8:
      EncodeTileRowOf<8>(band, width, position, roms);
      break;
    case 16:
      EncodeTileRowOf<16>(band, width, position, roms);
      break;
    case 32:
      EncodeTileRowOf<32>(band, width, position, roms);
      break;
  }
  return position + width / static_cast<size_t>(tile_size) * static_cast<size_t>(TileStride(tile_size));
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

#include "tile_viewer/tile_render.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "common/cpu_features.h"

static_assert(std::endian::native == std::endian::little, "plane bytes are gathered into little-endian words");

namespace {

// A pixel group is eight pixels' four plane bytes in one word, plane p in
// byte p: planes 0 and 1 are bytes o and o + 1 of one image, planes 2 and 3
// the same bytes of another. Pixel l is bit 7 - l of each plane byte.
uint32_t LoadGroup(const uint8_t* low_planes, const uint8_t* high_planes, size_t o) {
  uint16_t low, high;
  std::memcpy(&low, low_planes + o, 2);
  std::memcpy(&high, high_planes + o, 2);
  return static_cast<uint32_t>(low) | static_cast<uint32_t>(high) << 16;
}

// The group's pixels right to left: every plane byte's bits reversed.
uint32_t MirrorGroup(uint32_t group) {
  group = ((group >> 1) & 0x55555555u) | ((group & 0x55555555u) << 1);
  group = ((group >> 2) & 0x33333333u) | ((group & 0x33333333u) << 2);
  return ((group >> 4) & 0x0F0F0F0Fu) | ((group & 0x0F0F0F0Fu) << 4);
}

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

void DecodeGroupsPlain(const uint32_t* groups, size_t count, uint8_t* packed) {
  for (size_t i = 0; i < count; ++i, packed += 4) {
    const uint32_t g = groups[i];
    const uint32_t pixels = kNibbleSpread[g & 0xFF] | kNibbleSpread[(g >> 8) & 0xFF] << 1 |
                            kNibbleSpread[(g >> 16) & 0xFF] << 2 | kNibbleSpread[g >> 24] << 3;
    std::memcpy(packed, &pixels, 4);
  }
}

#if defined(__x86_64__)
// Four groups a register. Each nibble of a plane byte is four pixels' bits
// of that plane; two table shuffles turn it into the two packed bytes of
// those pixels (bits 4 and 0 of each), and two multiply-adds sum a group's
// four planes with weights 1, 2, 4 and 8 into one byte per 32-bit lane: one
// packed byte of each group. Four of them, shifted into place, are the
// groups' 16 bytes of pixels.
__attribute__((target("ssse3"))) inline __m128i PackedBytes(__m128i table, __m128i nibbles) {
  const __m128i planes = _mm_maddubs_epi16(_mm_shuffle_epi8(table, nibbles), _mm_set1_epi32(0x08040201));
  return _mm_madd_epi16(planes, _mm_set1_epi16(1));
}

__attribute__((target("ssse3"))) void DecodeGroupsFast(const uint32_t* groups, size_t count, uint8_t* packed) {
  // Pixels 0 and 1 (of a nibble's bits 3 to 0) to bits 4 and 0; pixels 2 and 3.
  const __m128i first_pair = _mm_setr_epi8(0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0x01, 0x10, 0x10, 0x10, 0x10,
                                           0x11, 0x11, 0x11, 0x11);
  const __m128i second_pair = _mm_setr_epi8(0x00, 0x01, 0x10, 0x11, 0x00, 0x01, 0x10, 0x11, 0x00, 0x01, 0x10, 0x11,
                                            0x00, 0x01, 0x10, 0x11);
  const __m128i low_nibbles = _mm_set1_epi8(0x0F);
  size_t i = 0;
  for (; i + 4 <= count; i += 4, packed += 16) {
    const __m128i planes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(groups + i));
    const __m128i left = _mm_and_si128(_mm_srli_epi16(planes, 4), low_nibbles);  // pixels 0 to 3
    const __m128i right = _mm_and_si128(planes, low_nibbles);                    // pixels 4 to 7
    const __m128i byte0 = PackedBytes(first_pair, left);
    const __m128i byte1 = PackedBytes(second_pair, left);
    const __m128i byte2 = PackedBytes(first_pair, right);
    const __m128i byte3 = PackedBytes(second_pair, right);
    const __m128i bytes = _mm_or_si128(_mm_or_si128(byte0, _mm_slli_epi32(byte1, 8)),
                                       _mm_or_si128(_mm_slli_epi32(byte2, 16), _mm_slli_epi32(byte3, 24)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(packed), bytes);
  }
  DecodeGroupsPlain(groups + i, count - i, packed);
}

#endif

// SSSE3 where the processor has it, the table elsewhere.
void DecodeGroups(const uint32_t* groups, size_t count, uint8_t* packed) {
#if defined(__x86_64__)
  if (HasSsse3()) {
    DecodeGroupsFast(groups, count, packed);
    return;
  }
#endif
  DecodeGroupsPlain(groups, count, packed);
}

// A cell's groups of one row left to right: even groups come from Rom2 /
// Rom4, odd ones from Rom1 / Rom3, and a 32 x 32 tile's groups 2 and 3 from
// the second half of its 4-byte row slot. Mirrored, the last group comes
// first, mirrored.
template <int32_t kTileSize>
void GatherCellRow(const RomImageSet& roms, const TileCell& cell, size_t slot, uint32_t* groups) {
  constexpr size_t kGroups = GroupsOfCell(kTileSize);
  uint32_t in_order[kGroups];
  if constexpr (kTileSize == 8) {
    in_order[0] = LoadGroup(roms.rom[LowPlanesImage(!cell.left_half)], roms.rom[HighPlanesImage(!cell.left_half)], slot);
  } else {
    for (size_t g = 0; g < kGroups; ++g) {
      const size_t o = slot + 2 * (g / 2);
      in_order[g] = LoadGroup(roms.rom[LowPlanesImage(g % 2 != 0)], roms.rom[HighPlanesImage(g % 2 != 0)], o);
    }
  }
  for (size_t g = 0; g < kGroups; ++g) {
    groups[g] = cell.flip_x ? MirrorGroup(in_order[kGroups - 1 - g]) : in_order[g];
  }
}

// The tiles lie anywhere in the images: those a few cells on are asked for
// while one is read, so that their loads overlap.
constexpr size_t kPrefetchAhead = 8;

void PrefetchTile(const RomImageSet& roms, size_t tile_start, size_t bytes) {
  for (size_t o = 0; o < bytes; o += 64) {
    for (const uint8_t* rom : roms.rom) __builtin_prefetch(rom + tile_start + o);
  }
}

// Cell after cell, each tile's rows one after the other, so that every
// cache line of a tile is read while it is at hand.
template <int32_t kTileSize>
void GatherTileBandOfSize(const RomImageSet& roms, const TileCell* cells, size_t count, uint32_t first_row,
                          uint32_t rows, size_t band_width, uint32_t* band) {
  constexpr size_t kGroups = GroupsOfCell(kTileSize);
  constexpr size_t kRowSlot = RowSlotBytes(kTileSize);
  constexpr size_t kTileBytes = static_cast<size_t>(TileStride(kTileSize));
  for (size_t i = 0; i < count && i < kPrefetchAhead; ++i) PrefetchTile(roms, cells[i].tile_start, kTileBytes);
  for (size_t i = 0; i < count; ++i, band += kGroups) {
    if (i + kPrefetchAhead < count) PrefetchTile(roms, cells[i + kPrefetchAhead].tile_start, kTileBytes);
    const TileCell& cell = cells[i];
    for (uint32_t k = 0; k < rows; ++k) {
      const uint32_t r = cell.flip_y ? kTileSize - 1 - (first_row + k) : first_row + k;
      GatherCellRow<kTileSize>(roms, cell, cell.tile_start + kRowSlot * r, band + k * band_width);
    }
  }
}

#if defined(__x86_64__)
// A whole tile's rows at once: 16 bytes of each image are 8 row slots of an
// 8 x 8 or 16 x 16 tile (4 of a 32 x 32 one), and interleaving the words
// of the two images of a group gives the groups of consecutive rows.
struct BandRows {
  uint32_t* band;
  size_t band_width;
  uint32_t last;  // tile_size - 1
  bool flip_y;
};

__attribute__((target("ssse3"))) inline __m128i MirrorBytes(__m128i v) {
  const __m128i reversed = _mm_setr_epi8(0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE, 0x1, 0x9, 0x5, 0xD, 0x3, 0xB, 0x7, 0xF);
  const __m128i low_nibbles = _mm_set1_epi8(0x0F);
  const __m128i high = _mm_shuffle_epi8(reversed, _mm_and_si128(v, low_nibbles));
  const __m128i low = _mm_shuffle_epi8(reversed, _mm_and_si128(_mm_srli_epi16(v, 4), low_nibbles));
  return _mm_or_si128(_mm_slli_epi16(high, 4), low);
}

inline uint32_t* BandRow(const BandRows& rows, uint32_t r) {
  return rows.band + (rows.flip_y ? rows.last - r : r) * rows.band_width;
}

__attribute__((target("ssse3"))) inline __m128i LoadSlots(const uint8_t* image, size_t at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(image + at));
}

template <int32_t kTileSize>
__attribute__((target("ssse3"))) void GatherWholeTile(const RomImageSet& roms, const TileCell& cell,
                                                       const BandRows& rows) {
  if constexpr (kTileSize == 8) {
    const uint8_t* low = roms.rom[LowPlanesImage(!cell.left_half)];
    const uint8_t* high = roms.rom[HighPlanesImage(!cell.left_half)];
    const __m128i lows = LoadSlots(low, cell.tile_start);
    const __m128i highs = LoadSlots(high, cell.tile_start);
    __m128i quads[2] = {_mm_unpacklo_epi16(lows, highs), _mm_unpackhi_epi16(lows, highs)};
    for (uint32_t q = 0; q < 2; ++q) {
      if (cell.flip_x) quads[q] = MirrorBytes(quads[q]);
      alignas(16) uint32_t words[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(words), quads[q]);
      for (uint32_t k = 0; k < 4; ++k) *BandRow(rows, 4 * q + k) = words[k];
    }
  } else {
    for (size_t at = 0; at < static_cast<size_t>(TileStride(kTileSize)); at += 16) {
      const size_t o = cell.tile_start + at;
      const __m128i rom1 = LoadSlots(roms.rom[kRom1], o), rom2 = LoadSlots(roms.rom[kRom2], o);
      const __m128i rom3 = LoadSlots(roms.rom[kRom3], o), rom4 = LoadSlots(roms.rom[kRom4], o);
      const __m128i even[2] = {_mm_unpacklo_epi16(rom2, rom4), _mm_unpackhi_epi16(rom2, rom4)};
      const __m128i odd[2] = {_mm_unpacklo_epi16(rom1, rom3), _mm_unpackhi_epi16(rom1, rom3)};
      for (uint32_t h = 0; h < 2; ++h) {
        // Mirrored, a row's groups come last first: odd before even, and a
        // 32 x 32 row's second half before its first.
        __m128i pairs[2] = {_mm_unpacklo_epi32(even[h], odd[h]), _mm_unpackhi_epi32(even[h], odd[h])};
        if (cell.flip_x) {
          for (__m128i& v : pairs) v = MirrorBytes(kTileSize == 16 ? _mm_shuffle_epi32(v, 0xB1) : _mm_shuffle_epi32(v, 0x1B));
        }
        if constexpr (kTileSize == 16) {
          // Four rows of two groups.
          const uint32_t r = static_cast<uint32_t>(at / 2) + 4 * h;
          _mm_storel_epi64(reinterpret_cast<__m128i*>(BandRow(rows, r)), pairs[0]);
          _mm_storel_epi64(reinterpret_cast<__m128i*>(BandRow(rows, r + 1)), _mm_srli_si128(pairs[0], 8));
          _mm_storel_epi64(reinterpret_cast<__m128i*>(BandRow(rows, r + 2)), pairs[1]);
          _mm_storel_epi64(reinterpret_cast<__m128i*>(BandRow(rows, r + 3)), _mm_srli_si128(pairs[1], 8));
        } else {
          // Two rows of four groups.
          const uint32_t r = static_cast<uint32_t>(at / 4) + 2 * h;
          _mm_storeu_si128(reinterpret_cast<__m128i*>(BandRow(rows, r)), pairs[0]);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(BandRow(rows, r + 1)), pairs[1]);
        }
      }
    }
  }
}

template <int32_t kTileSize>
__attribute__((target("ssse3"))) void GatherWholeTilesFast(const RomImageSet& roms, const TileCell* cells,
                                                            size_t count, size_t band_width, uint32_t* band) {
  constexpr size_t kGroups = GroupsOfCell(kTileSize);
  constexpr size_t kTileBytes = static_cast<size_t>(TileStride(kTileSize));
  for (size_t i = 0; i < count && i < kPrefetchAhead; ++i) PrefetchTile(roms, cells[i].tile_start, kTileBytes);
  for (size_t i = 0; i < count; ++i, band += kGroups) {
    if (i + kPrefetchAhead < count) PrefetchTile(roms, cells[i + kPrefetchAhead].tile_start, kTileBytes);
    GatherWholeTile<kTileSize>(roms, cells[i], {band, band_width, kTileSize - 1, cells[i].flip_y});
  }
}
#endif

// SSSE3 for whole tiles where the processor has it, the plain gathering for
// parts of tiles and elsewhere.
template <int32_t kTileSize>
void GatherTileBandOf(const RomImageSet& roms, const TileCell* cells, size_t count, uint32_t first_row,
                      uint32_t rows, size_t band_width, uint32_t* band, bool plain) {
#if defined(__x86_64__)
  if (!plain && first_row == 0 && rows == kTileSize && HasSsse3()) {
    GatherWholeTilesFast<kTileSize>(roms, cells, count, band_width, band);
    return;
  }
#endif
  (void)plain;
  GatherTileBandOfSize<kTileSize>(roms, cells, count, first_row, rows, band_width, band);
}

void GatherTileBandIn(const RomImageSet& roms, int32_t tile_size, const TileCell* cells, size_t count,
                      uint32_t first_row, uint32_t rows, size_t band_width, uint32_t* band, bool plain) {
  switch (tile_size) {
    case 8:
      GatherTileBandOf<8>(roms, cells, count, first_row, rows, band_width, band, plain);
      break;
    case 16:
      GatherTileBandOf<16>(roms, cells, count, first_row, rows, band_width, band, plain);
      break;
    case 32:
      GatherTileBandOf<32>(roms, cells, count, first_row, rows, band_width, band, plain);
      break;
  }
}

}  // namespace

uint32_t TileBandRows(int32_t tile_size, uint64_t width) {
  const uint64_t groups = width / 8 + (width % 8 != 0 ? 1 : 0);
  uint32_t rows = static_cast<uint32_t>(tile_size);
  while (rows > 0 && groups * rows > kTileBandGroups) rows /= 2;
  return rows;
}

void GatherTileBand(const RomImageSet& roms, int32_t tile_size, const TileCell* cells, size_t count,
                    uint32_t first_row, uint32_t rows, size_t band_width, uint32_t* band) {
  GatherTileBandIn(roms, tile_size, cells, count, first_row, rows, band_width, band, false);
}

void GatherTileBandPlain(const RomImageSet& roms, int32_t tile_size, const TileCell* cells, size_t count,
                         uint32_t first_row, uint32_t rows, size_t band_width, uint32_t* band) {
  GatherTileBandIn(roms, tile_size, cells, count, first_row, rows, band_width, band, true);
}

void DrawBandRow(const uint32_t* groups, size_t count, uint8_t* packed) { DecodeGroups(groups, count, packed); }

void DrawBandRowPlain(const uint32_t* groups, size_t count, uint8_t* packed) {
  DecodeGroupsPlain(groups, count, packed);
}

void GreyRamp(BoardColour* colours) {
  for (size_t k = 0; k < 16; ++k) {
    uint8_t grey = static_cast<uint8_t>(17 * k);
    colours[k] = {grey, grey, grey};
  }
}

void DrawCellRow(const RomImageSet& roms, int32_t tile_size, uint64_t across, uint32_t y, CellSource cells,
                 uint32_t* band, uint8_t* packed) {
  const uint32_t side = static_cast<uint32_t>(tile_size);
  const uint32_t tile_row = y % side;
  const size_t groups = GroupsOfCell(tile_size);
  const size_t band_width = static_cast<size_t>(across) * groups;
  const uint32_t band_rows = TileBandRows(tile_size, across * side);
  TileCell chunk[kCellChunk];
  if (band_rows != 0) {
    if (y % band_rows == 0) {
      for (uint64_t column = 0; column < across; column += kCellChunk) {
        const size_t taken = static_cast<size_t>(std::min<uint64_t>(across - column, kCellChunk));
        cells(column, taken, chunk);
        GatherTileBand(roms, tile_size, chunk, taken, tile_row, band_rows, band_width,
                       band + static_cast<size_t>(column) * groups);
      }
    }
    DrawBandRow(band + (y % band_rows) * band_width, band_width, packed);
    return;
  }
  for (uint64_t column = 0; column < across; column += kCellChunk) {
    const size_t taken = static_cast<size_t>(std::min<uint64_t>(across - column, kCellChunk));
    cells(column, taken, chunk);
    GatherTileBand(roms, tile_size, chunk, taken, tile_row, 1, 0, band);
    DrawBandRow(band, taken * groups, packed + 4 * groups * static_cast<size_t>(column));
  }
}

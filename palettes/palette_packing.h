#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Packing the colour sets of tiles into palettes of 15 colours (pen 15 of
// every palette is transparent on the board). A set may share colours with
// others, so this is bin packing with overlapping items; packing well means
// few palettes.

constexpr size_t kPaletteColours = 15;
constexpr size_t kBoardColours = 4096;  // 12-bit colours 0xRGB

struct ColourSet {
  uint8_t size = 0;
  uint16_t colours[kPaletteColours] = {};  // ascending, each below kBoardColours
};

struct PalettePacking {
  std::vector<uint32_t> palette_of_set;  // for each set, its palette
  std::vector<ColourSet> palettes;       // each palette's colours, ascending: colour k is pen k
};

// Packs the sets, largest first (ties in the order given), twice: each set
// into the first palette it fits in (first fit decreasing), and into the one
// that already holds most of its colours (best overlap); in each packing of
// up to 64 palettes, empties what palettes it can (fewest colours first) by
// moving their sets into the others; then keeps whichever needs fewer
// palettes. A palette drawn whole by one of the sets is never
// split, so sets drawn from K palettes of 15 colours, each of them used
// whole by some set, take at most K. The same sets in the same order always
// give the same packing.
PalettePacking PackColourSets(const std::vector<ColourSet>& sets);

// The same with only one of the two passes, for measuring them.
PalettePacking PackFirstFitDecreasing(const std::vector<ColourSet>& sets);
PalettePacking PackBestOverlapDecreasing(const std::vector<ColourSet>& sets);

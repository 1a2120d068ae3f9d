#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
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

// The sets' numbers, largest set first, ties in the order given: a set that
// fills a palette decides that palette before smaller sets can scatter its
// colours over others.
std::vector<uint32_t> LargestFirst(const std::vector<ColourSet>& sets);

// The distinct colour sets of a picture's tiles, each numbered once: the
// key is the size, then the colours ascending.
using ColourSetIndex = std::map<std::array<uint16_t, kPaletteColours + 1>, uint32_t>;

// The number of the set of these count (at most kPaletteColours) colours,
// found in index or added to it and to sets. Sorts colours.
uint32_t FindOrAddColourSet(ColourSetIndex& index, std::vector<ColourSet>& sets, uint16_t* colours, size_t count);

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

// Packing that searches before it gives up (palette_search.cpp). The result of
// PackColourSets, kept when no packing of fewer palettes is possible (it
// reaches a lower bound: colours / 15, or sets that pairwise cannot share a
// palette) or when no packing can be within `limit`; otherwise a search for
// fewer palettes: moves of sets between palettes and swaps of colours into
// and out of palettes, each guided by a tabu list, and for scenes of few
// distinct sets an exact search (branch and bound). When the packing needs
// more than `limit` palettes the search may spend about a second on the
// machines here, when it is within the limit a tenth of that; the budget is a
// count of work, not a clock, so the same sets in the same order give the
// same packing on any machine. Never more palettes than PackColourSets.
PalettePacking PackColourSetsWithin(const std::vector<ColourSet>& sets, size_t limit);

// A cutter's packing: within room palettes, and with --fit K (fit > 0) that
// would need more than K, a search within K too, kept when it needs fewer,
// so that no colour is moved when the colours pack into K. At least one
// palette.
PalettePacking PackColourSetsForCut(const std::vector<ColourSet>& sets, uint32_t room, uint32_t fit);

// The lower bound the search stops at: no packing of the sets takes fewer.
size_t PaletteLowerBound(const std::vector<ColourSet>& sets);

// For measuring: the exact search alone, from `packing` (a packing of the
// sets) with a budget of `work` (the units of the search budget): fewer
// palettes where it finds them; true when it proved that no packing takes
// fewer than `packing` now has, false when the work ran out first.
bool ProveFewestPalettes(const std::vector<ColourSet>& sets, uint64_t work, PalettePacking& packing);

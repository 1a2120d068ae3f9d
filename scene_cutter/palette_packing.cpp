#include "palette_packing.h"

#include <algorithm>
#include <array>

namespace {

using ColourBits = std::array<uint64_t, kBoardColours / 64>;

bool HasColour(const ColourBits& bits, uint16_t colour) { return (bits[colour >> 6] >> (colour & 63)) & 1u; }

// Largest sets first: a set that fills a palette decides that palette before
// smaller sets can scatter its colours over others.
std::vector<uint32_t> LargestFirst(const std::vector<ColourSet>& sets) {
  std::vector<uint32_t> order(sets.size());
  for (size_t i = 0; i < sets.size(); ++i) order[i] = static_cast<uint32_t>(i);
  std::stable_sort(order.begin(), order.end(),
                   [&sets](uint32_t a, uint32_t b) { return sets[a].size > sets[b].size; });
  return order;
}

// One pass over the sets. Only palettes that share a colour with a set (found
// through the palettes each colour is in) or have room for all of it can take
// it, so a pass costs about sets x colours x palettes a colour, not sets x
// palettes.
PalettePacking PackInOrder(const std::vector<ColourSet>& sets, bool best_overlap) {
  PalettePacking packing;
  packing.palette_of_set.assign(sets.size(), 0);
  std::vector<ColourBits> members;
  std::vector<std::vector<uint32_t>> palettes_with(kBoardColours);
  std::vector<uint32_t> shared, stamp;
  std::vector<uint32_t> touched;
  std::vector<uint32_t> open;  // palettes with room left, in ascending order
  uint32_t generation = 0;

  for (uint32_t s : LargestFirst(sets)) {
    const ColourSet& set = sets[s];
    ++generation;
    touched.clear();
    for (size_t k = 0; k < set.size; ++k) {
      for (uint32_t p : palettes_with[set.colours[k]]) {
        if (stamp[p] != generation) {
          stamp[p] = generation;
          shared[p] = 0;
          touched.push_back(p);
        }
        ++shared[p];
      }
    }
    constexpr uint32_t kNone = UINT32_MAX;
    uint32_t chosen = kNone;
    // A tile with no colours (all transparent) takes any palette.
    if (set.size == 0 && !packing.palettes.empty()) chosen = 0;
    for (uint32_t p : touched) {
      if (packing.palettes[p].size + set.size - shared[p] > kPaletteColours) continue;
      if (chosen == kNone || (best_overlap ? shared[p] > shared[chosen] || (shared[p] == shared[chosen] && p < chosen)
                                           : p < chosen)) {
        chosen = p;
      }
    }
    if (set.size != 0 && (chosen == kNone || !best_overlap)) {
      // The first palette that shares nothing and has room for the whole set.
      for (uint32_t p : open) {
        if (chosen != kNone && p > chosen) break;
        if (stamp[p] == generation) continue;
        if (packing.palettes[p].size + set.size <= kPaletteColours) {
          chosen = p;
          break;
        }
      }
    }
    if (chosen == kNone) {
      chosen = static_cast<uint32_t>(packing.palettes.size());
      packing.palettes.emplace_back();
      members.emplace_back();
      shared.push_back(0);
      stamp.push_back(0);
      open.push_back(chosen);
    }
    ColourSet& palette = packing.palettes[chosen];
    const bool was_open = palette.size < kPaletteColours;
    for (size_t k = 0; k < set.size; ++k) {
      const uint16_t colour = set.colours[k];
      if (HasColour(members[chosen], colour)) continue;
      members[chosen][colour >> 6] |= uint64_t{1} << (colour & 63);
      palette.colours[palette.size++] = colour;
      palettes_with[colour].push_back(chosen);
    }
    if (was_open && palette.size == kPaletteColours) open.erase(std::find(open.begin(), open.end(), chosen));
    packing.palette_of_set[s] = chosen;
  }
  for (ColourSet& palette : packing.palettes) std::sort(palette.colours, palette.colours + palette.size);
  return packing;
}

}  // namespace

PalettePacking PackFirstFitDecreasing(const std::vector<ColourSet>& sets) { return PackInOrder(sets, false); }

PalettePacking PackBestOverlapDecreasing(const std::vector<ColourSet>& sets) { return PackInOrder(sets, true); }

PalettePacking PackColourSets(const std::vector<ColourSet>& sets) {
  PalettePacking first_fit = PackFirstFitDecreasing(sets);
  PalettePacking best_overlap = PackBestOverlapDecreasing(sets);
  return best_overlap.palettes.size() <= first_fit.palettes.size() ? best_overlap : first_fit;
}

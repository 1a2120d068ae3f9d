#include "palettes/palette_packing.h"

#include <algorithm>
#include <array>

namespace {

using ColourBits = std::array<uint64_t, kBoardColours / 64>;

bool HasColour(const ColourBits& bits, uint16_t colour) { return (bits[colour >> 6] >> (colour & 63)) & 1u; }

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

std::vector<uint32_t> LargestFirst(const std::vector<ColourSet>& sets) {
  std::vector<uint32_t> order(sets.size());
  for (size_t i = 0; i < sets.size(); ++i) order[i] = static_cast<uint32_t>(i);
  std::stable_sort(order.begin(), order.end(),
                   [&sets](uint32_t a, uint32_t b) { return sets[a].size > sets[b].size; });
  return order;
}

PalettePacking PackFirstFitDecreasing(const std::vector<ColourSet>& sets) { return PackInOrder(sets, false); }

PalettePacking PackBestOverlapDecreasing(const std::vector<ColourSet>& sets) { return PackInOrder(sets, true); }

namespace {

// Colours of s that palette doesn't hold.
size_t MissingColours(const ColourBits& palette, const ColourSet& s) {
  size_t missing = 0;
  for (size_t k = 0; k < s.size; ++k) missing += HasColour(palette, s.colours[k]) ? 0 : 1;
  return missing;
}

// Tries to do without palette `removed`: each of its sets, largest first,
// into the other palette that already holds most of its colours and has room
// for the rest. All or nothing: true when every set found a place; otherwise
// the colours added on the way are taken out again.
bool MoveSetsAway(const std::vector<ColourSet>& sets, const std::vector<uint32_t>& order, uint32_t removed,
                  std::vector<ColourBits>& members, std::vector<size_t>& sizes, std::vector<uint32_t>& palette_of_set) {
  std::vector<std::pair<uint32_t, uint32_t>> moves;    // set, its new palette
  std::vector<std::pair<uint32_t, uint16_t>> added;    // palette, colour
  for (uint32_t s : order) {
    if (palette_of_set[s] != removed) continue;
    uint32_t chosen = UINT32_MAX;
    size_t chosen_missing = 0;
    for (uint32_t p = 0; p < members.size(); ++p) {
      if (p == removed || sizes[p] == 0) continue;
      const size_t missing = MissingColours(members[p], sets[s]);
      if (sizes[p] + missing > kPaletteColours) continue;
      if (chosen == UINT32_MAX || missing < chosen_missing) chosen = p, chosen_missing = missing;
    }
    if (chosen == UINT32_MAX) {
      for (const auto& [palette, colour] : added) {
        members[palette][colour >> 6] &= ~(uint64_t{1} << (colour & 63));
        --sizes[palette];
      }
      return false;
    }
    for (size_t k = 0; k < sets[s].size; ++k) {
      const uint16_t colour = sets[s].colours[k];
      if (HasColour(members[chosen], colour)) continue;
      members[chosen][colour >> 6] |= uint64_t{1} << (colour & 63);
      ++sizes[chosen];
      added.emplace_back(chosen, colour);
    }
    moves.emplace_back(s, chosen);
  }
  for (const auto& [set, palette] : moves) palette_of_set[set] = palette;
  sizes[removed] = 0;
  return true;
}

// A packing improved by emptying palettes: the palette of fewest colours
// first, its sets moved into the others where they fit, as long as some
// palette can be emptied so. Packings of many palettes (far more than a
// layer holds) are left as they are: they are refused all the same.
PalettePacking EmptyWhatPalettesCan(const std::vector<ColourSet>& sets, PalettePacking packing) {
  constexpr size_t kMostPalettesImproved = 64;
  const size_t count = packing.palettes.size();
  if (count < 2 || count > kMostPalettesImproved) return packing;
  std::vector<ColourBits> members(count);
  std::vector<size_t> sizes(count);
  for (size_t p = 0; p < count; ++p) {
    members[p] = {};
    for (size_t k = 0; k < packing.palettes[p].size; ++k) {
      const uint16_t colour = packing.palettes[p].colours[k];
      members[p][colour >> 6] |= uint64_t{1} << (colour & 63);
    }
    sizes[p] = packing.palettes[p].size;
  }
  const std::vector<uint32_t> order = LargestFirst(sets);
  bool emptied = true;
  while (emptied) {
    emptied = false;
    std::vector<uint32_t> candidates;
    for (uint32_t p = 0; p < count; ++p) {
      if (sizes[p] != 0) candidates.push_back(p);
    }
    std::stable_sort(candidates.begin(), candidates.end(), [&sizes](uint32_t a, uint32_t b) { return sizes[a] < sizes[b]; });
    for (uint32_t p : candidates) {
      if (candidates.size() > 1 && MoveSetsAway(sets, order, p, members, sizes, packing.palette_of_set)) {
        emptied = true;
        break;
      }
    }
  }
  // The palettes left, in their old order, each its colours ascending.
  std::vector<uint32_t> renumbered(count, 0);
  PalettePacking result;
  for (uint32_t p = 0; p < count; ++p) {
    if (sizes[p] == 0 && count > 1) continue;
    renumbered[p] = static_cast<uint32_t>(result.palettes.size());
    ColourSet palette;
    for (uint32_t colour = 0; colour < kBoardColours; ++colour) {
      if (HasColour(members[p], static_cast<uint16_t>(colour))) palette.colours[palette.size++] = static_cast<uint16_t>(colour);
    }
    result.palettes.push_back(palette);
  }
  result.palette_of_set.resize(sets.size());
  for (size_t s = 0; s < sets.size(); ++s) result.palette_of_set[s] = renumbered[packing.palette_of_set[s]];
  return result;
}

}  // namespace

PalettePacking PackColourSets(const std::vector<ColourSet>& sets) {
  PalettePacking first_fit = EmptyWhatPalettesCan(sets, PackFirstFitDecreasing(sets));
  PalettePacking best_overlap = EmptyWhatPalettesCan(sets, PackBestOverlapDecreasing(sets));
  return best_overlap.palettes.size() <= first_fit.palettes.size() ? best_overlap : first_fit;
}

uint32_t FindOrAddColourSet(ColourSetIndex& index, std::vector<ColourSet>& sets, uint16_t* colours, size_t count) {
  std::sort(colours, colours + count);
  std::array<uint16_t, kPaletteColours + 1> key = {};
  key[0] = static_cast<uint16_t>(count);
  std::copy(colours, colours + count, key.begin() + 1);
  auto [where, added] = index.try_emplace(key, static_cast<uint32_t>(sets.size()));
  if (added) {
    ColourSet set;
    set.size = static_cast<uint8_t>(count);
    std::copy(colours, colours + count, set.colours);
    sets.push_back(set);
  }
  return where->second;
}

// The search for packings of fewer palettes than PackColourSets finds.
#include <algorithm>
#include <array>
#include <bit>
#include <utility>

#include "palettes/palette_packing.h"
#include "common/xorshift_random.h"

namespace {

constexpr uint32_t kNone = UINT32_MAX;

// The search's budget, in units of work: about one colour looked up in a
// palette. kFullSearchWork takes about a second on the machines here
// (measured in docs/palette_packing.md); a count, not a clock, so that the
// result does not depend on the machine or its load.
constexpr uint64_t kFullSearchWork = 500'000'000;
constexpr uint64_t kCheapSearchWork = kFullSearchWork / 10;
// The exact search's first try at each number of palettes.
constexpr uint64_t kFirstExactWork = kCheapSearchWork / 32;
// Scenes of at most this many distinct sets (none inside another) are also
// searched exactly; larger ones only by moves and swaps.
constexpr size_t kExactItems = 400;
// The moves one start of the moves search makes, for each distinct set.
constexpr size_t kMovesPerItem = 20;
// The swaps one start of the swaps search makes, for each distinct set.
constexpr size_t kSwapsPerItem = 50;
// Packings of more palettes are not searched: far more than a layer holds,
// and the counts per palette would take memory a cutter doesn't have.
constexpr size_t kMostPalettesSearched = 64;
// Nor scenes whose sets' colour bits, or whose moves' tabu list, would take
// more than 4 MiB (64-bit words, 32-bit steps): a cutter runs in 32 MiB.
constexpr size_t kMostSearchWords = size_t{1} << 19;
constexpr size_t kMostTabuEntries = size_t{1} << 20;

uint32_t Overflow(uint32_t size) { return size > kPaletteColours ? size - static_cast<uint32_t>(kPaletteColours) : 0; }

// The scene's colours renumbered 0, 1, ... in ascending order of board colour.
struct SceneColours {
  std::vector<uint16_t> board_colour;  // for each colour of the scene, its board colour
  std::vector<uint16_t> index;         // for each board colour, its number in the scene
  size_t words = 1;                    // 64-bit words of a bit set of the scene's colours
};

SceneColours NumberColours(const std::vector<ColourSet>& sets) {
  SceneColours colours;
  colours.index.assign(kBoardColours, 0);
  std::vector<uint8_t> present(kBoardColours, 0);
  for (const ColourSet& set : sets) {
    for (size_t k = 0; k < set.size && k < kPaletteColours; ++k) present[set.colours[k] % kBoardColours] = 1;
  }
  for (size_t c = 0; c < kBoardColours; ++c) {
    if (!present[c]) continue;
    colours.index[c] = static_cast<uint16_t>(colours.board_colour.size());
    colours.board_colour.push_back(static_cast<uint16_t>(c));
  }
  colours.words = std::max<size_t>(1, (colours.board_colour.size() + 63) / 64);
  return colours;
}

void SetBits(const SceneColours& colours, const ColourSet& set, uint64_t* bits) {
  std::fill(bits, bits + colours.words, 0);
  for (size_t k = 0; k < set.size && k < kPaletteColours; ++k) {
    const uint16_t c = colours.index[set.colours[k] % kBoardColours];
    bits[c >> 6] |= uint64_t{1} << (c & 63);
  }
}

uint32_t CountBits(const uint64_t* bits, size_t words) {
  uint32_t count = 0;
  for (size_t w = 0; w < words; ++w) count += static_cast<uint32_t>(std::popcount(bits[w]));
  return count;
}

uint32_t CountUnion(const uint64_t* a, const uint64_t* b, size_t words) {
  uint32_t count = 0;
  for (size_t w = 0; w < words; ++w) count += static_cast<uint32_t>(std::popcount(a[w] | b[w]));
  return count;
}

// Colours of `item` that `palette` lacks.
uint32_t CountMissing(const uint64_t* item, const uint64_t* palette, size_t words) {
  uint32_t count = 0;
  for (size_t w = 0; w < words; ++w) count += static_cast<uint32_t>(std::popcount(item[w] & ~palette[w]));
  return count;
}

// No packing takes fewer palettes than the colours over 15, nor than a group
// of sets any two of which together have more than 15 colours (each needs a
// palette of its own); the group is gathered largest sets first, until it
// has `enough`.
size_t LowerBound(const std::vector<ColourSet>& sets, const SceneColours& colours, size_t enough) {
  const size_t by_colours = (colours.board_colour.size() + kPaletteColours - 1) / kPaletteColours;
  const size_t words = colours.words;
  std::vector<uint64_t> group, bits(words);
  std::vector<uint8_t> group_size;
  for (uint32_t s : LargestFirst(sets)) {
    const ColourSet& set = sets[s];
    if (set.size == 0) break;
    // Past the point where a set and the smallest of the group fit together.
    if (!group_size.empty() && set.size + group_size.back() <= kPaletteColours) break;
    if (group_size.size() >= enough) break;
    SetBits(colours, set, bits.data());
    bool apart = true;
    for (size_t g = 0; g < group_size.size() && apart; ++g) {
      apart = CountUnion(bits.data(), group.data() + g * words, words) > kPaletteColours;
    }
    if (!apart) continue;
    group.insert(group.end(), bits.begin(), bits.end());
    group_size.push_back(set.size);
  }
  return std::max(by_colours, group_size.size());
}

// The scene as the search sees it: only the sets that no other set holds
// (items), each once; a set inside another goes where that one goes.
struct SearchScene {
  SceneColours colours;
  size_t words = 1;
  std::vector<uint32_t> item_start;  // item i's colours: colours[item_start[i] .. item_start[i + 1])
  std::vector<uint16_t> item_colours;
  std::vector<uint64_t> bits;         // item i's colours as bits, `words` words each
  std::vector<uint32_t> set_of_item;  // the set each item is
  std::vector<uint32_t> item_of_set;  // kNone for a set of no colours
  std::vector<std::vector<uint32_t>> items_with;  // for each colour, the items that have it

  size_t Items() const { return set_of_item.size(); }
  const uint64_t* Bits(size_t item) const { return bits.data() + item * words; }
};

SearchScene MakeSearchScene(const std::vector<ColourSet>& sets, SceneColours colours) {
  SearchScene scene;
  scene.colours = std::move(colours);
  scene.words = scene.colours.words;
  const size_t words = scene.words;
  scene.item_of_set.assign(sets.size(), kNone);
  scene.item_start.push_back(0);
  std::vector<std::vector<uint32_t>>& items_with = scene.items_with;
  items_with.assign(scene.colours.board_colour.size(), {});
  std::vector<uint64_t> bits(words);
  // Largest first, so that a set comes after every set that holds it.
  for (uint32_t s : LargestFirst(sets)) {
    const ColourSet& set = sets[s];
    if (set.size == 0) continue;
    SetBits(scene.colours, set, bits.data());
    // Only items that have the set's rarest colour can hold it.
    uint16_t rarest = scene.colours.index[set.colours[0] % kBoardColours];
    for (size_t k = 1; k < set.size && k < kPaletteColours; ++k) {
      const uint16_t c = scene.colours.index[set.colours[k] % kBoardColours];
      if (items_with[c].size() < items_with[rarest].size()) rarest = c;
    }
    for (uint32_t item : items_with[rarest]) {
      if (CountMissing(bits.data(), scene.Bits(item), words) == 0) {
        scene.item_of_set[s] = item;
        break;
      }
    }
    if (scene.item_of_set[s] != kNone) continue;
    const uint32_t item = static_cast<uint32_t>(scene.Items());
    scene.item_of_set[s] = item;
    scene.set_of_item.push_back(s);
    scene.bits.insert(scene.bits.end(), bits.begin(), bits.end());
    for (size_t c = 0; c < scene.colours.board_colour.size(); ++c) {
      if (!((bits[c >> 6] >> (c & 63)) & 1u)) continue;
      scene.item_colours.push_back(static_cast<uint16_t>(c));
      items_with[c].push_back(item);
    }
    scene.item_start.push_back(static_cast<uint32_t>(scene.item_colours.size()));
  }
  return scene;
}

// A packing as the search keeps it: each item's palette, and how many.
struct Assignment {
  std::vector<uint32_t> palette_of_item;
  size_t palettes = 0;
};

// The moves search: the items in `k` palettes, some palettes over 15
// colours; the sum of colours over 15 is brought to 0 by moving one item of a
// palette over 15 at a time to the palette where it adds least, not moving an
// item back to a palette it just left (tabu), unless that reaches a sum lower
// than any so far.
struct MoveSearch {
  size_t k = 0;
  size_t universe = 0;
  std::vector<uint32_t> count;  // k x universe: items of the palette with the colour
  std::vector<uint32_t> size;   // colours of each palette
  std::vector<uint32_t> palette_of_item;
  std::vector<uint32_t> tabu_until;  // items x k: the step before which the item may not enter the palette
  std::vector<uint32_t> candidates;
  uint64_t over = 0;  // colours over 15, all palettes
};

void AddItem(const SearchScene& scene, MoveSearch& search, uint32_t item, uint32_t palette) {
  uint32_t* count = search.count.data() + palette * search.universe;
  const uint32_t before = search.size[palette];
  for (uint32_t j = scene.item_start[item]; j < scene.item_start[item + 1]; ++j) {
    search.size[palette] += count[scene.item_colours[j]]++ == 0 ? 1 : 0;
  }
  search.over += Overflow(search.size[palette]) - Overflow(before);
  search.palette_of_item[item] = palette;
}

void RemoveItem(const SearchScene& scene, MoveSearch& search, uint32_t item) {
  const uint32_t palette = search.palette_of_item[item];
  uint32_t* count = search.count.data() + palette * search.universe;
  const uint32_t before = search.size[palette];
  for (uint32_t j = scene.item_start[item]; j < scene.item_start[item + 1]; ++j) {
    search.size[palette] -= --count[scene.item_colours[j]] == 0 ? 1 : 0;
  }
  search.over -= Overflow(before) - Overflow(search.size[palette]);
  search.palette_of_item[item] = kNone;
}

// Colours `item` adds to `palette`.
uint32_t ColoursAdded(const SearchScene& scene, const MoveSearch& search, uint32_t item, uint32_t palette) {
  const uint32_t* count = search.count.data() + palette * search.universe;
  uint32_t added = 0;
  for (uint32_t j = scene.item_start[item]; j < scene.item_start[item + 1]; ++j) {
    added += count[scene.item_colours[j]] == 0 ? 1 : 0;
  }
  return added;
}

// The packing in `from` with palette `removed` emptied: its items, largest
// first, each where it adds fewest colours over 15 (then fewest colours).
void StartWithout(const SearchScene& scene, const Assignment& from, uint32_t removed, MoveSearch& search) {
  search.k = from.palettes - 1;
  search.universe = scene.colours.board_colour.size();
  search.count.assign(search.k * search.universe, 0);
  search.size.assign(search.k, 0);
  search.palette_of_item.assign(scene.Items(), kNone);
  search.tabu_until.assign(scene.Items() * search.k, 0);
  search.over = 0;
  auto renumbered = [removed](uint32_t p) { return p > removed ? p - 1 : p; };
  for (uint32_t item = 0; item < scene.Items(); ++item) {
    const uint32_t p = from.palette_of_item[item];
    if (p != removed) AddItem(scene, search, item, renumbered(p));
  }
  for (uint32_t item = 0; item < scene.Items(); ++item) {
    if (from.palette_of_item[item] != removed) continue;
    uint32_t chosen = 0, chosen_over = UINT32_MAX, chosen_added = UINT32_MAX;
    for (uint32_t p = 0; p < search.k; ++p) {
      const uint32_t added = ColoursAdded(scene, search, item, p);
      const uint32_t over = Overflow(search.size[p] + added) - Overflow(search.size[p]);
      if (over < chosen_over || (over == chosen_over && added < chosen_added)) {
        chosen = p, chosen_over = over, chosen_added = added;
      }
    }
    AddItem(scene, search, item, chosen);
  }
}

// Moves until no palette is over 15 (true) or the work reaches `work_end`.
bool MoveUntilItFits(const SearchScene& scene, MoveSearch& search, XorShiftRandom& random, uint64_t& work,
                     uint64_t work_end, uint32_t steps) {
  uint32_t step = 0;
  uint64_t lowest = search.over;
  while (search.over > 0) {
    if (work >= work_end || step >= steps) return false;
    ++step;
    search.candidates.clear();
    for (uint32_t item = 0; item < scene.Items(); ++item) {
      if (search.size[search.palette_of_item[item]] > kPaletteColours) search.candidates.push_back(item);
    }
    work += scene.Items();
    int64_t best_change = INT64_MAX;
    uint32_t best_item = kNone, best_palette = 0, ties = 0;
    for (uint32_t item : search.candidates) {
      const uint32_t from = search.palette_of_item[item];
      const uint32_t* count = search.count.data() + from * search.universe;
      uint32_t removed = 0;
      for (uint32_t j = scene.item_start[item]; j < scene.item_start[item + 1]; ++j) {
        removed += count[scene.item_colours[j]] == 1 ? 1 : 0;
      }
      const int64_t leaving =
          static_cast<int64_t>(Overflow(search.size[from] - removed)) - static_cast<int64_t>(Overflow(search.size[from]));
      for (uint32_t p = 0; p < search.k; ++p) {
        if (p == from) continue;
        const uint32_t added = ColoursAdded(scene, search, item, p);
        const int64_t change = leaving + static_cast<int64_t>(Overflow(search.size[p] + added)) -
                               static_cast<int64_t>(Overflow(search.size[p]));
        const bool tabu = search.tabu_until[item * search.k + p] > step;
        if (tabu && static_cast<int64_t>(search.over) + change >= static_cast<int64_t>(lowest)) continue;
        if (change < best_change) {
          best_change = change, best_item = item, best_palette = p, ties = 1;
        } else if (change == best_change && random.Next(++ties) == 0) {
          best_item = item, best_palette = p;
        }
      }
      work += (scene.item_start[item + 1] - scene.item_start[item]) * search.k + 1;
    }
    if (best_item == kNone) continue;  // every move tabu: wait for one to clear
    const uint32_t from = search.palette_of_item[best_item];
    RemoveItem(scene, search, best_item);
    AddItem(scene, search, best_item, best_palette);
    const uint32_t tenure = static_cast<uint32_t>(search.candidates.size() * 3 / 5) + random.Next(10) + 1;
    search.tabu_until[best_item * search.k + from] = step + tenure;
    lowest = std::min(lowest, search.over);
  }
  return true;
}

// The exact search: every way of giving each item a palette among `k`, the
// item of fewest palettes it fits in first, the palette where it adds fewest
// colours first, one empty palette tried as all (they are alike), cut off
// where the colours no palette has yet cannot fit in the room left.
struct ExactSearch {
  size_t k = 0;
  std::vector<uint64_t> palette_bits;  // k x words
  std::vector<uint32_t> size;
  std::vector<uint32_t> palette_of_item;  // kNone while not placed
  std::vector<uint64_t> saved;            // for each depth, the bits of the palette changed there
  std::vector<uint64_t> needed;
  uint64_t work = 0, work_end = 0;
  bool ran_out = false;
};

bool PlaceTheRest(const SearchScene& scene, ExactSearch& search, size_t placed) {
  const size_t items = scene.Items(), words = scene.words, k = search.k;
  if (placed == items) return true;
  // About what a node costs beside a colour looked up by the moves search.
  search.work += 3 * items * (k + 1) * words + 1;
  if (search.work > search.work_end) {
    search.ran_out = true;
    return false;
  }
  // Colours the unplaced items need that no palette has.
  std::fill(search.needed.begin(), search.needed.end(), 0);
  for (size_t item = 0; item < items; ++item) {
    if (search.palette_of_item[item] != kNone) continue;
    const uint64_t* bits = scene.Bits(item);
    for (size_t w = 0; w < words; ++w) search.needed[w] |= bits[w];
  }
  uint64_t room = 0;
  for (size_t p = 0; p < k; ++p) {
    room += kPaletteColours - search.size[p];
    const uint64_t* bits = search.palette_bits.data() + p * words;
    for (size_t w = 0; w < words; ++w) search.needed[w] &= ~bits[w];
  }
  if (CountBits(search.needed.data(), words) > room) return false;

  uint32_t chosen = kNone, chosen_fits = UINT32_MAX, chosen_size = 0;
  for (uint32_t item = 0; item < items; ++item) {
    if (search.palette_of_item[item] != kNone) continue;
    const uint32_t item_size = scene.item_start[item + 1] - scene.item_start[item];
    uint32_t fits = 0;
    bool empty_counted = false;
    for (size_t p = 0; p < k && fits < chosen_fits; ++p) {
      if (search.size[p] == 0) {
        fits += empty_counted ? 0 : 1;
        empty_counted = true;
      } else if (search.size[p] + CountMissing(scene.Bits(item), search.palette_bits.data() + p * words, words) <=
                 kPaletteColours) {
        ++fits;
      }
    }
    if (fits == 0) return false;
    if (fits < chosen_fits || (fits == chosen_fits && item_size > chosen_size)) {
      chosen = item, chosen_fits = fits, chosen_size = item_size;
    }
  }
  std::array<std::pair<uint32_t, uint32_t>, kMostPalettesSearched> choices;  // colours added, palette
  size_t count = 0;
  bool empty_taken = false;
  for (uint32_t p = 0; p < k; ++p) {
    if (search.size[p] == 0) {
      if (empty_taken) continue;
      empty_taken = true;
    }
    const uint32_t missing = CountMissing(scene.Bits(chosen), search.palette_bits.data() + p * words, words);
    if (search.size[p] + missing <= kPaletteColours) choices[count++] = {missing, p};
  }
  std::sort(choices.begin(), choices.begin() + static_cast<long>(count));
  uint64_t* saved = search.saved.data() + placed * words;
  for (size_t c = 0; c < count; ++c) {
    const auto [missing, p] = choices[c];
    uint64_t* bits = search.palette_bits.data() + p * words;
    std::copy(bits, bits + words, saved);
    for (size_t w = 0; w < words; ++w) bits[w] |= scene.Bits(chosen)[w];
    search.size[p] += missing;
    search.palette_of_item[chosen] = p;
    if (PlaceTheRest(scene, search, placed + 1)) return true;
    search.palette_of_item[chosen] = kNone;
    search.size[p] -= missing;
    std::copy(saved, saved + words, bits);
    if (search.ran_out) return false;
  }
  return false;
}

enum class Exactly { kFits, kCannot, kRanOut };

Exactly FitExactly(const SearchScene& scene, size_t k, uint64_t& work, uint64_t work_end, Assignment& found) {
  ExactSearch search;
  search.k = k;
  search.palette_bits.assign(k * scene.words, 0);
  search.size.assign(k, 0);
  search.palette_of_item.assign(scene.Items(), kNone);
  search.saved.assign(scene.Items() * scene.words, 0);
  search.needed.assign(scene.words, 0);
  search.work = work;
  search.work_end = work_end;
  const bool fits = PlaceTheRest(scene, search, 0);
  work = search.work;
  if (fits) {
    found.palette_of_item = search.palette_of_item;
    found.palettes = k;
    return Exactly::kFits;
  }
  return search.ran_out ? Exactly::kRanOut : Exactly::kCannot;
}

// The moves search from several starts: each empties another palette of the
// packing (fewest colours first) and moves until it fits.
bool FitByMoves(const SearchScene& scene, const Assignment& from, uint64_t& work, uint64_t work_end,
                Assignment& found) {
  std::vector<uint32_t> colours(from.palettes, 0), order(from.palettes);
  {
    MoveSearch all;
    all.k = from.palettes;
    all.universe = scene.colours.board_colour.size();
    all.count.assign(all.k * all.universe, 0);
    all.size.assign(all.k, 0);
    all.palette_of_item.assign(scene.Items(), kNone);
    for (uint32_t item = 0; item < scene.Items(); ++item) AddItem(scene, all, item, from.palette_of_item[item]);
    colours = all.size;
  }
  for (uint32_t p = 0; p < from.palettes; ++p) order[p] = p;
  std::stable_sort(order.begin(), order.end(), [&colours](uint32_t a, uint32_t b) { return colours[a] < colours[b]; });
  // Each start gets a number of moves that grows with the scene; many
  // short starts find more than a few long ones.
  const uint32_t steps = static_cast<uint32_t>(std::min<size_t>(kMovesPerItem * scene.Items(), UINT32_MAX));
  XorShiftRandom random{0x9E3779B9u ^ static_cast<uint32_t>(from.palettes)};
  MoveSearch search;
  for (size_t start = 0; work < work_end; ++start) {
    StartWithout(scene, from, order[start % order.size()], search);
    if (MoveUntilItFits(scene, search, random, work, work_end, steps)) {
      found.palette_of_item = search.palette_of_item;
      found.palettes = search.k;
      return true;
    }
  }
  return false;
}

// The swaps search: k palettes as sets of at most 15 colours, an item held
// by each palette that has all its colours. While some item is held by none,
// one of them (at random) is brought into a palette by taking in one of its
// colours, for a colour the palette had (or into room it has): the swap that
// leaves fewest items unheld, not taking back a colour just given up nor
// giving up one just taken in (tabu) unless that reaches fewer unheld than
// ever. Where the moves search shifts items, this one shifts colours, which
// finds what moves miss when few colours are shared by many small sets.
struct SwapSearch {
  size_t k = 0, universe = 0, items = 0;
  std::vector<uint8_t> in;         // k x universe: the palette has the colour
  std::vector<uint32_t> size;      // colours of each palette
  std::vector<uint8_t> missing;    // k x items: colours of the item the palette lacks
  std::vector<uint32_t> held;      // for each item, the palettes with all its colours
  std::vector<uint32_t> tabu_until;  // k x universe: the step before which the colour may not change there
  std::vector<uint32_t> unheld;
  size_t unheld_count = 0;
};

// Items that palette p would newly hold (gain) and drop (loss) if it took
// in colour `taken` and gave up `given` (kNone: only taking in).
int64_t SwapChange(const SearchScene& scene, const SwapSearch& search, uint32_t p, uint32_t given, uint32_t taken,
                   uint64_t& work) {
  int64_t change = 0;
  const uint8_t* in = search.in.data() + p * search.universe;
  const uint8_t* missing = search.missing.data() + p * search.items;
  for (uint32_t item : scene.items_with[taken]) {
    // An item with both colours stays as it was.
    if (given != kNone && std::binary_search(scene.item_colours.begin() + scene.item_start[item],
                                             scene.item_colours.begin() + scene.item_start[item + 1],
                                             static_cast<uint16_t>(given))) {
      continue;
    }
    if (missing[item] == 1 && search.held[item] == 0) --change;
  }
  if (given != kNone) {
    for (uint32_t item : scene.items_with[given]) {
      if (in[taken] == 0 && std::binary_search(scene.item_colours.begin() + scene.item_start[item],
                                               scene.item_colours.begin() + scene.item_start[item + 1],
                                               static_cast<uint16_t>(taken))) {
        continue;
      }
      if (missing[item] == 0 && search.held[item] == 1) ++change;
    }
    work += 4 * scene.items_with[given].size();
  }
  // Each item looked up costs about a search among its colours.
  work += 4 * scene.items_with[taken].size() + 1;
  return change;
}

void TakeColour(const SearchScene& scene, SwapSearch& search, uint32_t p, uint32_t colour, bool take) {
  search.in[p * search.universe + colour] = take ? 1 : 0;
  search.size[p] = take ? search.size[p] + 1 : search.size[p] - 1;
  uint8_t* missing = search.missing.data() + p * search.items;
  for (uint32_t item : scene.items_with[colour]) {
    const bool was_held = missing[item] == 0;
    missing[item] = static_cast<uint8_t>(take ? missing[item] - 1 : missing[item] + 1);
    const bool is_held = missing[item] == 0;
    if (was_held == is_held) continue;
    const uint32_t before = search.held[item];
    search.held[item] = is_held ? before + 1 : before - 1;
    if (before == 0) --search.unheld_count;
    if (search.held[item] == 0) ++search.unheld_count;
  }
}

bool SwapUntilItFits(const SearchScene& scene, const Assignment& from, uint32_t start,
                     XorShiftRandom& random, uint64_t& work, uint64_t work_end, uint32_t steps, Assignment& found) {
  SwapSearch search;
  search.k = from.palettes - 1;
  search.universe = scene.colours.board_colour.size();
  search.items = scene.Items();
  const size_t k = search.k, universe = search.universe, items = search.items;
  // The packing's palettes but the one of fewest colours.
  std::vector<uint8_t> in_from(from.palettes * universe, 0);
  std::vector<uint32_t> size_from(from.palettes, 0);
  for (uint32_t item = 0; item < items; ++item) {
    const uint32_t p = from.palette_of_item[item];
    for (uint32_t j = scene.item_start[item]; j < scene.item_start[item + 1]; ++j) {
      uint8_t& in = in_from[p * universe + scene.item_colours[j]];
      size_from[p] += in ? 0 : 1;
      in = 1;
    }
  }
  // The palette left out: the start-th by fewest colours.
  std::vector<uint32_t> order(from.palettes);
  for (uint32_t p = 0; p < from.palettes; ++p) order[p] = p;
  std::stable_sort(order.begin(), order.end(), [&size_from](uint32_t a, uint32_t b) { return size_from[a] < size_from[b]; });
  const uint32_t removed = order[start % from.palettes];
  search.in.assign(k * universe, 0);
  search.size.assign(k, 0);
  search.missing.assign(k * items, 0);
  search.held.assign(items, 0);
  search.tabu_until.assign(k * universe, 0);
  for (uint32_t p = 0, q = 0; p < from.palettes; ++p) {
    if (p == removed) continue;
    std::copy(in_from.data() + p * universe, in_from.data() + (p + 1) * universe, search.in.data() + q * universe);
    search.size[q] = size_from[p];
    ++q;
  }
  for (uint32_t p = 0; p < k; ++p) {
    for (uint32_t item = 0; item < items; ++item) {
      uint8_t lacks = 0;
      for (uint32_t j = scene.item_start[item]; j < scene.item_start[item + 1]; ++j) {
        lacks = static_cast<uint8_t>(lacks + (search.in[p * universe + scene.item_colours[j]] ? 0 : 1));
      }
      search.missing[p * items + item] = lacks;
      search.held[item] += lacks == 0 ? 1 : 0;
    }
  }
  for (uint32_t item = 0; item < items; ++item) search.unheld_count += search.held[item] == 0 ? 1 : 0;
  work += k * items;
  size_t lowest = search.unheld_count;
  for (uint32_t step = 1; search.unheld_count > 0; ++step) {
    if (work >= work_end || step > steps) return false;
    search.unheld.clear();
    for (uint32_t item = 0; item < items; ++item) {
      if (search.held[item] == 0) search.unheld.push_back(item);
    }
    work += items;
    const uint32_t target = search.unheld[random.Next(static_cast<uint32_t>(search.unheld.size()))];
    int64_t best_change = INT64_MAX;
    uint32_t best_p = 0, best_given = kNone, best_taken = 0, ties = 0;
    for (uint32_t p = 0; p < k; ++p) {
      const uint8_t* in = search.in.data() + p * universe;
      for (uint32_t j = scene.item_start[target]; j < scene.item_start[target + 1]; ++j) {
        const uint32_t taken = scene.item_colours[j];
        if (in[taken]) continue;
        const bool taken_tabu = search.tabu_until[p * universe + taken] > step;
        work += universe;
        for (uint32_t given = 0; given < universe; ++given) {
          const bool room = search.size[p] < kPaletteColours;
          // With room, only taking in; without, giving up a colour the target doesn't have.
          if (room ? given != 0 : (!in[given] || std::binary_search(scene.item_colours.begin() + scene.item_start[target],
                                                                    scene.item_colours.begin() + scene.item_start[target + 1],
                                                                    static_cast<uint16_t>(given)))) {
            continue;
          }
          const uint32_t give = room ? kNone : given;
          const bool tabu = taken_tabu || (give != kNone && search.tabu_until[p * universe + give] > step);
          const int64_t change = SwapChange(scene, search, p, give, taken, work);
          if (tabu && static_cast<int64_t>(search.unheld_count) + change >= static_cast<int64_t>(lowest)) continue;
          if (change < best_change) {
            best_change = change, best_p = p, best_given = give, best_taken = taken, ties = 1;
          } else if (change == best_change && random.Next(++ties) == 0) {
            best_p = p, best_given = give, best_taken = taken;
          }
        }
      }
    }
    if (best_change == INT64_MAX) continue;
    if (best_given != kNone) TakeColour(scene, search, best_p, best_given, false);
    TakeColour(scene, search, best_p, best_taken, true);
    const uint32_t tenure = 2 + random.Next(8);
    search.tabu_until[best_p * universe + best_taken] = step + tenure;
    if (best_given != kNone) search.tabu_until[best_p * universe + best_given] = step + tenure;
    lowest = std::min(lowest, search.unheld_count);
  }
  found.palettes = k;
  found.palette_of_item.assign(items, 0);
  for (uint32_t item = 0; item < items; ++item) {
    for (uint32_t p = 0; p < k; ++p) {
      if (search.missing[p * items + item] == 0) {
        found.palette_of_item[item] = p;
        break;
      }
    }
  }
  return true;
}

// The swaps search from several starts, each leaving out another palette.
bool FitBySwaps(const SearchScene& scene, const Assignment& from, uint64_t& work, uint64_t work_end,
                Assignment& found) {
  XorShiftRandom random{0x85EBCA6Bu ^ static_cast<uint32_t>(from.palettes)};
  const uint32_t steps = static_cast<uint32_t>(std::min<size_t>(kSwapsPerItem * scene.Items(), UINT32_MAX));
  for (uint32_t start = 0; work < work_end; ++start) {
    if (SwapUntilItFits(scene, from, start, random, work, work_end, steps, found)) return true;
  }
  return false;
}

// A packing of the items as the cutters take it: palettes numbered in the
// order of the first set that uses them, each its colours ascending; a set of
// no colours in palette 0.
PalettePacking PackingOf(const std::vector<ColourSet>& sets, const SearchScene& scene, const Assignment& assignment) {
  std::vector<uint32_t> number(assignment.palettes, kNone);
  PalettePacking packing;
  packing.palette_of_set.assign(sets.size(), 0);
  uint32_t next = 0;
  for (size_t s = 0; s < sets.size(); ++s) {
    const uint32_t item = scene.item_of_set[s];
    if (item == kNone) continue;
    const uint32_t p = assignment.palette_of_item[item];
    if (number[p] == kNone) number[p] = next++;
    packing.palette_of_set[s] = number[p];
  }
  std::vector<uint64_t> bits(static_cast<size_t>(next) * scene.words, 0);
  for (size_t item = 0; item < scene.Items(); ++item) {
    uint64_t* palette = bits.data() + number[assignment.palette_of_item[item]] * scene.words;
    for (size_t w = 0; w < scene.words; ++w) palette[w] |= scene.Bits(item)[w];
  }
  packing.palettes.resize(next);
  for (size_t p = 0; p < next; ++p) {
    ColourSet& palette = packing.palettes[p];
    for (size_t c = 0; c < scene.colours.board_colour.size(); ++c) {
      if ((bits[p * scene.words + (c >> 6)] >> (c & 63)) & 1u) palette.colours[palette.size++] = scene.colours.board_colour[c];
    }
  }
  return packing;
}

Assignment AssignmentOf(const SearchScene& scene, const PalettePacking& packing) {
  Assignment assignment;
  assignment.palettes = packing.palettes.size();
  for (uint32_t s : scene.set_of_item) assignment.palette_of_item.push_back(packing.palette_of_set[s]);
  return assignment;
}

// A well-formed input: every set's colours below kBoardColours, at most 15.
bool SearchableSets(const std::vector<ColourSet>& sets) {
  for (const ColourSet& set : sets) {
    if (set.size > kPaletteColours) return false;
    for (size_t k = 0; k < set.size; ++k) {
      if (set.colours[k] >= kBoardColours) return false;
    }
  }
  return true;
}

}  // namespace

size_t PaletteLowerBound(const std::vector<ColourSet>& sets) { return LowerBound(sets, NumberColours(sets), SIZE_MAX); }

PalettePacking PackColourSetsWithin(const std::vector<ColourSet>& sets, size_t limit) {
  PalettePacking packing = PackColourSets(sets);
  const size_t count = packing.palettes.size();
  if (count <= 1 || count > kMostPalettesSearched || !SearchableSets(sets)) return packing;
  SceneColours colours = NumberColours(sets);
  const size_t lowest = LowerBound(sets, colours, count);
  // Already as few as can be, or more than the limit however packed.
  if (count <= lowest || lowest > limit || sets.size() * colours.words > kMostSearchWords) return packing;
  const SearchScene scene = MakeSearchScene(sets, std::move(colours));
  if (scene.Items() * count > kMostTabuEntries) return packing;
  uint64_t work = 0, work_end = count > limit ? kFullSearchWork : kCheapSearchWork;
  Assignment best = AssignmentOf(scene, packing);
  const bool exact = scene.Items() <= kExactItems;
  while (best.palettes > lowest && work < work_end) {
    const size_t k = best.palettes - 1;
    Assignment found;
    // Exactly for a moment (short proofs that k cannot be done are common),
    // by moves of sets for a third of what is left (quick where there is
    // room to spare), by swaps of colours for half of the rest, then
    // exactly for what is left (for large scenes moves and swaps halve it).
    if (exact) {
      const Exactly exactly = FitExactly(scene, k, work, std::min(work_end, work + kFirstExactWork), found);
      if (exactly == Exactly::kCannot) break;
      if (exactly == Exactly::kFits) {
        best = std::move(found);
        best.palettes = k;
        if (best.palettes <= limit) work_end = std::min(work_end, work + kCheapSearchWork);
        continue;
      }
    }
    bool fits = FitByMoves(scene, best, work, work + (work_end - work) / (exact ? 3 : 2), found);
    if (!fits) fits = FitBySwaps(scene, best, work, exact ? work + (work_end - work) / 2 : work_end, found);
    if (!fits && exact) {
      const Exactly exactly = FitExactly(scene, k, work, work_end, found);
      if (exactly == Exactly::kCannot) break;
      fits = exactly == Exactly::kFits;
    }
    if (!fits) break;
    found.palettes = k;
    best = std::move(found);
    // Within the limit now: only a cheap search for fewer still.
    if (best.palettes <= limit) work_end = std::min(work_end, work + kCheapSearchWork);
  }
  if (best.palettes == count) return packing;
  return PackingOf(sets, scene, best);
}

bool ProveFewestPalettes(const std::vector<ColourSet>& sets, uint64_t work_budget, PalettePacking& packing) {
  const size_t count = packing.palettes.size();
  if (count <= 1 || !SearchableSets(sets)) return true;
  if (count > kMostPalettesSearched) return false;
  SceneColours colours = NumberColours(sets);
  const size_t lowest = LowerBound(sets, colours, count);
  if (count <= lowest) return true;
  const SearchScene scene = MakeSearchScene(sets, std::move(colours));
  Assignment best = AssignmentOf(scene, packing);
  uint64_t work = 0;
  bool proven = false;
  while (!proven && best.palettes > lowest) {
    Assignment found;
    const Exactly exactly = FitExactly(scene, best.palettes - 1, work, work_budget, found);
    if (exactly == Exactly::kRanOut) break;
    if (exactly == Exactly::kCannot) proven = true;
    if (exactly == Exactly::kFits) best = std::move(found);
  }
  proven = proven || best.palettes <= lowest;
  if (best.palettes != count) packing = PackingOf(sets, scene, best);
  return proven;
}

PalettePacking PackColourSetsForCut(const std::vector<ColourSet>& sets, uint32_t room, uint32_t fit) {
  PalettePacking packing = PackColourSetsWithin(sets, room);
  if (fit > 0 && packing.palettes.size() > fit) {
    PalettePacking within = PackColourSetsWithin(sets, fit);
    if (within.palettes.size() < packing.palettes.size()) packing = std::move(within);
  }
  if (packing.palettes.empty()) packing.palettes.emplace_back();
  return packing;
}

// Packing tiles' colour sets into palettes of 15.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "palette_packing.h"
#include "scene_support.h"

namespace {

using Random = XorShiftRandom;

ColourSet SetOf(std::set<uint16_t> colours) {
  ColourSet set;
  for (uint16_t c : colours) set.colours[set.size++] = c;
  return set;
}

// Every set's colours are in its palette, and no palette holds more than 15.
void ExpectSetsHeld(const std::vector<ColourSet>& sets, const PalettePacking& packing) {
  ASSERT_EQ(packing.palette_of_set.size(), sets.size());
  for (const ColourSet& palette : packing.palettes) {
    EXPECT_LE(palette.size, 15);
    EXPECT_TRUE(std::is_sorted(palette.colours, palette.colours + palette.size));
  }
  for (size_t s = 0; s < sets.size(); ++s) {
    const ColourSet& palette = packing.palettes[packing.palette_of_set[s]];
    for (size_t k = 0; k < sets[s].size; ++k) {
      EXPECT_TRUE(std::binary_search(palette.colours, palette.colours + palette.size, sets[s].colours[k]))
          << "set " << s << " colour " << sets[s].colours[k];
    }
  }
}

// Sets drawn from K palettes of 15, each used whole by one tile and the
// rest by tiles of a few of its colours, in any order: K palettes.
TEST(PalettePacking, ScenesDrawnWithKFullPalettesTakeAtMostK) {
  for (uint32_t k : {1u, 2u, 5u, 16u, 32u}) {
    Random random{k * 77 + 1};
    std::vector<std::vector<uint16_t>> drawn(k);
    std::vector<uint16_t> colours(4096);
    for (uint16_t c = 0; c < 4096; ++c) colours[c] = c;
    for (size_t i = 4095; i > 0; --i) std::swap(colours[i], colours[random.Next(static_cast<uint32_t>(i + 1))]);
    // Palettes that share colours with each other, as artists' palettes do.
    for (uint32_t p = 0; p < k; ++p)
      for (uint32_t j = 0; j < 15; ++j) drawn[p].push_back(colours[(p * 11 + j) % 600]);
    std::vector<ColourSet> sets;
    for (int n = 0; n < 3000; ++n) {
      const auto& palette = drawn[random.Next(k)];
      std::set<uint16_t> chosen;
      const uint32_t size = 1 + random.Next(14);
      while (chosen.size() < size) chosen.insert(palette[random.Next(15)]);
      sets.push_back(SetOf(chosen));
    }
    for (uint32_t p = 0; p < k; ++p) {
      const size_t at = random.Next(static_cast<uint32_t>(sets.size()));
      sets.insert(sets.begin() + static_cast<long>(at), SetOf({drawn[p].begin(), drawn[p].end()}));
    }
    PalettePacking packing = PackColourSets(sets);
    ExpectSetsHeld(sets, packing);
    EXPECT_LE(packing.palettes.size(), k) << "drawn with " << k;
  }
}

// Never more palettes than first fit decreasing, nor than either pass alone,
// on scenes of several kinds: few colours each from a small range, many
// overlapping, disjoint.
TEST(PalettePacking, NeverWorseThanFirstFitDecreasing) {
  struct Kind {
    uint32_t universe, most_size, sets;
  };
  int fewer_than_either_pass = 0;
  for (const Kind kind : {Kind{40, 4, 500}, Kind{60, 8, 2000}, Kind{200, 15, 3000}, Kind{4096, 3, 300}, Kind{30, 15, 100}}) {
    for (uint32_t seed = 1; seed <= 5; ++seed) {
      Random random{seed * 1000 + kind.universe};
      std::vector<ColourSet> sets;
      for (uint32_t n = 0; n < kind.sets; ++n) {
        std::set<uint16_t> chosen;
        const uint32_t size = 1 + random.Next(kind.most_size);
        const uint32_t base = random.Next(kind.universe);
        while (chosen.size() < size) chosen.insert(static_cast<uint16_t>((base + random.Next(24)) % kind.universe));
        sets.push_back(SetOf(chosen));
      }
      PalettePacking packing = PackColourSets(sets);
      ExpectSetsHeld(sets, packing);
      PalettePacking first_fit = PackFirstFitDecreasing(sets);
      ExpectSetsHeld(sets, first_fit);
      EXPECT_LE(packing.palettes.size(), first_fit.palettes.size()) << kind.universe << " seed " << seed;
      const size_t best_pass = std::min(first_fit.palettes.size(), PackBestOverlapDecreasing(sets).palettes.size());
      EXPECT_LE(packing.palettes.size(), best_pass);
      fewer_than_either_pass += packing.palettes.size() < best_pass ? 1 : 0;
    }
  }
  // Emptying palettes after the passes saves one now and then.
  EXPECT_GT(fewer_than_either_pass, 0);
}

TEST(PalettePacking, TheSameSetsGiveTheSamePacking) {
  Random random{3};
  std::vector<ColourSet> sets;
  for (int n = 0; n < 1000; ++n) {
    std::set<uint16_t> chosen;
    while (chosen.size() < 1 + random.Next(15)) chosen.insert(static_cast<uint16_t>(random.Next(100)));
    sets.push_back(SetOf(chosen));
  }
  PalettePacking a = PackColourSets(sets), b = PackColourSets(sets);
  EXPECT_EQ(a.palette_of_set, b.palette_of_set);
  ASSERT_EQ(a.palettes.size(), b.palettes.size());
  for (size_t p = 0; p < a.palettes.size(); ++p) {
    EXPECT_TRUE(std::equal(a.palettes[p].colours, a.palettes[p].colours + 15, b.palettes[p].colours));
  }
}

// A tile of no colours takes the first palette; a scene of only those one.
TEST(PalettePacking, SetsWithoutColoursShareAPalette) {
  std::vector<ColourSet> sets = {ColourSet{}, SetOf({1, 2, 3}), ColourSet{}};
  PalettePacking packing = PackColourSets(sets);
  EXPECT_EQ(packing.palettes.size(), 1u);
  EXPECT_EQ(packing.palette_of_set, (std::vector<uint32_t>{0, 0, 0}));
  EXPECT_EQ(PackColourSets({ColourSet{}}).palettes.size(), 1u);
  EXPECT_TRUE(PackColourSets({}).palettes.empty());
}

}  // namespace

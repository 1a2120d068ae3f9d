// Packing tiles' colour sets into palettes of 15.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "palettes/palette_packing.h"
#include "tests/scene_support.h"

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

// First fit decreasing as the textbook has it, written here on its own:
// the sets largest first (ties in the order given), each into the first
// palette that can hold all its colours, else a new one.
size_t FirstFitDecreasingPalettes(const std::vector<ColourSet>& sets) {
  std::vector<size_t> order(sets.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&sets](size_t a, size_t b) { return sets[a].size > sets[b].size; });
  std::vector<std::set<uint16_t>> palettes;
  for (size_t s : order) {
    const std::set<uint16_t> colours(sets[s].colours, sets[s].colours + sets[s].size);
    bool placed = false;
    for (std::set<uint16_t>& palette : palettes) {
      std::set<uint16_t> both = palette;
      both.insert(colours.begin(), colours.end());
      if (both.size() <= 15) {
        palette = both;
        placed = true;
        break;
      }
    }
    if (!placed) palettes.push_back(colours);
  }
  return palettes.size();
}

// Many seeded random scenes of several kinds, each packed into no more
// palettes than first fit decreasing needs: sets drawn from hidden palettes
// (as artists draw), small sets from a few colours, large ones from many,
// disjoint ones, and a mixture of all sizes.
TEST(PalettePacking, NeverWorseThanAnIndependentFirstFitDecreasing) {
  for (uint32_t scene = 0; scene < 300; ++scene) {
    Random random{scene * 7919 + 5};
    const uint32_t kind = scene % 5;
    const uint32_t count = 1 + random.Next(kind == 4 ? 600 : 200);
    std::vector<std::vector<uint16_t>> hidden(1 + random.Next(40));
    for (auto& palette : hidden) {
      const uint32_t universe = 15 + random.Next(300);
      while (palette.size() < 15) {
        const uint16_t colour = static_cast<uint16_t>(random.Next(universe));
        if (std::find(palette.begin(), palette.end(), colour) == palette.end()) palette.push_back(colour);
      }
    }
    std::vector<ColourSet> sets;
    for (uint32_t n = 0; n < count; ++n) {
      std::set<uint16_t> chosen;
      if (kind == 0) {
        const auto& palette = hidden[random.Next(static_cast<uint32_t>(hidden.size()))];
        const uint32_t size = 1 + random.Next(15);
        while (chosen.size() < size) chosen.insert(palette[random.Next(15)]);
      } else if (kind == 1) {
        const uint32_t size = 1 + random.Next(4);
        while (chosen.size() < size) chosen.insert(static_cast<uint16_t>(random.Next(30)));
      } else if (kind == 2) {
        const uint32_t size = 10 + random.Next(6);
        while (chosen.size() < size) chosen.insert(static_cast<uint16_t>(random.Next(60)));
      } else if (kind == 3) {
        const uint32_t size = 1 + random.Next(15);
        for (uint32_t k = 0; k < size; ++k) chosen.insert(static_cast<uint16_t>(n * 15 % 4095 + k));
      } else {
        const uint32_t size = random.Next(16);
        const uint32_t range = 15 + random.Next(4082);
        while (chosen.size() < size) chosen.insert(static_cast<uint16_t>(random.Next(range)));
      }
      sets.push_back(SetOf(chosen));
    }
    PalettePacking packing = PackColourSets(sets);
    ExpectSetsHeld(sets, packing);
    EXPECT_LE(packing.palettes.size(), FirstFitDecreasingPalettes(sets)) << "scene " << scene << " kind " << kind;
  }
}

// Scenes drawn with a random number K of palettes of 15 colours that share
// colours with each other by chance (some a lot, from a small range), each
// used whole by at least one tile, the other tiles any part of one palette,
// in random order: at most K palettes.
TEST(PalettePacking, RandomScenesDrawnWithKFullPalettesTakeAtMostK) {
  for (uint32_t scene = 0; scene < 200; ++scene) {
    Random random{scene * 104729 + 3};
    const uint32_t k = 1 + random.Next(32);
    // At least 17 colours, so that 32 different palettes can be drawn from them.
    const uint32_t universe = 17 + random.Next(k * 15);
    std::vector<std::vector<uint16_t>> drawn;
    while (drawn.size() < k) {
      std::set<uint16_t> palette;
      while (palette.size() < 15) palette.insert(static_cast<uint16_t>(random.Next(universe)));
      std::vector<uint16_t> colours(palette.begin(), palette.end());
      if (std::find(drawn.begin(), drawn.end(), colours) == drawn.end()) drawn.push_back(colours);
    }
    std::vector<ColourSet> sets;
    const uint32_t count = random.Next(400);
    for (uint32_t n = 0; n < count; ++n) {
      const auto& palette = drawn[random.Next(k)];
      std::set<uint16_t> chosen;
      const uint32_t size = random.Next(16);
      while (chosen.size() < size) chosen.insert(palette[random.Next(15)]);
      sets.push_back(SetOf(chosen));
    }
    for (const auto& palette : drawn) {
      for (uint32_t copies = 1 + random.Next(2); copies > 0; --copies) {
        const size_t at = random.Next(static_cast<uint32_t>(sets.size() + 1));
        sets.insert(sets.begin() + static_cast<long>(at), SetOf({palette.begin(), palette.end()}));
      }
    }
    PalettePacking packing = PackColourSets(sets);
    ExpectSetsHeld(sets, packing);
    EXPECT_LE(packing.palettes.size(), k) << "scene " << scene << " universe " << universe;
  }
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

// The scene of 32 palettes of 15 colours that share none, each colour used
// (three tiles go round each palette in fives), the other tiles 3 to 9
// colours of one palette, in random order: 480 colours, so no fewer than 32
// palettes, and 32 hold it.
std::vector<ColourSet> TightAt32(uint32_t seed, size_t count) {
  Random random{seed};
  auto colour = [](uint32_t palette, uint32_t k) { return static_cast<uint16_t>((palette * 15 + k) * 7 % 4096); };
  std::vector<ColourSet> sets;
  for (uint32_t p = 0; p < 32; ++p) {
    for (uint32_t k = 0; k < 15; k += 5) sets.push_back(SetOf({colour(p, k), colour(p, k + 1), colour(p, k + 2), colour(p, k + 3), colour(p, k + 4)}));
  }
  while (sets.size() < count) {
    const uint32_t p = random.Next(32), size = 3 + random.Next(7);
    std::set<uint16_t> chosen;
    while (chosen.size() < size) chosen.insert(colour(p, random.Next(15)));
    sets.push_back(SetOf(chosen));
  }
  for (size_t i = sets.size() - 1; i > 0; --i) std::swap(sets[i], sets[random.Next(static_cast<uint32_t>(i + 1))]);
  return sets;
}

// Where the passes alone need more than 32, the search finds the 32.
TEST(PalettePacking, TheSearchFinds32WhereThePassesNeedMore) {
  const std::vector<ColourSet> sets = TightAt32(5, 200);
  ASSERT_GT(PackColourSets(sets).palettes.size(), 32u) << "the scene no longer shows the point";
  EXPECT_EQ(PaletteLowerBound(sets), 32u);
  PalettePacking packing = PackColourSetsWithin(sets, 32);
  ExpectSetsHeld(sets, packing);
  EXPECT_EQ(packing.palettes.size(), 32u);
  // Below the 480 colours' 32 nothing can be found: no search, refused as before.
  EXPECT_EQ(PackColourSetsWithin(sets, 31).palettes.size(), PackColourSets(sets).palettes.size());
}

// Hard scenes of several kinds: few colours from a few more (sets that
// don't nest), runs of neighbouring colours, parts of palettes that share
// colours.
std::vector<ColourSet> HardScene(uint32_t kind, uint32_t seed) {
  Random random{seed * 2246822519u + kind};
  std::vector<ColourSet> sets;
  const uint32_t universe = kind == 0 ? 16 + random.Next(7) : 30 + random.Next(40);
  std::vector<std::vector<uint16_t>> hidden(3 + random.Next(6));
  for (auto& palette : hidden) {
    std::set<uint16_t> chosen;
    while (chosen.size() < 15) chosen.insert(static_cast<uint16_t>(random.Next(universe) * 13));
    palette.assign(chosen.begin(), chosen.end());
  }
  for (int t = 0; t < 256; ++t) {
    std::set<uint16_t> chosen;
    if (kind == 0) {
      const uint32_t size = 2 + random.Next(4);
      while (chosen.size() < size) chosen.insert(static_cast<uint16_t>(random.Next(universe) * 13));
    } else if (kind == 1) {
      const uint32_t size = 4 + random.Next(7), first = random.Next(universe);
      for (uint32_t k = 0; k < size; ++k) chosen.insert(static_cast<uint16_t>((first + k) % universe * 13));
    } else {
      const auto& palette = hidden[random.Next(static_cast<uint32_t>(hidden.size()))];
      const uint32_t size = 2 + random.Next(7);
      while (chosen.size() < size) chosen.insert(palette[random.Next(15)]);
    }
    sets.push_back(SetOf(chosen));
  }
  return sets;
}

// The search never takes more palettes than the passes (nor than first fit
// decreasing, written here on its own), every set whole in its palette,
// within the limit or not; and it saves palettes on these scenes.
TEST(PalettePacking, TheSearchIsNeverWorseThanThePasses) {
  size_t passes_total = 0, search_total = 0;
  for (uint32_t kind = 0; kind < 3; ++kind) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      const std::vector<ColourSet> sets = HardScene(kind, seed);
      const size_t passes = PackColourSets(sets).palettes.size();
      // A limit of 2 is below what these scenes take: the whole budget.
      for (size_t limit : seed == 1 ? std::vector<size_t>{32, 2} : std::vector<size_t>{32}) {
        PalettePacking packing = PackColourSetsWithin(sets, limit);
        ExpectSetsHeld(sets, packing);
        EXPECT_LE(packing.palettes.size(), passes) << "kind " << kind << " seed " << seed << " limit " << limit;
        EXPECT_LE(packing.palettes.size(), FirstFitDecreasingPalettes(sets));
        EXPECT_GE(packing.palettes.size(), PaletteLowerBound(sets));
        if (limit == 32) passes_total += passes, search_total += packing.palettes.size();
      }
    }
  }
  EXPECT_LT(search_total, passes_total);
}

// Same sets, same packing, also where the search runs to its budget.
TEST(PalettePacking, TheSearchGivesTheSamePackingEveryRun) {
  for (const std::vector<ColourSet>& sets : {HardScene(0, 9), HardScene(2, 9), TightAt32(8, 160)}) {
    const PalettePacking a = PackColourSetsWithin(sets, 32), b = PackColourSetsWithin(sets, 32);
    EXPECT_EQ(a.palette_of_set, b.palette_of_set);
    ASSERT_EQ(a.palettes.size(), b.palettes.size());
    for (size_t p = 0; p < a.palettes.size(); ++p) {
      EXPECT_EQ(a.palettes[p].size, b.palettes[p].size);
      EXPECT_TRUE(std::equal(a.palettes[p].colours, a.palettes[p].colours + 15, b.palettes[p].colours));
    }
  }
}

// Scenes the passes already pack in as few as can be come back as the
// passes packed them; scenes that cannot fit are left as packed (and
// refused by the cutter); no sets, or sets of no colours, as before.
TEST(PalettePacking, TheSearchKeepsWhatCannotBeBettered) {
  auto same = [](const PalettePacking& a, const PalettePacking& b) {
    if (a.palette_of_set != b.palette_of_set || a.palettes.size() != b.palettes.size()) return false;
    for (size_t p = 0; p < a.palettes.size(); ++p) {
      if (!std::equal(a.palettes[p].colours, a.palettes[p].colours + 15, b.palettes[p].colours)) return false;
    }
    return true;
  };
  std::vector<ColourSet> own;  // three tiles of 15 colours of their own
  for (uint16_t t = 0; t < 3; ++t) {
    std::set<uint16_t> colours;
    for (uint16_t k = 0; k < 15; ++k) colours.insert(static_cast<uint16_t>(t * 15 + k));
    own.push_back(SetOf(colours));
  }
  EXPECT_EQ(PaletteLowerBound(own), 3u);
  EXPECT_TRUE(same(PackColourSetsWithin(own, 2), PackColourSets(own)));
  EXPECT_TRUE(same(PackColourSetsWithin(own, 32), PackColourSets(own)));
  // 31 colours one a tile: 3 palettes by the colours.
  std::vector<ColourSet> singles;
  for (uint16_t c = 0; c < 31; ++c) singles.push_back(SetOf({static_cast<uint16_t>(c * 100)}));
  EXPECT_EQ(PaletteLowerBound(singles), 3u);
  EXPECT_EQ(PackColourSetsWithin(singles, 1).palettes.size(), 3u);
  const std::vector<ColourSet> blank = {ColourSet{}, ColourSet{}};
  EXPECT_TRUE(same(PackColourSetsWithin(blank, 32), PackColourSets(blank)));
  EXPECT_TRUE(PackColourSetsWithin({}, 32).palettes.empty());
  EXPECT_EQ(PaletteLowerBound({}), 0u);
}

}  // namespace

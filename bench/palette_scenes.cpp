/*
 * Builds repeatable sets of tile colours from a seed. MakePaletteScene shuffles the board's
 * colours, keeps a small universe of them, and draws each tile's colours from it by the rule of
 * the scene's kind; SetOf turns each draw into a ColourSet. The two list functions call it with
 * seeds counted from 1. All randomness comes from one generator local to the call, so adding,
 * removing or reordering a draw changes everything drawn after it and makes earlier measurements
 * incomparable.
 */
#include "bench/palette_scenes.h"

#include <algorithm>
#include <set>

#include "common/xorshift_random.h"

namespace {

// A std::set runs in ascending order without repeats, so the colours come out sorted and distinct,
// as the std::includes test in bench/palette_optimum.cpp needs. An empty set gives size 0.
ColourSet SetOf(const std::set<uint16_t>& colours) {
  ColourSet set;
  for (uint16_t c : colours) set.colours[set.size++] = c;
  return set;
}

// `count` different board colours in a random order.
std::vector<uint16_t> ShuffledColours(XorShiftRandom& random, size_t count) {
  std::vector<uint16_t> colours(kBoardColours);
  for (size_t c = 0; c < kBoardColours; ++c) colours[c] = static_cast<uint16_t>(c);
  // Swaps each place, from the last down to 1, with a random one at or below it. The whole list is
  // shuffled whatever the count, so the draws used up don't depend on it. The count must not
  // exceed kBoardColours, or resize would append zeros.
  for (size_t i = kBoardColours - 1; i > 0; --i) std::swap(colours[i], colours[random.Next(static_cast<uint32_t>(i + 1))]);
  colours.resize(count);
  return colours;
}

}  // namespace

const char* PaletteSceneKindName(PaletteSceneKind kind) {
  switch (kind) {
    case PaletteSceneKind::kSmallSets: return "small sets";
    case PaletteSceneKind::kRuns: return "runs";
    case PaletteSceneKind::kMixedSizes: return "mixed sizes";
    case PaletteSceneKind::kOverlapping: return "overlapping palettes";
    case PaletteSceneKind::kTight32: return "tight at 32";
    case PaletteSceneKind::kDrawn: return "drawn";
  }
  // Reached only for a value outside the enum.
  return "";
}

PaletteScene MakePaletteScene(PaletteSceneKind kind, uint32_t seed) {
  // Unsigned arithmetic wraps at 32 bits: seed 1 gives 2654448106. The kind plays no part, so
  // scenes of different kinds with one seed start from the same state.
  XorShiftRandom random{seed * 2654435761u + 12345u};
  PaletteScene scene{kind, std::string(PaletteSceneKindName(kind)) + " " + std::to_string(seed), {}};
  std::vector<ColourSet>& sets = scene.sets;
  switch (kind) {
    case PaletteSceneKind::kSmallSets: {
      // At least 16 colours, one more than a palette holds.
      const uint32_t universe = 16 + random.Next(4);
      const std::vector<uint16_t> colours = ShuffledColours(random, universe);
      for (int t = 0; t < 256; ++t) {
        std::set<uint16_t> chosen;
        // The set ignores repeats, so the loop draws until it has this many different colours; it
        // ends because 5 at most are wanted of 16 or more.
        const uint32_t size = 2 + random.Next(4);
        while (chosen.size() < size) chosen.insert(colours[random.Next(universe)]);
        sets.push_back(SetOf(chosen));
      }
      break;
    }
    case PaletteSceneKind::kRuns: {
      const uint32_t universe = 30 + random.Next(51);
      const std::vector<uint16_t> colours = ShuffledColours(random, universe);
      for (int t = 0; t < 256; ++t) {
        std::set<uint16_t> chosen;
        const uint32_t size = 4 + random.Next(7), first = random.Next(universe);
        // The run wraps round the ring: with 30 colours, a run of 4 from 28 takes 28, 29, 0 and 1.
        // At most 10 of at least 30 are taken, so none repeats.
        for (uint32_t k = 0; k < size; ++k) chosen.insert(colours[(first + k) % universe]);
        sets.push_back(SetOf(chosen));
      }
      break;
    }
    case PaletteSceneKind::kMixedSizes: {
      // Palettes along a ring of colours, each sharing 10 with the next.
      const uint32_t palettes = 4 + random.Next(6), universe = 5 * palettes;
      const std::vector<uint16_t> colours = ShuffledColours(random, universe);
      for (int t = 0; t < 256; ++t) {
        // Palette j covers 15 places from 5j round the ring: of 20 colours, the one from 15 takes
        // 15 to 19 and 0 to 9. The smaller of two draws makes size 1 come up 19 times in 100 and
        // size 10 once. The compiler may make those two draws in either order; the minimum is the
        // same.
        std::set<uint16_t> chosen;
        // Mostly few colours: the smaller of two sizes.
        const uint32_t size = 1 + std::min(random.Next(10), random.Next(10)), first = 5 * random.Next(palettes);
        while (chosen.size() < size) chosen.insert(colours[(first + random.Next(15)) % universe]);
        sets.push_back(SetOf(chosen));
      }
      break;
    }
    case PaletteSceneKind::kOverlapping: {
      const uint32_t palettes = 3 + random.Next(6);
      // At least 15 colours, or the filling of a palette below would never end. At most 14 + 10 a
      // palette, which is under 15 a palette from 3 palettes up (44 against 45), so some colour is
      // always shared.
      const uint32_t universe = 15 + random.Next(palettes * 10);
      const std::vector<uint16_t> colours = ShuffledColours(random, universe);
      std::vector<std::vector<uint16_t>> hidden(palettes);
      for (auto& palette : hidden) {
        std::set<uint16_t> chosen;
        while (chosen.size() < 15) chosen.insert(colours[random.Next(universe)]);
        palette.assign(chosen.begin(), chosen.end());
      }
      for (int t = 0; t < 256; ++t) {
        const auto& palette = hidden[random.Next(palettes)];
        std::set<uint16_t> chosen;
        const uint32_t size = 2 + random.Next(7);
        while (chosen.size() < size) chosen.insert(palette[random.Next(15)]);
        sets.push_back(SetOf(chosen));
      }
      break;
    }
    case PaletteSceneKind::kTight32: {
      // Palette p owns places 15p to 15p + 14, so no two share a colour.
      const std::vector<uint16_t> colours = ShuffledColours(random, 32 * 15);
      // Each palette's colours are all used: its first tiles go round them.
      for (uint32_t p = 0; p < 32; ++p) {
        // Three tiles of five colours for each palette, 96 in all; the other 416 are drawn at
        // random below.
        for (uint32_t k = 0; k < 15; k += 5) {
          std::set<uint16_t> chosen;
          for (uint32_t j = 0; j < 5; ++j) chosen.insert(colours[p * 15 + k + j]);
          sets.push_back(SetOf(chosen));
        }
      }
      while (sets.size() < 512) {
        const uint32_t p = random.Next(32);
        std::set<uint16_t> chosen;
        const uint32_t size = 3 + random.Next(7);
        while (chosen.size() < size) chosen.insert(colours[p * 15 + random.Next(15)]);
        sets.push_back(SetOf(chosen));
      }
      // Mixes the tiles, since the first 96 would otherwise stand in palette order and hand the
      // packing its grouping.
      for (size_t i = sets.size() - 1; i > 0; --i) std::swap(sets[i], sets[random.Next(static_cast<uint32_t>(i + 1))]);
      break;
    }
    case PaletteSceneKind::kDrawn: {
      const uint32_t palettes = 4 + random.Next(29);
      // At least 17 colours give 136 different palettes of 15, enough for the 32 that may be
      // wanted. With 16 colours there would be only 16, and the search for distinct ones could run
      // for ever.
      const uint32_t universe = 17 + random.Next(palettes * 15);
      const std::vector<uint16_t> colours = ShuffledColours(random, universe);
      std::vector<std::vector<uint16_t>> drawn;
      while (drawn.size() < palettes) {
        std::set<uint16_t> chosen;
        while (chosen.size() < 15) chosen.insert(colours[random.Next(universe)]);
        std::vector<uint16_t> palette(chosen.begin(), chosen.end());
        // Both lists are in ascending order, so equal palettes compare equal; a repeat is thrown
        // away and drawn again.
        if (std::find(drawn.begin(), drawn.end(), palette) == drawn.end()) drawn.push_back(palette);
      }
      // Two different sets of 15 can't share a palette, so these whole ones make the fewest
      // possible exactly the number drawn.
      for (const auto& palette : drawn) sets.push_back(SetOf({palette.begin(), palette.end()}));
      while (sets.size() < 1024) {
        const auto& palette = drawn[random.Next(palettes)];
        std::set<uint16_t> chosen;
        // From 0 to 15, so some tiles have no colours at all and the packing meets empty sets too.
        const uint32_t size = random.Next(16);
        while (chosen.size() < size) chosen.insert(palette[random.Next(15)]);
        sets.push_back(SetOf(chosen));
      }
      for (size_t i = sets.size() - 1; i > 0; --i) std::swap(sets[i], sets[random.Next(static_cast<uint32_t>(i + 1))]);
      break;
    }
  }
  return scene;
}

// The order matters to whoever picks scenes by index, as bench/palette_optimum.cpp does: small
// sets are 0 to 15, runs 16 to 31, mixed sizes 32 to 47, overlapping 48 to 55, tight 56 to 63.
std::vector<PaletteScene> HardPaletteScenes() {
  std::vector<PaletteScene> scenes;
  for (uint32_t seed = 1; seed <= 16; ++seed) scenes.push_back(MakePaletteScene(PaletteSceneKind::kSmallSets, seed));
  for (uint32_t seed = 1; seed <= 16; ++seed) scenes.push_back(MakePaletteScene(PaletteSceneKind::kRuns, seed));
  for (uint32_t seed = 1; seed <= 16; ++seed) scenes.push_back(MakePaletteScene(PaletteSceneKind::kMixedSizes, seed));
  for (uint32_t seed = 1; seed <= 8; ++seed) scenes.push_back(MakePaletteScene(PaletteSceneKind::kOverlapping, seed));
  for (uint32_t seed = 1; seed <= 8; ++seed) scenes.push_back(MakePaletteScene(PaletteSceneKind::kTight32, seed));
  return scenes;
}

// A larger count only adds scenes at the end; the earlier ones stay the same.
std::vector<PaletteScene> DrawnPaletteScenes(size_t count) {
  std::vector<PaletteScene> scenes;
  for (uint32_t seed = 1; seed <= count; ++seed) scenes.push_back(MakePaletteScene(PaletteSceneKind::kDrawn, seed));
  return scenes;
}

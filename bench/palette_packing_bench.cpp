// Packing many distinct colour sets into palettes: scenes of 16384 tiles
// drawn from 32 palettes of 15 colours, each tile using a few to all of its
// palette's colours (thousands of distinct sets), and the same number of
// sets that need far more than 32 palettes (noise), which a run must still
// count to report.
#include <benchmark/benchmark.h>

#include <set>

#include "palettes/palette_packing.h"
#include "bench/palette_scenes.h"
#include "common/xorshift_random.h"

namespace {

std::vector<ColourSet> DrawnSets(size_t count, bool noise) {
  uint32_t state = 12345;
  auto next = [&state](uint32_t bound) { return NextXorShift(state) % bound; };
  std::vector<ColourSet> sets;
  for (size_t n = 0; n < count; ++n) {
    const uint32_t palette = next(32);
    std::set<uint16_t> colours;
    const uint32_t size = 1 + next(15);
    while (colours.size() < size) {
      colours.insert(static_cast<uint16_t>(noise ? next(4096) : (palette * 97 + next(15) * 13) % 4096));
    }
    ColourSet set;
    for (uint16_t c : colours) set.colours[set.size++] = c;
    sets.push_back(set);
  }
  return sets;
}

// range(0) sets; range(1) 1 for noise.
void BM_PackColourSets(benchmark::State& state) {
  const std::vector<ColourSet> sets = DrawnSets(static_cast<size_t>(state.range(0)), state.range(1) != 0);
  size_t palettes = 0;
  for (auto _ : state) palettes = PackColourSets(sets).palettes.size();
  state.counters["palettes"] = static_cast<double>(palettes);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PackColourSets)->ArgsProduct({{1000, 16384}, {0, 1}})->Unit(benchmark::kMillisecond);

// The same through the search at SceneCut's limit of 32: the drawn scenes
// reach the lower bound at once, the noise is past it.
void BM_PackColourSetsWithin(benchmark::State& state) {
  const std::vector<ColourSet> sets = DrawnSets(static_cast<size_t>(state.range(0)), state.range(1) != 0);
  size_t palettes = 0;
  for (auto _ : state) palettes = PackColourSetsWithin(sets, 32).palettes.size();
  state.counters["palettes"] = static_cast<double>(palettes);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PackColourSetsWithin)->ArgsProduct({{1000, 16384}, {0, 1}})->Unit(benchmark::kMillisecond);

// The hard scenes of one kind (range(0), a PaletteSceneKind) and the drawn
// ones, each packed within 32 palettes (as SceneCut does) and, with
// range(1) 1, within its lower bound (the whole budget where that is not
// reached, as for a scene refused after the search); the time is for all the
// scenes of the kind, the palettes their total.
void BM_PackSceneKind(benchmark::State& state) {
  const auto kind = static_cast<PaletteSceneKind>(state.range(0));
  std::vector<PaletteScene> scenes;
  for (PaletteScene& scene : kind == PaletteSceneKind::kDrawn ? DrawnPaletteScenes(16) : HardPaletteScenes()) {
    if (scene.kind == kind) scenes.push_back(std::move(scene));
  }
  size_t palettes = 0;
  for (auto _ : state) {
    palettes = 0;
    for (const PaletteScene& scene : scenes) {
      const size_t limit = state.range(1) != 0 ? PaletteLowerBound(scene.sets) : 32;
      palettes += PackColourSetsWithin(scene.sets, limit).palettes.size();
    }
  }
  state.SetLabel(std::string(PaletteSceneKindName(kind)) + ", " + std::to_string(scenes.size()) + " scenes");
  state.counters["palettes"] = static_cast<double>(palettes);
}
BENCHMARK(BM_PackSceneKind)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0}})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

// Packing many distinct colour sets into palettes: scenes of 16384 tiles
// drawn from 32 palettes of 15 colours, each tile using a few to all of its
// palette's colours (thousands of distinct sets), and the same number of
// sets that need far more than 32 palettes (noise), which a run must still
// count to report.
#include <benchmark/benchmark.h>

#include <set>

#include "palette_packing.h"

namespace {

std::vector<ColourSet> DrawnSets(size_t count, bool noise) {
  uint32_t state = 12345;
  auto next = [&state](uint32_t bound) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state % bound;
  };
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

}  // namespace

BENCHMARK_MAIN();

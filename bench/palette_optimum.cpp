// Measures the palette packing against the optimum on the hard scenes and
// the drawn ones: for each scene, palettes by first fit decreasing, by
// PackColourSets, by PackColourSetsWithin at a limit of 32 (and its time),
// the lower bound, and the fewest found by the full search (as for a limit
// of 0) and then the exact search with a large budget, proven or not. A measuring tool only; nothing builds on it.
//   palette_optimum [EXACT_WORK] [FIRST LAST]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "palette_packing.h"
#include "palette_scenes.h"

int main(int argc, char** argv) {
  const uint64_t exact_work = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 40'000'000'000ull;
  std::vector<PaletteScene> scenes = HardPaletteScenes();
  for (PaletteScene& scene : DrawnPaletteScenes(16)) scenes.push_back(std::move(scene));
  size_t first = 0, last = scenes.size();
  if (argc > 3) first = std::strtoul(argv[2], nullptr, 10), last = std::min(last, std::strtoul(argv[3], nullptr, 10));
  std::printf("| scene | sets | first fit decreasing | PackColourSets | PackColourSetsWithin 32 | its time (ms) | lower bound | exact search | proven |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  for (size_t i = first; i < last; ++i) {
    const PaletteScene& scene = scenes[i];
    const size_t ffd = PackFirstFitDecreasing(scene.sets).palettes.size();
    const size_t old = PackColourSets(scene.sets).palettes.size();
    const auto start = std::chrono::steady_clock::now();
    PalettePacking packing = PackColourSetsWithin(scene.sets, 32);
    const size_t within = packing.palettes.size();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const size_t lowest = PaletteLowerBound(scene.sets);
    // From the packing found, with the full search first where it can still save one.
    if (packing.palettes.size() > lowest) packing = PackColourSetsWithin(scene.sets, 0);
    const bool proven = exact_work == 0 ? false : ProveFewestPalettes(scene.sets, exact_work, packing);
    std::printf("| %s | %zu | %zu | %zu | %zu | %.0f | %zu | %zu | %s |\n", scene.name.c_str(), scene.sets.size(), ffd,
                old, within, ms, lowest, exact_work == 0 ? 0 : packing.palettes.size(), proven ? "yes" : "no");
    std::fflush(stdout);
  }
  return 0;
}

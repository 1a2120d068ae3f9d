// Measures the palette packing against the optimum on the hard scenes and
// the drawn ones: for each scene, palettes by first fit decreasing, by
// PackColourSets, by PackColourSetsWithin at a limit of 32 (and its time),
// the lower bound, and the fewest the exact search finds from there with a
// large budget, proven or not. A measuring tool only; nothing builds on it.
// With --cnf FOLDER it also writes, for each scene not proven, the question
// "do k palettes hold it?" as a DIMACS CNF file for a SAT solver
// (FOLDER/N_k.cnf, for each k from the lower bound to one below the fewest
// found), which bench/palette_optimum.sh puts to minisat.
//   palette_optimum [--cnf FOLDER] [EXACT_WORK] [FIRST LAST]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "palettes/palette_packing.h"
#include "bench/palette_scenes.h"

namespace {

// The distinct sets that no other holds, largest first, written here on
// their own (not the packing's code).
std::vector<std::vector<uint16_t>> Items(const std::vector<ColourSet>& sets) {
  std::set<std::vector<uint16_t>> distinct;
  for (const ColourSet& set : sets) {
    if (set.size != 0) distinct.insert(std::vector<uint16_t>(set.colours, set.colours + set.size));
  }
  std::vector<std::vector<uint16_t>> all(distinct.begin(), distinct.end()), items;
  std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  for (const auto& set : all) {
    bool held = false;
    for (const auto& item : items) {
      held = held || std::includes(item.begin(), item.end(), set.begin(), set.end());
    }
    if (!held) items.push_back(set);
  }
  return items;
}

// x(i, p): item i in palette p; y(c, p): colour c in palette p; each item in
// some palette, its colours in that palette, at most 15 colours a palette
// (a sequential counter), and item i in one of palettes 0 to i (palettes
// numbered by their first item).
void WriteCnf(const std::string& path, const std::vector<std::vector<uint16_t>>& items, size_t k) {
  std::vector<uint16_t> colours;
  for (const auto& item : items) colours.insert(colours.end(), item.begin(), item.end());
  std::sort(colours.begin(), colours.end());
  colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
  const size_t n = items.size(), u = colours.size(), bound = 15;
  auto x = [k](size_t i, size_t p) { return static_cast<long>(1 + i * k + p); };
  auto y = [n, k](size_t c, size_t p) { return static_cast<long>(1 + n * k + c * k + p); };
  long next = static_cast<long>(1 + n * k + u * k);
  std::vector<std::vector<long>> clauses;
  for (size_t i = 0; i < n; ++i) {
    std::vector<long> some;
    for (size_t p = 0; p < k && p <= i; ++p) some.push_back(x(i, p));
    clauses.push_back(some);
    for (size_t p = i + 1; p < k; ++p) clauses.push_back({-x(i, p)});
    for (uint16_t colour : items[i]) {
      const size_t c = static_cast<size_t>(std::lower_bound(colours.begin(), colours.end(), colour) - colours.begin());
      for (size_t p = 0; p < k; ++p) clauses.push_back({-x(i, p), y(c, p)});
    }
  }
  if (u > bound) {
    for (size_t p = 0; p < k; ++p) {
      // s[j][l]: at least l + 1 of y(0..j, p).
      std::vector<std::vector<long>> s(u, std::vector<long>(bound));
      for (auto& row : s)
        for (long& v : row) v = next++;
      for (size_t j = 0; j < u; ++j) {
        clauses.push_back({-y(j, p), s[j][0]});
        if (j > 0) {
          for (size_t l = 0; l < bound; ++l) clauses.push_back({-s[j - 1][l], s[j][l]});
          for (size_t l = 1; l < bound; ++l) clauses.push_back({-y(j, p), -s[j - 1][l - 1], s[j][l]});
          clauses.push_back({-y(j, p), -s[j - 1][bound - 1]});
        }
      }
    }
  }
  FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fprintf(file, "p cnf %ld %zu\n", next - 1, clauses.size());
  for (const auto& clause : clauses) {
    for (long literal : clause) std::fprintf(file, "%ld ", literal);
    std::fprintf(file, "0\n");
  }
  if (std::fclose(file) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string cnf_folder;
  if (argc > 2 && std::string(argv[1]) == "--cnf") {
    cnf_folder = argv[2];
    argc -= 2, argv += 2;
  }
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
    // From the packing found.
    const bool proven = exact_work == 0 ? false : ProveFewestPalettes(scene.sets, exact_work, packing);
    std::printf("| %s | %zu | %zu | %zu | %zu | %.0f | %zu | %zu | %s |\n", scene.name.c_str(), scene.sets.size(), ffd,
                old, within, ms, lowest, exact_work == 0 ? 0 : packing.palettes.size(), proven ? "yes" : "no");
    std::fflush(stdout);
    if (!cnf_folder.empty() && !proven) {
      const auto items = Items(scene.sets);
      for (size_t k = lowest; k < packing.palettes.size(); ++k) {
        WriteCnf(cnf_folder + "/" + std::to_string(i) + "_" + std::to_string(k) + ".cnf", items, k);
      }
    }
  }
  return 0;
}

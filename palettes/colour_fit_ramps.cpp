// Palettes for a picture's flat tiles: each tile's pixels' nearest board
// colours, when they are few, packed as colour sets (palette_packing), so
// that a gradient's tiles share overlapping stretches of its ramp and a tile
// on a band's edge finds both of its colours in its own palette.

#include <algorithm>
#include <cmath>

#include "palettes/colour_fit_parts.h"

std::vector<uint16_t> BoardColoursByLightness(const std::vector<LabColour>& grid) {
  std::vector<uint16_t> order(kBoardColours);
  for (uint32_t c = 0; c < kBoardColours; ++c) order[c] = static_cast<uint16_t>(c);
  std::stable_sort(order.begin(), order.end(), [&grid](uint16_t x, uint16_t y) { return grid[x].l < grid[y].l; });
  return order;
}

uint16_t NearestBoardColourWithHue(const LabColour& x, const FitHue& hue, const std::vector<LabColour>& grid,
                                   const std::vector<FitHue>& grid_hue, const std::vector<uint16_t>& by_lightness) {
  const auto start = std::lower_bound(by_lightness.begin(), by_lightness.end(), x.l,
                                      [&grid](uint16_t c, int32_t l) { return grid[c].l < l; });
  double best = 1e300;
  uint16_t nearest = 0;
  auto consider = [&](uint16_t c) {
    const double distance = std::sqrt(static_cast<double>(LabDistance2(x, grid[c])));
    if (distance > best) return;
    const double cost = distance + static_cast<double>(HueCost(hue, grid_hue[c].u, grid_hue[c].v));
    if (cost < best || (cost == best && c < nearest)) {
      best = cost;
      nearest = c;
    }
  };
  // Upwards and downwards from x's lightness, each while it can still gain.
  for (auto up = start; up != by_lightness.end() && static_cast<double>(grid[*up].l - x.l) <= best; ++up) consider(*up);
  for (auto down = start; down != by_lightness.begin() && static_cast<double>(x.l - grid[*(down - 1)].l) <= best;
       --down) {
    consider(*(down - 1));
  }
  return nearest;
}

void GatherFlatTiles(const FitTiles& tiles, const std::vector<FitHue>& colour_hue, const std::vector<LabColour>& grid,
                     const std::vector<FitHue>& grid_hue, const std::vector<uint16_t>& by_lightness,
                     size_t most_colours, size_t keep, FlatTiles& flat, FlatTiles& others) {
  flat = FlatTiles{};
  others = FlatTiles{};
  // The last nearest found for a few colours, by a hash of the colour: flat
  // tiles repeat their colours, and a small table keeps the memory bounded.
  struct Remembered {
    uint64_t key = UINT64_MAX;
    uint16_t nearest = 0;
  };
  constexpr size_t kRemembered = 4096;
  std::vector<Remembered> nearest_of(kRemembered);
  ColourSetIndex index, other_index;
  std::vector<std::pair<uint32_t, uint16_t>> counted;  // pixels, colour
  const size_t tile_count = tiles.first_colour.size() - 1;
  auto add = [](FlatTiles& to, ColourSetIndex& in, uint32_t t, uint16_t* colours, size_t count, uint64_t pixels) {
    const uint32_t s = FindOrAddColourSet(in, to.sets, colours, count);
    if (s == to.pixels_of_set.size()) to.pixels_of_set.push_back(0);
    to.pixels_of_set[s] += pixels;
    to.pixels += pixels;
    to.tiles.push_back(t);
    to.set_of_tile.push_back(s);
  };
  for (uint32_t t = 0; t < tile_count; ++t) {
    const uint32_t begin = tiles.first_colour[t], end = tiles.first_colour[t + 1];
    if (begin == end) continue;
    counted.clear();
    uint64_t pixels = 0;
    for (uint32_t e = begin; e < end && (keep > 0 || counted.size() <= most_colours); ++e) {
      const FitTileColour& x = tiles.colours[e];
      const uint64_t key = static_cast<uint64_t>(static_cast<uint16_t>(x.l)) << 32 |
                           static_cast<uint64_t>(static_cast<uint16_t>(x.a)) << 16 | static_cast<uint16_t>(x.b);
      Remembered& slot = nearest_of[(key * 0x9E3779B97F4A7C15u) >> 52];
      if (slot.key != key) slot = Remembered{key, NearestBoardColourWithHue(LabColour{x.l, x.a, x.b}, colour_hue[e], grid, grid_hue, by_lightness)};
      auto found = std::find_if(counted.begin(), counted.end(), [&](const auto& c) { return c.second == slot.nearest; });
      if (found == counted.end()) {
        counted.emplace_back(x.count, slot.nearest);
      } else {
        found->first += x.count;
      }
      pixels += x.count;
    }
    uint16_t colours[kPaletteColours];
    if (counted.size() <= most_colours) {
      for (size_t k = 0; k < counted.size(); ++k) colours[k] = counted[k].second;
      add(flat, index, t, colours, counted.size(), pixels);
    } else if (keep > 0) {
      // The colours of the most pixels, ties by colour.
      std::sort(counted.begin(), counted.end(), [](const auto& x, const auto& y) {
        return x.first != y.first ? x.first > y.first : x.second < y.second;
      });
      const size_t count = std::min(keep, counted.size());
      for (size_t k = 0; k < count; ++k) colours[k] = counted[k].second;
      add(others, other_index, t, colours, count, pixels);
    }
  }
}

void PackFlatTiles(const FlatTiles& flat, uint32_t palette_budget, FlatTilePacking& packing) {
  packing = FlatTilePacking{};
  const std::vector<ColourSet>& sets = flat.sets;
  if (sets.empty() || palette_budget == 0) return;
  const std::vector<uint64_t>& pixels_of_set = flat.pixels_of_set;
  // The sets of the most pixels first; as many of them as pack into the
  // budget (the largest such count, found by halving).
  std::vector<uint32_t> by_pixels(sets.size());
  for (uint32_t s = 0; s < sets.size(); ++s) by_pixels[s] = s;
  std::stable_sort(by_pixels.begin(), by_pixels.end(),
                   [&](uint32_t x, uint32_t y) { return pixels_of_set[x] > pixels_of_set[y]; });
  auto pack_first = [&](size_t n) {
    std::vector<ColourSet> first(n);
    for (size_t i = 0; i < n; ++i) first[i] = sets[by_pixels[i]];
    return PackColourSets(first);
  };
  size_t low = 0, high = sets.size() + 1;  // pack_first(low) fits; pack_first(high) doesn't
  PalettePacking kept;
  if (pack_first(sets.size()).palettes.size() <= palette_budget) {
    low = sets.size();
  } else {
    while (high - low > 1) {
      const size_t middle = low + (high - low) / 2;
      (pack_first(middle).palettes.size() <= palette_budget ? low : high) = middle;
    }
  }
  if (low == 0) return;
  kept = pack_first(low);
  std::vector<uint32_t> palette_of_set(sets.size(), UINT32_MAX);
  for (size_t i = 0; i < low; ++i) palette_of_set[by_pixels[i]] = kept.palette_of_set[i];
  packing.palettes = kept.palettes;
  for (size_t f = 0; f < flat.tiles.size(); ++f) {
    const uint32_t p = palette_of_set[flat.set_of_tile[f]];
    if (p == UINT32_MAX) continue;
    packing.flat_tiles.push_back(flat.tiles[f]);
    packing.palette_of_flat.push_back(p);
  }
}

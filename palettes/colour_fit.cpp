// The colour fit's choice of palettes: each tile's colours gathered, palettes
// started by halving and refined with the tiles' choice of palette in turn.

#include "palettes/colour_fit.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "palettes/colour_fit_parts.h"

namespace {

// Members of equal OKLab are one.
uint64_t LabKey(const FitEntry& e) {
  return static_cast<uint64_t>(static_cast<uint16_t>(e.l)) << 32 | static_cast<uint64_t>(static_cast<uint16_t>(e.a)) << 16 |
         static_cast<uint16_t>(e.b);
}

struct FitWork {
  const FitTiles* tiles = nullptr;  // each tile's colours
  std::vector<uint32_t> opaque;    // the tiles with a visible pixel
  std::vector<LabColour> grid;     // each board colour's
  std::vector<FitHue> grid_hue;    // each board colour's hue direction
  std::vector<uint16_t> by_lightness;  // the board colours by lightness
  std::vector<FitHue> colour_hue;  // each tile colour's hue term
  std::vector<LanePalette> palettes;
  std::vector<uint32_t> palette_of_tile;
  std::vector<double> tile_cost;  // each tile's error in its palette
  // Scratch for fitting one palette.
  std::vector<FitEntry> members;
  std::vector<uint32_t> order;
  std::vector<double> best, second;  // each member's cost in its nearest two colours
  std::vector<uint8_t> best_pen;
  std::vector<uint32_t> near;
  std::vector<FitHue> near_hue;  // the hue terms of the near members that have one
};

// x's squared distance to each of the palette's lanes.
inline void LaneDistances2(const LanePalette& palette, const FitTileColour& x, float* d) {
  const float l = x.l, a = x.a, b = x.b;
  for (size_t k = 0; k < kLanes; ++k) {
    const float dl = l - palette.lf[k];
    const float da = a - palette.af[k];
    const float db = b - palette.bf[k];
    d[k] = dl * dl + da * da + db * db;
  }
}

// The least of the lanes: halving, lane by lane, so that it vectorises.
inline float LeastLane(float* d) {
  for (size_t half = kLanes / 2; half > 0; half /= 2) {
    for (size_t k = 0; k < half; ++k) d[k] = d[k + half] < d[k] ? d[k + half] : d[k];
  }
  return d[0];
}

// The least distance plus hue term from x to the palette's colours.
inline float NearestCostWithHue(const LanePalette& palette, const FitTileColour& x, const FitHue& hue) {
  float d[kLanes];
  LaneDistances2(palette, x, d);
  for (size_t k = 0; k < kLanes; ++k) {
    const float du = hue.u - palette.uf[k];
    const float dv = hue.v - palette.vf[k];
    d[k] = std::sqrt(d[k]) + hue.weight * std::sqrt(du * du + dv * dv);
  }
  return LeastLane(d);
}

inline float NearestDistance2(const LanePalette& palette, const FitTileColour& x) {
  float d[kLanes];
  LaneDistances2(palette, x, d);
  return LeastLane(d);
}

// Distance d of pen k kept if it is the best or the second best so far.
template <typename Distance>
inline void KeepBestTwo(Distance d, uint32_t k, Distance& best, Distance& second, uint8_t& pen) {
  if (d < best) {
    second = best;
    best = d;
    pen = static_cast<uint8_t>(k);
  } else if (d < second) {
    second = d;
  }
}

// Errors add up plain distances, not squares. ImproveOnGrid depends on this, as the triangle
// inequality doesn't hold for squared distances.
double Root(int32_t distance2) { return std::sqrt(static_cast<double>(distance2)); }
double Root(float distance2) { return std::sqrt(static_cast<double>(distance2)); }

}  // namespace

// Outside the namespace, for the fit's other files (colour_fit_parts.h).
double FitTileCost(const FitTiles& tiles, const std::vector<FitHue>& colour_hue, uint32_t tile, const LanePalette& palette,
                   double limit) {
  double cost = 0;
  const std::vector<FitTileColour>& colours = tiles.colours;
  const uint32_t end = tiles.first_colour[tile + 1];
  for (uint32_t e = tiles.first_colour[tile]; e < end && cost <= limit; ++e) {
    const FitHue& hue = colour_hue[e];
    cost += colours[e].count * (hue.weight == 0 ? Root(NearestDistance2(palette, colours[e]))
                                                : static_cast<double>(NearestCostWithHue(palette, colours[e], hue)));
  }
  return cost;
}

namespace {

double TileCost(const FitWork& work, uint32_t tile, const LanePalette& palette, double limit = 1e300) {
  return FitTileCost(*work.tiles, work.colour_hue, tile, palette, limit);
}

// The distinct colours of the tiles together, in ascending 0xRRGGBB.
void GatherMembers(FitWork& work, const std::vector<uint32_t>& tiles) {
  std::vector<FitEntry>& members = work.members;
  members.clear();
  const std::vector<FitTileColour>& colours = work.tiles->colours;
  const std::vector<uint32_t>& first = work.tiles->first_colour;
  size_t count = 0;
  for (uint32_t t : tiles) count += first[t + 1] - first[t];
  members.reserve(count);
  for (uint32_t t : tiles) {
    for (uint32_t e = first[t]; e < first[t + 1]; ++e) {
      FitEntry entry;
      entry.l = colours[e].l;
      entry.a = colours[e].a;
      entry.b = colours[e].b;
      entry.count = colours[e].count;
      members.push_back(entry);
    }
  }
  std::sort(members.begin(), members.end(), [](const FitEntry& x, const FitEntry& y) { return LabKey(x) < LabKey(y); });
  size_t kept = 0;
  for (size_t i = 0; i < members.size(); ++i) {
    if (kept > 0 && LabKey(members[kept - 1]) == LabKey(members[i])) {
      members[kept - 1].count += members[i].count;
    } else {
      members[kept++] = members[i];
    }
  }
  members.resize(kept);
}

bool MemberHasHueTerm(const FitWork& work, size_t i) {
  const FitEntry& e = work.members[i];
  return HasHueTerm(e.l, e.a, e.b);
}

// The member's distance plus hue term to a board colour.
double MemberCost(const FitWork& work, size_t i, const FitHue& hue, uint16_t colour) {
  const double distance = Root(LabDistance2(LabOf(work.members[i]), work.grid[colour]));
  const FitHue& to = work.grid_hue[colour];
  return distance + static_cast<double>(HueCost(hue, to.u, to.v));
}

// Moves each centre to the mean of the members nearest it, a few times.
void MoveCentres(const std::vector<FitEntry>& members, LabColour* centres, size_t count, int rounds) {
  for (int round = 0; round < rounds; ++round) {
    int64_t sum[kPaletteColours][3] = {};
    int64_t weight[kPaletteColours] = {};
    float cl[kPaletteColours], ca[kPaletteColours], cb[kPaletteColours];
    for (size_t k = 0; k < count; ++k) {
      cl[k] = static_cast<float>(centres[k].l);
      ca[k] = static_cast<float>(centres[k].a);
      cb[k] = static_cast<float>(centres[k].b);
    }
    for (const FitEntry& e : members) {
      const float l = e.l, a = e.a, b = e.b;
      float d[kPaletteColours];
      for (size_t k = 0; k < count; ++k) d[k] = (l - cl[k]) * (l - cl[k]) + (a - ca[k]) * (a - ca[k]) + (b - cb[k]) * (b - cb[k]);
      size_t nearest = 0;
      for (size_t k = 1; k < count; ++k) {
        if (d[k] < d[nearest]) nearest = k;
      }
      sum[nearest][0] += int64_t{e.count} * e.l;
      sum[nearest][1] += int64_t{e.count} * e.a;
      sum[nearest][2] += int64_t{e.count} * e.b;
      weight[nearest] += e.count;
    }
    for (size_t k = 0; k < count; ++k) {
      const int64_t w = weight[k];
      if (w == 0) continue;
      auto divide = [w](int64_t s) {
        return static_cast<int32_t>(s >= 0 ? (s + w / 2) / w : -((-s + w / 2) / w));
      };
      centres[k] = LabColour{divide(sum[k][0]), divide(sum[k][1]), divide(sum[k][2])};
    }
  }
}

// A cost above any: the root of the largest distance squared.
const double kNoCost = std::sqrt(static_cast<double>(INT32_MAX));

// For each member, the nearest and second nearest of the palette's colours.
double RankColours(FitWork& work, const LanePalette& palette) {
  const size_t count = work.members.size();
  work.best.resize(count);
  work.second.resize(count);
  work.best_pen.resize(count);
  double cost = 0;
  for (size_t i = 0; i < count; ++i) {
    if (!MemberHasHueTerm(work, i)) {
      const LabColour x = LabOf(work.members[i]);
      int32_t best = INT32_MAX, second = INT32_MAX;
      uint8_t pen = 0;
      for (uint32_t k = 0; k < palette.size; ++k) {
        KeepBestTwo(LabDistance2(x, work.grid[palette.colours[k]]), k, best, second, pen);
      }
      work.best[i] = Root(best);
      work.second[i] = Root(second);
      work.best_pen[i] = pen;
      cost += work.members[i].count * work.best[i];
      continue;
    }
    double best = kNoCost, second = kNoCost;
    uint8_t pen = 0;
    const FitHue hue = FitHueOf(work.members[i].l, work.members[i].a, work.members[i].b);
    for (uint32_t k = 0; k < palette.size; ++k) {
      KeepBestTwo(MemberCost(work, i, hue, palette.colours[k]), k, best, second, pen);
    }
    work.best[i] = best;
    work.second[i] = second;
    work.best_pen[i] = pen;
    cost += work.members[i].count * best;
  }
  return cost;
}

bool InPalette(const LanePalette& palette, uint16_t colour) {
  for (uint32_t k = 0; k < palette.size; ++k) {
    if (palette.colours[k] == colour) return true;
  }
  return false;
}

// Moves one colour at a time to a neighbour on the board's grid (each
// channel one step) while that lowers the members' error.
double ImproveOnGrid(FitWork& work, LanePalette& palette, int passes) {
  double cost = RankColours(work, palette);
  const size_t count = work.members.size();
  for (int pass = 0; pass < passes; ++pass) {
    bool moved = false;
    for (uint32_t k = 0; k < palette.size; ++k) {
      const uint16_t colour = palette.colours[k];
      const int r = colour >> 8, g = colour >> 4 & 15, b = colour & 15;
      const LabColour& here = work.grid[colour];
      // How far the farthest neighbour of colour k lies from it.
      double reach = 0;
      for (int step = 0; step < 27; ++step) {
        const int nr = r + step / 9 - 1, ng = g + step / 3 % 3 - 1, nb = b + step % 3 - 1;
        if (step == 13 || nr < 0 || nr > 15 || ng < 0 || ng > 15 || nb < 0 || nb > 15) continue;
        reach = std::max(reach, Root(LabDistance2(here, work.grid[static_cast<size_t>(nr << 8 | ng << 4 | nb)])));
      }
      // The error with colour k gone, and the members a neighbour could
      // draw better: one further from colour k than its base distance plus
      // the reach is further from every neighbour than from its base
      // (triangle inequality), so it adds nothing to any trial below.
      double without = cost;
      std::vector<uint32_t>& near = work.near;
      near.clear();
      work.near_hue.clear();
      for (size_t i = 0; i < count; ++i) {
        if (work.best_pen[i] == k) {
          without += work.members[i].count * (work.second[i] - work.best[i]);
          near.push_back(static_cast<uint32_t>(i));
        } else if (Root(LabDistance2(LabOf(work.members[i]), here)) - reach < work.best[i] + 1e-6) {
          near.push_back(static_cast<uint32_t>(i));
        }
      }
      // Members with a hue term last, their terms in near_hue.
      std::stable_partition(near.begin(), near.end(), [&](uint32_t i) { return !MemberHasHueTerm(work, i); });
      size_t plain = near.size();
      while (plain > 0 && MemberHasHueTerm(work, near[plain - 1])) --plain;
      for (size_t n = plain; n < near.size(); ++n) {
        const FitEntry& e = work.members[near[n]];
        work.near_hue.push_back(FitHueOf(e.l, e.a, e.b));
      }
      double chosen_cost = cost * (1 - 1e-12);
      int chosen = -1;
      for (int step = 0; step < 27; ++step) {
        const int nr = r + step / 9 - 1, ng = g + step / 3 % 3 - 1, nb = b + step % 3 - 1;
        if (step == 13 || nr < 0 || nr > 15 || ng < 0 || ng > 15 || nb < 0 || nb > 15) continue;
        const uint16_t candidate = static_cast<uint16_t>(nr << 8 | ng << 4 | nb);
        if (InPalette(palette, candidate)) continue;
        double trial = without;
        const LabColour& lab = work.grid[candidate];
        for (size_t n = 0; n < plain; ++n) {
          const uint32_t i = near[n];
          const bool was_best = work.best_pen[i] == k;
          // Squared, so that only a gain costs a root (one equal to base adds 0).
          const int32_t d = LabDistance2(LabOf(work.members[i]), lab);
          const double base = was_best ? work.second[i] : work.best[i];
          if (static_cast<double>(d) < base * base) trial += work.members[i].count * (Root(d) - base);
        }
        for (size_t n = plain; n < near.size(); ++n) {
          const uint32_t i = near[n];
          const bool was_best = work.best_pen[i] == k;
          const double d = MemberCost(work, i, work.near_hue[n - plain], candidate);
          const double base = was_best ? work.second[i] : work.best[i];
          if (d < base) trial += work.members[i].count * (d - base);
        }
        if (trial < chosen_cost) {
          chosen_cost = trial;
          chosen = step;
        }
      }
      if (chosen < 0) continue;
      palette.colours[k] = static_cast<uint16_t>((r + chosen / 9 - 1) << 8 | (g + chosen / 3 % 3 - 1) << 4 |
                                                 (b + chosen % 3 - 1));
      cost = RankColours(work, palette);
      moved = true;
    }
    if (!moved) break;
  }
  return cost;
}

void SortPalette(LanePalette& palette, const std::vector<LabColour>& grid) {
  std::sort(palette.colours, palette.colours + palette.size);
  SetLanes(palette, grid);
}

// Members examined, worst drawn first, for the colours a palette short of
// 15 takes, and how many distinct colours of theirs are weighed.
constexpr size_t kFillExamined = 64, kFillCandidates = 8;

// A palette of fewer than 15 colours (centres that met on one board colour,
// or a palette first fitted to few colours) takes more, one at a time while
// one lowers the members' error: of the board colours nearest the members
// drawn worst (count times cost), not yet in it, the one of the largest
// gain. Without them a palette of a gradient's stripe holds only part of
// its ramp, and a tile on the stripe's edge draws its band in the next
// colour (a step of error across the tile edge).
void FillPalette(FitWork& work, LanePalette& palette) {
  const size_t count = work.members.size();
  while (palette.size < kPaletteColours) {
    RankColours(work, palette);
    // The members drawn worst, worst first (ties by index), kept in place.
    auto weight = [&](uint32_t i) { return work.members[i].count * work.best[i]; };
    uint32_t worst[kFillExamined];
    size_t examined = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const double w = weight(i);
      if (!(w > 0) || (examined == kFillExamined && !(w > weight(worst[examined - 1])))) continue;
      size_t at = examined < kFillExamined ? examined++ : examined - 1;
      for (; at > 0 && weight(worst[at - 1]) < w; --at) worst[at] = worst[at - 1];
      worst[at] = i;
    }
    uint16_t weighed[kFillCandidates];
    size_t candidates = 0;
    double best_gain = 0;
    uint16_t chosen = 0;
    for (size_t n = 0; n < examined && candidates < kFillCandidates; ++n) {
      const FitEntry& e = work.members[worst[n]];
      const FitHue hue = MemberHasHueTerm(work, worst[n]) ? FitHueOf(e.l, e.a, e.b) : FitHue{};
      const uint16_t c = NearestBoardColourWithHue(LabOf(e), hue, work.grid, work.grid_hue, work.by_lightness);
      if (InPalette(palette, c) || std::find(weighed, weighed + candidates, c) != weighed + candidates) continue;
      weighed[candidates++] = c;
      double gain = 0;
      for (size_t j = 0; j < count; ++j) {
        const FitEntry& m = work.members[j];
        if (!MemberHasHueTerm(work, j)) {
          // Squared, so that only a gain costs a root.
          const int32_t d2 = LabDistance2(LabOf(m), work.grid[c]);
          if (static_cast<double>(d2) < work.best[j] * work.best[j]) gain += m.count * (work.best[j] - Root(d2));
        } else {
          const double d = MemberCost(work, j, FitHueOf(m.l, m.a, m.b), c);
          if (d < work.best[j]) gain += m.count * (work.best[j] - d);
        }
      }
      if (gain > best_gain) {
        best_gain = gain;
        chosen = c;
      }
    }
    if (!(best_gain > 0)) break;
    palette.colours[palette.size++] = chosen;
  }
}

// Fits the palette to the tiles' pixels: from its current colours, or from a
// median cut when it has none, filled to 15 colours in refinement (passes
// above 0: while the palettes are first cut, a filled palette's outliers
// would steer the halving); keeps the current colours if that does not lower
// the error. Returns the error.
double FitPalette(FitWork& work, const std::vector<uint32_t>& tiles, LanePalette& palette, int passes) {
  GatherMembers(work, tiles);
  if (work.members.empty()) return 0;
  double old_cost = -1;
  LanePalette old = palette;
  LabColour centres[kPaletteColours];
  size_t count = 0;
  if (palette.size == 0) {
    // Up to 15 starting colours from the median cut.
    work.order.resize(work.members.size());
    MedianCutBox boxes[kPaletteColours];
    count = MedianCutColours(work.members.data(), work.members.size(), kPaletteColours, work.order.data(), boxes);
    for (size_t k = 0; k < count; ++k) {
      centres[k] = MeanOfEntries(work.members.data(), work.order.data() + boxes[k].begin, boxes[k].end - boxes[k].begin);
    }
  } else {
    old_cost = RankColours(work, palette);
    count = palette.size;
    for (size_t k = 0; k < count; ++k) centres[k] = work.grid[palette.colours[k]];
  }
  MoveCentres(work.members, centres, count, 6);
  LanePalette fitted;
  for (size_t k = 0; k < count; ++k) {
    const uint16_t colour = NearestBoardColourWithHue(centres[k], FitHue{}, work.grid, work.grid_hue, work.by_lightness);
    if (!InPalette(fitted, colour)) fitted.colours[fitted.size++] = colour;
  }
  if (passes > 0) FillPalette(work, fitted);
  const double cost = ImproveOnGrid(work, fitted, passes);
  if (old_cost >= 0 && !(cost < old_cost)) {
    palette = old;
    return old_cost;
  }
  palette = fitted;
  SortPalette(palette, work.grid);
  return cost;
}

// The tiles' mean colours cut in two across their principal axis, at the
// weighted median.
void SplitTiles(const FitWork& work, const std::vector<uint32_t>& tiles, std::vector<uint32_t>& low,
                std::vector<uint32_t>& high) {
  // One tile as a point: its mean colour, weighted by its visible pixels.
  struct TileMean {
    double v[3];
    double weight;
    double projection;
    uint32_t tile;
  };
  std::vector<TileMean> means;
  double total = 0, centre[3] = {0, 0, 0};
  for (uint32_t t : tiles) {
    TileMean mean{{0, 0, 0}, 0, 0, t};
    for (uint32_t e = work.tiles->first_colour[t]; e < work.tiles->first_colour[t + 1]; ++e) {
      const FitTileColour& entry = work.tiles->colours[e];
      mean.v[0] += entry.count * static_cast<double>(entry.l);
      mean.v[1] += entry.count * static_cast<double>(entry.a);
      mean.v[2] += entry.count * static_cast<double>(entry.b);
      mean.weight += entry.count;
    }
    // Each tile passed in must have at least one colour, or this divides by zero. Callers pass
    // groups taken from work.opaque, which holds just such tiles.
    for (double& v : mean.v) v /= mean.weight;
    for (int i = 0; i < 3; ++i) centre[i] += mean.weight * mean.v[i];
    total += mean.weight;
    means.push_back(mean);
  }
  for (double& v : centre) v /= total;
  double covariance[3][3] = {};
  for (const TileMean& mean : means) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) covariance[i][j] += mean.weight * (mean.v[i] - centre[i]) * (mean.v[j] - centre[j]);
    }
  }
  double axis[3] = {1, 0.5, 0.25};
  // Power iteration: multiplying by the covariance and rescaling turns the vector towards the
  // direction in which the means spread most. If the product is zero, as with equal means, the
  // axis stays as it is and the tiles are parted by their order alone.
  for (int round = 0; round < 24; ++round) {
    double next[3];
    for (int i = 0; i < 3; ++i) next[i] = covariance[i][0] * axis[0] + covariance[i][1] * axis[1] + covariance[i][2] * axis[2];
    const double length = std::sqrt(next[0] * next[0] + next[1] * next[1] + next[2] * next[2]);
    if (!(length > 0)) break;
    for (int i = 0; i < 3; ++i) axis[i] = next[i] / length;
  }
  for (TileMean& mean : means) {
    mean.projection = (mean.v[0] - centre[0]) * axis[0] + (mean.v[1] - centre[1]) * axis[1] + (mean.v[2] - centre[2]) * axis[2];
  }
  // Tiles of equal projection go by number, so that the split is the same on every run.
  std::sort(means.begin(), means.end(), [](const TileMean& x, const TileMean& y) {
    return x.projection != y.projection ? x.projection < y.projection : x.tile < y.tile;
  });
  low.clear();
  high.clear();
  double running = 0;
  for (size_t i = 0; i < means.size(); ++i) {
    // The first tile always goes low and the last of two or more always high, so neither half is
    // empty. Four tiles of 64 pixels split 2 and 2: the second sees 2 x 64 < 256, the third 2 x
    // 128 = 256, which is no longer less.
    const bool first_half = i == 0 || (i + 1 < means.size() && 2 * running < total);
    running += means[i].weight;
    (first_half ? low : high).push_back(means[i].tile);
  }
}

// Each tile to the palette that draws it with the least error (its own
// among equals, else the lowest numbered, so that ties do not drain a
// palette); returns how many tiles changed palette.
size_t AssignTiles(FitWork& work, const std::vector<uint32_t>& tiles, const uint32_t* candidates, size_t count,
                   double& total) {
  size_t changed = 0;
  // total is set afresh here and becomes the error of the tiles passed in. Palettes have to be
  // fitted, lanes included, before this is called.
  total = 0;
  for (uint32_t t : tiles) {
    const uint32_t current = work.palette_of_tile[t];
    // The tile's own palette first, when it is a candidate: its error bounds
    // the others', whose sums stop once past it.
    size_t first = 0;
    while (first < count && candidates[first] != current) ++first;
    // A tile whose palette is not among the candidates starts from the first one.
    if (first == count) first = 0;
    double best = TileCost(work, t, work.palettes[candidates[first]]);
    uint32_t chosen = candidates[first];
    for (size_t c = 0; c < count; ++c) {
      if (c == first) continue;
      // The best so far is the limit, so a worse palette is often given up after a few colours. A
      // cut-off sum is above best and can't be chosen.
      const double cost = TileCost(work, t, work.palettes[candidates[c]], best);
      if (cost < best || (cost == best && candidates[c] == current)) {
        best = cost;
        chosen = candidates[c];
      }
    }
    if (current != chosen) ++changed;
    work.palette_of_tile[t] = chosen;
    work.tile_cost[t] = best;
    total += best;
  }
  return changed;
}

// palette_of_tile is what counts for membership; lists of tiles are read back from it, in the
// order of the tiles given.
void TilesOf(const FitWork& work, const std::vector<uint32_t>& tiles, uint32_t palette, std::vector<uint32_t>& of) {
  of.clear();
  for (uint32_t t : tiles) {
    if (work.palette_of_tile[t] == palette) of.push_back(t);
  }
}

// Passes of the grid search while the palettes are first cut, in the rounds
// of refinement and in the last one, and the rounds: more gain little on real
// pictures and cost time.
constexpr int kStartPasses = 0, kRefinePasses = 1, kLastPasses = 3, kRounds = 6;
// Rounds of refinement after a palette is given to the worst tiles, and how
// many palettes may be: more gain little.
constexpr int kWorstRounds = 1, kWorstTries = 8;

// Palettes by halving: the tiles given start in one palette after those
// already chosen; the group of tiles with the largest error is split across
// its colours' principal axis and both halves refined, until there are
// palette_count palettes or no group can be split.
void StartPalettes(FitWork& work, const std::vector<uint32_t>& tiles, uint32_t palette_count) {
  const uint32_t first = static_cast<uint32_t>(work.palettes.size());
  std::vector<std::vector<uint32_t>> groups(1, tiles);
  std::vector<double> costs(1, 0);
  work.palettes.emplace_back();
  for (uint32_t t : tiles) work.palette_of_tile[t] = first;
  costs[0] = FitPalette(work, groups[0], work.palettes[first], kStartPasses);
  std::vector<uint32_t> low, high, both;
  while (work.palettes.size() < palette_count) {
    size_t worst = groups.size();
    for (size_t g = 0; g < groups.size(); ++g) {
      if (groups[g].size() >= 2 && costs[g] > 0 && (worst == groups.size() || costs[g] > costs[worst])) worst = g;
    }
    if (worst == groups.size()) break;
    SplitTiles(work, groups[worst], low, high);
    const uint32_t p = first + static_cast<uint32_t>(worst);
    const uint32_t q = static_cast<uint32_t>(work.palettes.size());
    work.palettes.push_back(LanePalette{});
    work.palettes[p] = LanePalette{};
    for (uint32_t t : low) work.palette_of_tile[t] = p;
    for (uint32_t t : high) work.palette_of_tile[t] = q;
    double low_cost = FitPalette(work, low, work.palettes[p], kStartPasses);
    double high_cost = FitPalette(work, high, work.palettes[q], kStartPasses);
    both = groups[worst];
    const uint32_t pair[2] = {p, q};
    for (int round = 0; round < 3; ++round) {
      double total = 0;
      if (AssignTiles(work, both, pair, 2, total) == 0) break;
      TilesOf(work, both, p, low);
      TilesOf(work, both, q, high);
      if (low.empty() || high.empty()) break;
      low_cost = FitPalette(work, low, work.palettes[p], kStartPasses);
      high_cost = FitPalette(work, high, work.palettes[q], kStartPasses);
    }
    TilesOf(work, both, p, low);
    TilesOf(work, both, q, high);
    groups[worst] = low;
    costs[worst] = low_cost;
    groups.push_back(high);
    costs.push_back(high_cost);
  }
}

// A palette left without tiles takes half of the tiles of the palette with
// the largest error, cut as in StartPalettes, and both are fitted afresh.
// Returns whether any palette was.
bool ReseedEmptyPalettes(FitWork& work) {
  const size_t count = work.palettes.size();
  std::vector<uint32_t> tiles_in(count, 0);
  std::vector<double> error_of(count, 0);
  for (uint32_t t : work.opaque) {
    ++tiles_in[work.palette_of_tile[t]];
    error_of[work.palette_of_tile[t]] += work.tile_cost[t];
  }
  bool reseeded = false;
  std::vector<uint32_t> group, low, high;
  for (uint32_t empty = 0; empty < count; ++empty) {
    if (tiles_in[empty] != 0) continue;
    uint32_t worst = 0;
    for (uint32_t p = 1; p < count; ++p) {
      if (tiles_in[p] >= 2 && (tiles_in[worst] < 2 || error_of[p] > error_of[worst])) worst = p;
    }
    if (tiles_in[worst] < 2 || !(error_of[worst] > 0)) break;
    TilesOf(work, work.opaque, worst, group);
    SplitTiles(work, group, low, high);
    for (uint32_t t : high) work.palette_of_tile[t] = empty;
    work.palettes[worst] = LanePalette{};
    work.palettes[empty] = LanePalette{};
    error_of[worst] = FitPalette(work, low, work.palettes[worst], kStartPasses);
    error_of[empty] = FitPalette(work, high, work.palettes[empty], kStartPasses);
    tiles_in[worst] = static_cast<uint32_t>(low.size());
    tiles_in[empty] = static_cast<uint32_t>(high.size());
    reseeded = true;
  }
  return reseeded;
}

double TotalCost(const FitWork& work) {
  double total = 0;
  for (uint32_t t : work.opaque) total += work.tile_cost[t];
  return total;
}

void RefineAll(FitWork& work, int rounds);

// The tiles drawn worst (over `over` times the picture's mean error a
// pixel) get a palette of their own in place of one the picture misses
// little (the rank-th least missed: the error its tiles would add in their
// next best palettes), refined with the rest; kept if the picture's error
// is then lower. Halving and refining leave tiles unlike their neighbours (a
// title's letters over a sky gradient) in palettes that suit the many
// around them: they are the blotches, and this gives them colours.
bool TryPaletteForWorstTiles(FitWork& work, double over, uint32_t rank) {
  const size_t count = work.palettes.size();
  if (rank >= count || count < 2) return false;
  std::vector<uint32_t> pixels_of(work.tile_cost.size(), 0);
  uint64_t pixels = 0;
  for (uint32_t t : work.opaque) {
    for (uint32_t e = work.tiles->first_colour[t]; e < work.tiles->first_colour[t + 1]; ++e) {
      pixels_of[t] += work.tiles->colours[e].count;
    }
    pixels += pixels_of[t];
  }
  const double before = TotalCost(work);
  const double mean = before / static_cast<double>(pixels);
  std::vector<uint32_t> worst;
  for (uint32_t t : work.opaque) {
    if (work.tile_cost[t] > over * mean * pixels_of[t]) worst.push_back(t);
  }
  if (worst.size() < 2) return false;
  std::vector<double> loss(count, 0);
  for (uint32_t t : work.opaque) {
    const uint32_t own = work.palette_of_tile[t];
    double next = 1e300;
    for (uint32_t p = 0; p < count; ++p) {
      if (p != own) next = std::min(next, TileCost(work, t, work.palettes[p], next));
    }
    loss[own] += next - work.tile_cost[t];
  }
  std::vector<uint32_t> by_loss(count);
  for (uint32_t p = 0; p < count; ++p) by_loss[p] = p;
  std::stable_sort(by_loss.begin(), by_loss.end(), [&](uint32_t x, uint32_t y) { return loss[x] < loss[y]; });
  const uint32_t dropped = by_loss[rank];
  const std::vector<LanePalette> saved_palettes = work.palettes;
  const std::vector<uint32_t> saved_of_tile = work.palette_of_tile;
  const std::vector<double> saved_cost = work.tile_cost;
  work.palettes[dropped] = LanePalette{};
  FitPalette(work, worst, work.palettes[dropped], kStartPasses);
  RefineAll(work, kWorstRounds);
  if (TotalCost(work) < before) return true;
  work.palettes = saved_palettes;
  work.palette_of_tile = saved_of_tile;
  work.tile_cost = saved_cost;
  return false;
}

// Up to kWorstTries palettes for the worst tiles, while one is kept: those
// over twice the mean in place of the least missed palette, else those over
// 1.5 times.
void GivePalettesToWorstTiles(FitWork& work) {
  for (int i = 0; i < kWorstTries; ++i) {
    if (!TryPaletteForWorstTiles(work, 2.0, 0) && !TryPaletteForWorstTiles(work, 1.5, 0)) break;
  }
}

// Tiles to their best palettes and palettes to their tiles, in turn.
void RefineAll(FitWork& work, int rounds) {
  std::vector<uint32_t> all(work.palettes.size());
  for (size_t p = 0; p < all.size(); ++p) all[p] = static_cast<uint32_t>(p);
  std::vector<uint32_t> of;
  for (int round = 0; round < rounds; ++round) {
    double total = 0;
    const size_t changed = AssignTiles(work, work.opaque, all.data(), all.size(), total);
    // The last round takes no new palettes in, as there would be no further round to settle the
    // tiles around them.
    const bool reseeded = round + 1 < rounds && ReseedEmptyPalettes(work);
    // Standing still ends the work, but not in round 0: the palettes come from StartPalettes with
    // kStartPasses and haven't been through the grid search yet.
    if (changed == 0 && round > 0 && !reseeded) break;
    for (uint32_t p = 0; p < all.size(); ++p) {
      TilesOf(work, work.opaque, p, of);
      if (!of.empty()) FitPalette(work, of, work.palettes[p], round + 1 == rounds ? kLastPasses : kRefinePasses);
    }
  }
  double total = 0;
  // The palettes were fitted after the last assignment, so the tiles choose once more; otherwise
  // some could be left in a palette that is no longer their best.
  AssignTiles(work, work.opaque, all.data(), all.size(), total);
}

// Tiles of at most this many nearest board colours are flat (a gradient's
// take 1 to 3); their palettes are tried when they hold at least a quarter
// of the picture's pixels, and when the other tiles have at most
// kFlatStartColours colours together: fitting those again costs about as
// much as the whole fit of a picture of that many (0.4 s for 65536 on the
// machines here), which bounds what the second start adds. The other tiles
// are started from their few nearest colours of the most pixels.
constexpr size_t kFlatTileColours = 4, kDominantColours = 4, kFlatStartColours = 65536;
constexpr uint64_t kFlatShare = 4;

// Palettes from packed colour sets, appended, and each packed tile put in its own.
void AppendPackedPalettes(FitWork& work, const FlatTilePacking& packing) {
  const uint32_t first = static_cast<uint32_t>(work.palettes.size());
  for (const ColourSet& set : packing.palettes) {
    LanePalette palette;
    palette.size = set.size;
    std::copy(set.colours, set.colours + set.size, palette.colours);
    SetLanes(palette, work.grid);
    work.palettes.push_back(palette);
  }
  for (size_t f = 0; f < packing.flat_tiles.size(); ++f) {
    work.palette_of_tile[packing.flat_tiles[f]] = first + packing.palette_of_flat[f];
  }
}

// The fit started again from the flat tiles' palettes: their nearest colours
// packed into at most K - 1 palettes, overlapping stretches of a gradient's
// ramp, so that a tile on a band's edge holds both of its colours. The other
// tiles' palettes start from their dominant colours packed alike (tiles
// beside each other on one ramp share them, as a title's letters in one row
// of tiles do), fitted to their tiles; all are refined together and the worst
// tiles given palettes as after halving. Kept when the picture's error is
// then lower than the fit's from halving.
void TryFlatTilePalettes(FitWork& work, uint32_t palette_count) {
  if (palette_count < 2) return;
  FlatTiles flat, others;
  // The flat tiles alone first (each tile's search stops at its fifth
  // colour): a picture of few flat pixels costs little more.
  GatherFlatTiles(*work.tiles, work.colour_hue, work.grid, work.grid_hue, work.by_lightness, kFlatTileColours, 0, flat,
                  others);
  uint64_t pixels = 0;
  size_t other_colours = work.tiles->colours.size();
  for (uint32_t t : work.opaque) {
    for (uint32_t e = work.tiles->first_colour[t]; e < work.tiles->first_colour[t + 1]; ++e) pixels += work.tiles->colours[e].count;
  }
  for (uint32_t t : flat.tiles) other_colours -= work.tiles->first_colour[t + 1] - work.tiles->first_colour[t];
  if (flat.pixels * kFlatShare < pixels || other_colours > kFlatStartColours) return;
  GatherFlatTiles(*work.tiles, work.colour_hue, work.grid, work.grid_hue, work.by_lightness, kFlatTileColours,
                  kDominantColours, flat, others);
  FlatTilePacking packing;
  PackFlatTiles(flat, palette_count - 1, packing);
  if (packing.palettes.empty()) return;
  const double before = TotalCost(work);
  const std::vector<LanePalette> saved_palettes = work.palettes;
  const std::vector<uint32_t> saved_of_tile = work.palette_of_tile;
  const std::vector<double> saved_cost = work.tile_cost;
  work.palettes.clear();
  AppendPackedPalettes(work, packing);
  std::vector<uint8_t> packed(work.palette_of_tile.size(), 0);
  for (uint32_t t : packing.flat_tiles) packed[t] = 1;
  std::vector<uint32_t> rest;
  for (uint32_t t : work.opaque) {
    if (!packed[t]) rest.push_back(t);
  }
  if (!rest.empty()) {
    // The other tiles' dominant colours packed into the palettes left (the
    // tiles of the sets left out choose theirs in the rounds), each palette
    // fitted to its tiles; when they need fewer, the other tiles are halved
    // into them instead, so that no palette is left empty (the rounds would
    // cut one of the flat tiles' palettes to fill it).
    const uint32_t first = static_cast<uint32_t>(work.palettes.size());
    FlatTilePacking others_packing;
    PackFlatTiles(others, palette_count - first, others_packing);
    if (others_packing.palettes.size() == palette_count - first) {
      for (uint32_t t : rest) work.palette_of_tile[t] = first;
      AppendPackedPalettes(work, others_packing);
      std::vector<uint32_t> of;
      for (uint32_t p = first; p < work.palettes.size(); ++p) {
        TilesOf(work, rest, p, of);
        if (!of.empty()) FitPalette(work, of, work.palettes[p], kStartPasses);
      }
    } else {
      StartPalettes(work, rest, palette_count);
    }
  }
  RefineAll(work, kRounds);
  GivePalettesToWorstTiles(work);
  if (TotalCost(work) < before) return;
  work.palettes = saved_palettes;
  work.palette_of_tile = saved_of_tile;
  work.tile_cost = saved_cost;
}

}  // namespace

void ChooseFitPalettes(const FitTiles& tiles, uint32_t palette_count, FitPalettes& chosen) {
  FitWork work;
  work.tiles = &tiles;
  work.grid.resize(kBoardColours);
  work.grid_hue.resize(kBoardColours);
  for (uint32_t c = 0; c < kBoardColours; ++c) {
    work.grid[c] = LabFromBoardColour(c);
    work.grid_hue[c] = BoardHueOf(work.grid[c]);
  }
  work.by_lightness = BoardColoursByLightness(work.grid);
  work.colour_hue.resize(tiles.colours.size());
  for (size_t e = 0; e < tiles.colours.size(); ++e) {
    work.colour_hue[e] = FitHueOf(tiles.colours[e].l, tiles.colours[e].a, tiles.colours[e].b);
  }

  const size_t tile_count = tiles.first_colour.size() - 1;
  for (size_t t = 0; t < tile_count; ++t) {
    if (tiles.first_colour[t + 1] > tiles.first_colour[t]) work.opaque.push_back(static_cast<uint32_t>(t));
  }
  work.palette_of_tile.assign(tile_count, 0);
  work.tile_cost.assign(tile_count, 0);
  if (!work.opaque.empty()) {
    const uint32_t count = std::clamp<uint32_t>(palette_count, 1, kMaxFitPalettes);
    StartPalettes(work, work.opaque, count);
    RefineAll(work, kRounds);
    GivePalettesToWorstTiles(work);
    TryFlatTilePalettes(work, count);
    AgreeAcrossEdges(*work.tiles, work.grid, work.colour_hue, work.opaque, work.palette_of_tile, work.palettes,
                     work.tile_cost);
  }
  if (work.palettes.empty()) work.palettes.emplace_back();
  chosen.palette_of_tile = std::move(work.palette_of_tile);
  chosen.palettes.assign(work.palettes.size(), ColourSet{});
  for (size_t p = 0; p < work.palettes.size(); ++p) {
    chosen.palettes[p].size = static_cast<uint8_t>(work.palettes[p].size);
    std::copy(work.palettes[p].colours, work.palettes[p].colours + work.palettes[p].size, chosen.palettes[p].colours);
  }
}

void FitColours(const FitPicture& picture, uint32_t palette_count, FitDither dither, ColourFit& fit) {
  const size_t band_pixels = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.tile_size);
  const size_t bands = picture.tile_size > 0 ? static_cast<size_t>(picture.height / picture.tile_size) : 0;
  std::vector<uint16_t> counts;
  for (size_t band = 0; band < bands; ++band) {
    CountTileColours(picture.pixels + band * band_pixels, picture.width, picture.tile_size, counts);
  }
  FitTiles tiles;
  StartFitTiles(picture.width, picture.height, picture.tile_size,
                TileColourCap(counts, picture.tile_size, kFitColourBudget), tiles);
  tiles.edge_strips = picture.tiles_adjoin && dither != FitDither::kDiffusion;
  for (size_t band = 0; band < bands; ++band) GatherFitBand(picture.pixels + band * band_pixels, tiles);
  FitPalettes chosen;
  ChooseFitPalettes(tiles, palette_count, chosen);
  chosen.tiles_adjoin = picture.tiles_adjoin;
  fit.shown.assign(band_pixels * bands, kShownTransparent);
  for (size_t band = 0; band < bands; ++band) {
    DrawFitBand(chosen, picture.pixels + band * band_pixels, picture.width, picture.tile_size, band, dither,
                fit.shown.data() + band * band_pixels);
  }
  fit.palettes = std::move(chosen.palettes);
  fit.palette_of_tile = std::move(chosen.palette_of_tile);
}

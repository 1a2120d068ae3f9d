#include "palettes/colour_fit.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "palettes/colour_space.h"

namespace {

// One distinct colour of a tile (or of a palette's tiles together), with how
// many pixels have it; OKLab at kLabScale fits 16 bits, which keeps a
// picture's entries small.
struct Entry {
  int16_t l = 0;
  int16_t a = 0;
  int16_t b = 0;
  uint32_t count = 0;
};

LabColour LabOf(const Entry& e) { return LabColour{e.l, e.a, e.b}; }

// Members of equal OKLab are one.
uint64_t LabKey(const Entry& e) {
  return static_cast<uint64_t>(static_cast<uint16_t>(e.l)) << 32 | static_cast<uint64_t>(static_cast<uint16_t>(e.a)) << 16 |
         static_cast<uint16_t>(e.b);
}

constexpr size_t kLanes = 16;

// A palette's colours, and their OKLab values in lanes for the nearest
// search (the lanes past its colours repeat its first).
struct Palette {
  uint32_t size = 0;
  uint16_t colours[kPaletteColours] = {};
  int32_t l[kLanes] = {};
  int32_t a[kLanes] = {};
  int32_t b[kLanes] = {};
  // The same as floats, for the search that decides each tile's palette:
  // single precision vectorises without SSE4's integer multiply, and every
  // build rounds it alike (no fused multiply-add: palettes/CMakeLists.txt).
  float lf[kLanes] = {};
  float af[kLanes] = {};
  float bf[kLanes] = {};
};

struct FitWork {
  const FitTiles* tiles = nullptr;  // each tile's colours
  std::vector<uint32_t> opaque;    // the tiles with a visible pixel
  std::vector<LabColour> grid;     // each board colour's
  std::vector<Palette> palettes;
  std::vector<uint32_t> palette_of_tile;
  std::vector<double> tile_cost;  // each tile's error in its palette
  // Scratch for fitting one palette.
  std::vector<Entry> members;
  std::vector<uint32_t> order;
  std::vector<int32_t> best, second;
  std::vector<uint8_t> best_pen;
  std::vector<uint32_t> near;
};

void SetLanes(Palette& palette, const std::vector<LabColour>& grid) {
  for (size_t k = 0; k < kLanes; ++k) {
    const LabColour& lab = grid[palette.colours[k < palette.size ? k : 0]];
    palette.l[k] = lab.l;
    palette.a[k] = lab.a;
    palette.b[k] = lab.b;
    palette.lf[k] = static_cast<float>(lab.l);
    palette.af[k] = static_cast<float>(lab.a);
    palette.bf[k] = static_cast<float>(lab.b);
  }
}

inline float NearestDistance2(const Palette& palette, const FitTileColour& x) {
  const float l = x.l, a = x.a, b = x.b;
  float d[kLanes];
  for (size_t k = 0; k < kLanes; ++k) {
    const float dl = l - palette.lf[k];
    const float da = a - palette.af[k];
    const float db = b - palette.bf[k];
    d[k] = dl * dl + da * da + db * db;
  }
  // Halving, lane by lane, so that it vectorises.
  for (size_t half = kLanes / 2; half > 0; half /= 2) {
    for (size_t k = 0; k < half; ++k) d[k] = d[k + half] < d[k] ? d[k + half] : d[k];
  }
  return d[0];
}

uint32_t NearestPen(const Palette& palette, const LabColour& x) {
  int32_t best = INT32_MAX;
  uint32_t pen = 0;
  for (uint32_t k = 0; k < palette.size; ++k) {
    const int32_t d = LabDistance2(x, LabColour{palette.l[k], palette.a[k], palette.b[k]});
    if (d < best) {
      best = d;
      pen = k;
    }
  }
  return pen;
}

double Root(int32_t distance2) { return std::sqrt(static_cast<double>(distance2)); }
double Root(float distance2) { return std::sqrt(static_cast<double>(distance2)); }

// The tile's error drawn in the palette: the sum over its pixels of the
// distance to the nearest colour.
// Stops once the sum is past limit, which is then all that is known of it.
double TileCost(const FitWork& work, uint32_t tile, const Palette& palette, double limit = 1e300) {
  double cost = 0;
  const std::vector<FitTileColour>& colours = work.tiles->colours;
  const uint32_t end = work.tiles->first_colour[tile + 1];
  for (uint32_t e = work.tiles->first_colour[tile]; e < end && cost <= limit; ++e) {
    cost += colours[e].count * Root(NearestDistance2(palette, colours[e]));
  }
  return cost;
}

// The distinct colours of the tiles together, in ascending 0xRRGGBB.
void GatherMembers(FitWork& work, const std::vector<uint32_t>& tiles) {
  std::vector<Entry>& members = work.members;
  members.clear();
  const std::vector<FitTileColour>& colours = work.tiles->colours;
  const std::vector<uint32_t>& first = work.tiles->first_colour;
  size_t count = 0;
  for (uint32_t t : tiles) count += first[t + 1] - first[t];
  members.reserve(count);
  for (uint32_t t : tiles) {
    for (uint32_t e = first[t]; e < first[t + 1]; ++e) {
      Entry entry;
      entry.l = colours[e].l;
      entry.a = colours[e].a;
      entry.b = colours[e].b;
      entry.count = colours[e].count;
      members.push_back(entry);
    }
  }
  std::sort(members.begin(), members.end(), [](const Entry& x, const Entry& y) { return LabKey(x) < LabKey(y); });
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

int32_t Axis(const LabColour& lab, int axis) { return axis == 0 ? lab.l : axis == 1 ? lab.a : lab.b; }

LabColour MeanOf(const std::vector<Entry>& members, const uint32_t* order, size_t count) {
  int64_t sum[3] = {0, 0, 0};
  int64_t weight = 0;
  for (size_t i = 0; i < count; ++i) {
    const Entry& e = members[order[i]];
    sum[0] += int64_t{e.count} * e.l;
    sum[1] += int64_t{e.count} * e.a;
    sum[2] += int64_t{e.count} * e.b;
    weight += e.count;
  }
  if (weight == 0) return LabColour{};
  auto divide = [weight](int64_t s) {
    return static_cast<int32_t>(s >= 0 ? (s + weight / 2) / weight : -((-s + weight / 2) / weight));
  };
  return LabColour{divide(sum[0]), divide(sum[1]), divide(sum[2])};
}

// Up to 15 starting colours: the members cut in boxes, the box of the
// largest weighted spread halved at its weighted median along its widest
// axis, until there are 15 or none can be cut.
size_t MedianCut(FitWork& work, LabColour* centres) {
  const std::vector<Entry>& members = work.members;
  std::vector<uint32_t>& order = work.order;
  order.resize(members.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  struct Box {
    size_t begin, end;
    double spread;
    int axis;
  };
  auto measure = [&](Box& box) {
    double weight = 0, sum[3] = {0, 0, 0}, squares[3] = {0, 0, 0};
    for (size_t i = box.begin; i < box.end; ++i) {
      const Entry& e = members[order[i]];
      const double w = e.count;
      weight += w;
      for (int axis = 0; axis < 3; ++axis) {
        const double v = Axis(LabOf(e), axis);
        sum[axis] += w * v;
        squares[axis] += w * v * v;
      }
    }
    box.spread = 0;
    box.axis = 0;
    double widest = -1;
    for (int axis = 0; axis < 3; ++axis) {
      const double spread = squares[axis] - sum[axis] * sum[axis] / weight;
      box.spread += spread;
      if (spread > widest) {
        widest = spread;
        box.axis = axis;
      }
    }
    if (box.end - box.begin < 2) box.spread = 0;
  };
  std::vector<Box> boxes;
  if (members.empty()) return 0;
  boxes.push_back(Box{0, members.size(), 0, 0});
  measure(boxes[0]);
  while (boxes.size() < kPaletteColours) {
    size_t widest = 0;
    for (size_t i = 1; i < boxes.size(); ++i) {
      if (boxes[i].spread > boxes[widest].spread) widest = i;
    }
    Box box = boxes[widest];
    if (!(box.spread > 0)) break;
    const int axis = box.axis;
    std::sort(order.begin() + static_cast<ptrdiff_t>(box.begin), order.begin() + static_cast<ptrdiff_t>(box.end),
              [&](uint32_t x, uint32_t y) {
                const int32_t vx = Axis(LabOf(members[x]), axis), vy = Axis(LabOf(members[y]), axis);
                return vx != vy ? vx < vy : x < y;
              });
    uint64_t total = 0;
    for (size_t i = box.begin; i < box.end; ++i) total += members[order[i]].count;
    uint64_t running = 0;
    size_t cut = box.begin + 1;
    for (size_t i = box.begin; i + 1 < box.end; ++i) {
      running += members[order[i]].count;
      cut = i + 1;
      if (2 * running >= total) break;
    }
    Box low{box.begin, cut, 0, 0}, high{cut, box.end, 0, 0};
    measure(low);
    measure(high);
    boxes[widest] = low;
    boxes.push_back(high);
  }
  for (size_t i = 0; i < boxes.size(); ++i) {
    centres[i] = MeanOf(members, order.data() + boxes[i].begin, boxes[i].end - boxes[i].begin);
  }
  return boxes.size();
}

// Moves each centre to the mean of the members nearest it, a few times.
void MoveCentres(const std::vector<Entry>& members, LabColour* centres, size_t count, int rounds) {
  for (int round = 0; round < rounds; ++round) {
    int64_t sum[kPaletteColours][3] = {};
    int64_t weight[kPaletteColours] = {};
    float cl[kPaletteColours], ca[kPaletteColours], cb[kPaletteColours];
    for (size_t k = 0; k < count; ++k) {
      cl[k] = static_cast<float>(centres[k].l);
      ca[k] = static_cast<float>(centres[k].a);
      cb[k] = static_cast<float>(centres[k].b);
    }
    for (const Entry& e : members) {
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

uint16_t NearestBoardColour(const std::vector<LabColour>& grid, const LabColour& x) {
  int32_t best = INT32_MAX;
  uint16_t nearest = 0;
  for (size_t c = 0; c < kBoardColours; ++c) {
    const int32_t d = LabDistance2(x, grid[c]);
    if (d < best) {
      best = d;
      nearest = static_cast<uint16_t>(c);
    }
  }
  return nearest;
}

// For each member, the nearest and second nearest of the palette's colours.
double RankColours(FitWork& work, const Palette& palette) {
  const size_t count = work.members.size();
  work.best.resize(count);
  work.second.resize(count);
  work.best_pen.resize(count);
  double cost = 0;
  for (size_t i = 0; i < count; ++i) {
    const LabColour x = LabOf(work.members[i]);
    int32_t best = INT32_MAX, second = INT32_MAX;
    uint8_t pen = 0;
    for (uint32_t k = 0; k < palette.size; ++k) {
      const int32_t d = LabDistance2(x, work.grid[palette.colours[k]]);
      if (d < best) {
        second = best;
        best = d;
        pen = static_cast<uint8_t>(k);
      } else if (d < second) {
        second = d;
      }
    }
    work.best[i] = best;
    work.second[i] = second;
    work.best_pen[i] = pen;
    cost += work.members[i].count * Root(best);
  }
  return cost;
}

bool InPalette(const Palette& palette, uint16_t colour) {
  for (uint32_t k = 0; k < palette.size; ++k) {
    if (palette.colours[k] == colour) return true;
  }
  return false;
}

// Moves one colour at a time to a neighbour on the board's grid (each
// channel one step) while that lowers the members' error.
double ImproveOnGrid(FitWork& work, Palette& palette, int passes) {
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
      for (size_t i = 0; i < count; ++i) {
        if (work.best_pen[i] == k) {
          without += work.members[i].count * (Root(work.second[i]) - Root(work.best[i]));
          near.push_back(static_cast<uint32_t>(i));
        } else if (Root(LabDistance2(LabOf(work.members[i]), here)) - reach < Root(work.best[i]) + 1e-6) {
          near.push_back(static_cast<uint32_t>(i));
        }
      }
      double chosen_cost = cost * (1 - 1e-12);
      int chosen = -1;
      for (int step = 0; step < 27; ++step) {
        const int nr = r + step / 9 - 1, ng = g + step / 3 % 3 - 1, nb = b + step % 3 - 1;
        if (step == 13 || nr < 0 || nr > 15 || ng < 0 || ng > 15 || nb < 0 || nb > 15) continue;
        const uint16_t candidate = static_cast<uint16_t>(nr << 8 | ng << 4 | nb);
        if (InPalette(palette, candidate)) continue;
        const LabColour& lab = work.grid[candidate];
        double trial = without;
        for (uint32_t i : near) {
          const int32_t d = LabDistance2(LabOf(work.members[i]), lab);
          const bool was_best = work.best_pen[i] == k;
          const int32_t base = was_best ? work.second[i] : work.best[i];
          if (d < base) trial += work.members[i].count * (Root(d) - Root(base));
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

void SortPalette(Palette& palette, const std::vector<LabColour>& grid) {
  std::sort(palette.colours, palette.colours + palette.size);
  SetLanes(palette, grid);
}

// Fits the palette to the tiles' pixels: from its current colours, or from a
// median cut when it has none; keeps the current colours if that does not
// lower the error. Returns the error.
double FitPalette(FitWork& work, const std::vector<uint32_t>& tiles, Palette& palette, int passes) {
  GatherMembers(work, tiles);
  if (work.members.empty()) return 0;
  double old_cost = -1;
  Palette old = palette;
  LabColour centres[kPaletteColours];
  size_t count = 0;
  if (palette.size == 0) {
    count = MedianCut(work, centres);
  } else {
    old_cost = RankColours(work, palette);
    count = palette.size;
    for (size_t k = 0; k < count; ++k) centres[k] = work.grid[palette.colours[k]];
  }
  MoveCentres(work.members, centres, count, 6);
  Palette fitted;
  for (size_t k = 0; k < count; ++k) {
    const uint16_t colour = NearestBoardColour(work.grid, centres[k]);
    if (!InPalette(fitted, colour)) fitted.colours[fitted.size++] = colour;
  }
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
  std::sort(means.begin(), means.end(), [](const TileMean& x, const TileMean& y) {
    return x.projection != y.projection ? x.projection < y.projection : x.tile < y.tile;
  });
  low.clear();
  high.clear();
  double running = 0;
  for (size_t i = 0; i < means.size(); ++i) {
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
  total = 0;
  for (uint32_t t : tiles) {
    const uint32_t current = work.palette_of_tile[t];
    // The tile's own palette first, when it is a candidate: its error bounds
    // the others', whose sums stop once past it.
    size_t first = 0;
    while (first < count && candidates[first] != current) ++first;
    if (first == count) first = 0;
    double best = TileCost(work, t, work.palettes[candidates[first]]);
    uint32_t chosen = candidates[first];
    for (size_t c = 0; c < count; ++c) {
      if (c == first) continue;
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

// Palettes by halving: the group of tiles with the largest error is split
// across its colours' principal axis and both halves refined, until there
// are palette_count palettes or no group can be split.
void StartPalettes(FitWork& work, uint32_t palette_count) {
  std::vector<std::vector<uint32_t>> groups(1, work.opaque);
  std::vector<double> costs(1, 0);
  work.palettes.assign(1, Palette{});
  for (uint32_t t : work.opaque) work.palette_of_tile[t] = 0;
  costs[0] = FitPalette(work, groups[0], work.palettes[0], kStartPasses);
  std::vector<uint32_t> low, high, both;
  while (work.palettes.size() < palette_count) {
    size_t worst = groups.size();
    for (size_t g = 0; g < groups.size(); ++g) {
      if (groups[g].size() >= 2 && costs[g] > 0 && (worst == groups.size() || costs[g] > costs[worst])) worst = g;
    }
    if (worst == groups.size()) break;
    SplitTiles(work, groups[worst], low, high);
    const uint32_t p = static_cast<uint32_t>(worst);
    const uint32_t q = static_cast<uint32_t>(work.palettes.size());
    work.palettes.push_back(Palette{});
    work.palettes[p] = Palette{};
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
    work.palettes[worst] = Palette{};
    work.palettes[empty] = Palette{};
    error_of[worst] = FitPalette(work, low, work.palettes[worst], kStartPasses);
    error_of[empty] = FitPalette(work, high, work.palettes[empty], kStartPasses);
    tiles_in[worst] = static_cast<uint32_t>(low.size());
    tiles_in[empty] = static_cast<uint32_t>(high.size());
    reseeded = true;
  }
  return reseeded;
}

// Tiles to their best palettes and palettes to their tiles, in turn.
void RefineAll(FitWork& work, int rounds) {
  std::vector<uint32_t> all(work.palettes.size());
  for (size_t p = 0; p < all.size(); ++p) all[p] = static_cast<uint32_t>(p);
  std::vector<uint32_t> of;
  for (int round = 0; round < rounds; ++round) {
    double total = 0;
    const size_t changed = AssignTiles(work, work.opaque, all.data(), all.size(), total);
    const bool reseeded = round + 1 < rounds && ReseedEmptyPalettes(work);
    if (changed == 0 && round > 0 && !reseeded) break;
    for (uint32_t p = 0; p < all.size(); ++p) {
      TilesOf(work, work.opaque, p, of);
      if (!of.empty()) FitPalette(work, of, work.palettes[p], round + 1 == rounds ? kLastPasses : kRefinePasses);
    }
  }
  double total = 0;
  AssignTiles(work, work.opaque, all.data(), all.size(), total);
}

constexpr size_t kMaxTileSideForDiffusion = 32;
constexpr size_t kMaxFitTilePixels = kMaxTileSideForDiffusion * kMaxTileSideForDiffusion;
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// The pixels of the band's tile in column in its palette's colours.
void DrawTile(const uint32_t* band, size_t width, size_t side, size_t column, const Palette& palette,
              FitDither dither, uint16_t* shown) {
  int32_t error[2][kMaxTileSideForDiffusion + 2][3] = {};
  for (size_t y = 0; y < side; ++y) {
    const size_t at = y * width + column * side;
    int32_t(*here)[3] = error[y & 1];
    int32_t(*below)[3] = error[(y + 1) & 1];
    for (size_t x = 0; x < side + 2; ++x) below[x][0] = below[x][1] = below[x][2] = 0;
    for (size_t x = 0; x < side; ++x) {
      const uint32_t rgb = band[at + x];
      if ((rgb & kFitTransparent) != 0) {
        shown[at + x] = kShownTransparent;
        continue;
      }
      LabColour lab = LabFromRgb(rgb >> 16 & 255u, rgb >> 8 & 255u, rgb & 255u);
      uint32_t pen = 0;
      if (dither == FitDither::kDiffusion) {
        lab.l += here[x + 1][0] / 16;
        lab.a += here[x + 1][1] / 16;
        lab.b += here[x + 1][2] / 16;
        pen = NearestPen(palette, lab);
        const int32_t e[3] = {lab.l - palette.l[pen], lab.a - palette.a[pen], lab.b - palette.b[pen]};
        for (int c = 0; c < 3; ++c) {
          here[x + 2][c] += 7 * e[c];
          below[x][c] += 3 * e[c];
          below[x + 1][c] += 5 * e[c];
          below[x + 2][c] += e[c];
        }
      } else {
        pen = NearestPen(palette, lab);
        if (dither == FitDither::kOrdered && palette.size > 1) {
          // The second nearest colour where the pixel lies far enough
          // towards it, against the pattern's threshold.
          int32_t second_best = INT32_MAX;
          uint32_t second = pen;
          for (uint32_t k = 0; k < palette.size; ++k) {
            const int32_t d = LabDistance2(lab, LabColour{palette.l[k], palette.a[k], palette.b[k]});
            if (k != pen && d < second_best) {
              second_best = d;
              second = k;
            }
          }
          const int64_t dl = palette.l[second] - palette.l[pen], da = palette.a[second] - palette.a[pen],
                        db = palette.b[second] - palette.b[pen];
          const int64_t along = (lab.l - palette.l[pen]) * dl + (lab.a - palette.a[pen]) * da + (lab.b - palette.b[pen]) * db;
          const int64_t length2 = dl * dl + da * da + db * db;
          if (length2 > 0 && 32 * along > (2 * kBayer[y & 3][x & 3] + 1) * length2) pen = second;
        }
      }
      shown[at + x] = palette.colours[pen];
    }
  }
}


// A tile's colours, more than cap, merged into cap: the box of colours with
// the largest weighted spread halved at its weighted median along its
// widest axis, until there are cap boxes; each box becomes its weighted
// mean with the pixels of all its colours. Stable sorts keep it the same on
// every machine.
size_t MergeTileColours(FitTileColour* colours, size_t count, size_t cap) {
  struct Box {
    size_t begin, end;
    double spread;
    int axis;
  };
  auto value = [](const FitTileColour& c, int axis) -> int64_t { return axis == 0 ? c.l : axis == 1 ? c.a : c.b; };
  auto measure = [&](Box& box) {
    int64_t weight = 0, sum[3] = {0, 0, 0}, squares[3] = {0, 0, 0};
    for (size_t i = box.begin; i < box.end; ++i) {
      const int64_t w = colours[i].count;
      weight += w;
      for (int axis = 0; axis < 3; ++axis) {
        const int64_t v = value(colours[i], axis);
        sum[axis] += w * v;
        squares[axis] += w * v * v;
      }
    }
    box.spread = 0;
    box.axis = 0;
    int64_t widest = -1;
    for (int axis = 0; axis < 3; ++axis) {
      // Exact in 64 bits: at most 1024 pixels of values below 2^15.
      const int64_t spread = weight * squares[axis] - sum[axis] * sum[axis];
      box.spread += static_cast<double>(spread) / static_cast<double>(weight);
      if (spread > widest) {
        widest = spread;
        box.axis = axis;
      }
    }
    if (box.end - box.begin < 2) box.spread = 0;
  };
  cap = std::min(cap, kMaxFitTilePixels);  // tiles of up to 32 x 32
  Box boxes[kMaxFitTilePixels];
  size_t box_count = 1;
  boxes[0] = Box{0, count, 0, 0};
  measure(boxes[0]);
  while (box_count < cap) {
    size_t widest = 0;
    for (size_t i = 1; i < box_count; ++i) {
      if (boxes[i].spread > boxes[widest].spread) widest = i;
    }
    const Box box = boxes[widest];
    if (!(box.spread > 0)) break;
    const int axis = box.axis;
    std::stable_sort(colours + box.begin, colours + box.end, [&](const FitTileColour& x, const FitTileColour& y) {
      return value(x, axis) < value(y, axis);
    });
    uint32_t total = 0;
    for (size_t i = box.begin; i < box.end; ++i) total += colours[i].count;
    uint32_t running = 0;
    size_t cut = box.begin + 1;
    for (size_t i = box.begin; i + 1 < box.end; ++i) {
      running += colours[i].count;
      cut = i + 1;
      if (2 * running >= total) break;
    }
    Box low{box.begin, cut, 0, 0}, high{cut, box.end, 0, 0};
    measure(low);
    measure(high);
    boxes[widest] = low;
    boxes[box_count++] = high;
  }
  FitTileColour merged[kMaxFitTilePixels];
  for (size_t k = 0; k < box_count; ++k) {
    int64_t sum[3] = {0, 0, 0};
    int64_t weight = 0;
    for (size_t i = boxes[k].begin; i < boxes[k].end; ++i) {
      const int64_t w = colours[i].count;
      sum[0] += w * colours[i].l;
      sum[1] += w * colours[i].a;
      sum[2] += w * colours[i].b;
      weight += w;
    }
    auto divide = [weight](int64_t v) {
      return static_cast<int16_t>(v >= 0 ? (v + weight / 2) / weight : -((-v + weight / 2) / weight));
    };
    merged[k] = FitTileColour{divide(sum[0]), divide(sum[1]), divide(sum[2]), static_cast<uint16_t>(weight)};
  }
  std::copy(merged, merged + box_count, colours);
  return box_count;
}

// The band's tile in column: its opaque pixels, sorted.
void SortedTilePixels(const uint32_t* band, size_t width, size_t side, size_t column, std::vector<uint32_t>& pixels) {
  pixels.clear();
  for (size_t y = 0; y < side; ++y) {
    const uint32_t* from = band + y * width + column * side;
    for (size_t x = 0; x < side; ++x) {
      if ((from[x] & kFitTransparent) == 0) pixels.push_back(from[x]);
    }
  }
  std::sort(pixels.begin(), pixels.end());
}

}  // namespace

void CountTileColours(const uint32_t* band, int32_t width, int32_t tile_size, std::vector<uint16_t>& counts) {
  const size_t side = static_cast<size_t>(tile_size);
  const size_t across = static_cast<size_t>(width) / side;
  std::vector<uint32_t> pixels;
  pixels.reserve(side * side);
  for (size_t column = 0; column < across; ++column) {
    SortedTilePixels(band, static_cast<size_t>(width), side, column, pixels);
    const size_t distinct = static_cast<size_t>(std::unique(pixels.begin(), pixels.end()) - pixels.begin());
    counts.push_back(static_cast<uint16_t>(distinct));
  }
}

uint32_t TileColourCap(const std::vector<uint16_t>& counts, int32_t tile_size, size_t budget) {
  auto kept = [&](uint32_t cap) {
    size_t total = 0;
    for (uint16_t c : counts) total += std::min<uint32_t>(c, cap);
    return total;
  };
  uint32_t low = 1, high = static_cast<uint32_t>(tile_size) * static_cast<uint32_t>(tile_size);
  if (kept(high) <= budget) return high;
  // The largest cap within the budget: kept(low) fits (or low is 1), kept(high) doesn't.
  while (high - low > 1) {
    const uint32_t middle = low + (high - low) / 2;
    (kept(middle) <= budget ? low : high) = middle;
  }
  return low;
}

void StartFitTiles(int32_t width, int32_t height, int32_t tile_size, uint32_t colour_cap, FitTiles& tiles) {
  tiles.width = width;
  tiles.height = height;
  tiles.tile_size = tile_size;
  tiles.colour_cap = std::max<uint32_t>(colour_cap, 1);
  tiles.colours.clear();
  tiles.first_colour.assign(1, 0);
  tiles.scratch.clear();
}

void GatherFitBand(const uint32_t* band, FitTiles& tiles) {
  const size_t side = static_cast<size_t>(tiles.tile_size);
  const size_t width = static_cast<size_t>(tiles.width);
  std::vector<uint32_t>& pixels = tiles.scratch;
  for (size_t column = 0; column < width / side; ++column) {
    SortedTilePixels(band, width, side, column, pixels);
    const size_t begin = tiles.colours.size();
    for (size_t i = 0; i < pixels.size();) {
      size_t j = i;
      while (j < pixels.size() && pixels[j] == pixels[i]) ++j;
      const uint32_t rgb = pixels[i];
      const LabColour lab = LabFromRgb(rgb >> 16 & 255u, rgb >> 8 & 255u, rgb & 255u);
      tiles.colours.push_back(FitTileColour{static_cast<int16_t>(lab.l), static_cast<int16_t>(lab.a),
                                            static_cast<int16_t>(lab.b), static_cast<uint16_t>(j - i)});
      i = j;
    }
    const size_t count = tiles.colours.size() - begin;
    if (count > tiles.colour_cap) {
      const size_t kept = MergeTileColours(tiles.colours.data() + begin, count, tiles.colour_cap);
      tiles.colours.resize(begin + kept);
    }
    tiles.first_colour.push_back(static_cast<uint32_t>(tiles.colours.size()));
  }
}

void ChooseFitPalettes(const FitTiles& tiles, uint32_t palette_count, FitPalettes& chosen) {
  FitWork work;
  work.tiles = &tiles;
  work.grid.resize(kBoardColours);
  for (uint32_t c = 0; c < kBoardColours; ++c) work.grid[c] = LabFromBoardColour(c);
  const size_t tile_count = tiles.first_colour.size() - 1;
  for (size_t t = 0; t < tile_count; ++t) {
    if (tiles.first_colour[t + 1] > tiles.first_colour[t]) work.opaque.push_back(static_cast<uint32_t>(t));
  }
  work.palette_of_tile.assign(tile_count, 0);
  work.tile_cost.assign(tile_count, 0);
  if (!work.opaque.empty()) {
    StartPalettes(work, std::clamp<uint32_t>(palette_count, 1, kMaxFitPalettes));
    RefineAll(work, kRounds);
  }
  if (work.palettes.empty()) work.palettes.emplace_back();
  chosen.palette_of_tile = std::move(work.palette_of_tile);
  chosen.palettes.assign(work.palettes.size(), ColourSet{});
  for (size_t p = 0; p < work.palettes.size(); ++p) {
    chosen.palettes[p].size = static_cast<uint8_t>(work.palettes[p].size);
    std::copy(work.palettes[p].colours, work.palettes[p].colours + work.palettes[p].size, chosen.palettes[p].colours);
  }
}

void DrawFitBand(const FitPalettes& chosen, const uint32_t* band, int32_t width, int32_t tile_size, size_t band_row,
                 FitDither dither, uint16_t* shown) {
  const size_t side = static_cast<size_t>(tile_size);
  const size_t across = static_cast<size_t>(width) / side;
  Palette palettes[kMaxFitPalettes];
  const size_t count = std::min<size_t>(chosen.palettes.size(), kMaxFitPalettes);
  for (size_t p = 0; p < count; ++p) {
    Palette& palette = palettes[p];
    palette.size = chosen.palettes[p].size;
    std::copy(chosen.palettes[p].colours, chosen.palettes[p].colours + palette.size, palette.colours);
    for (size_t k = 0; k < kLanes; ++k) {
      const LabColour lab = LabFromBoardColour(palette.colours[k < palette.size ? k : 0]);
      palette.l[k] = lab.l;
      palette.a[k] = lab.a;
      palette.b[k] = lab.b;
    }
  }
  for (size_t column = 0; column < across; ++column) {
    const uint32_t p = chosen.palette_of_tile[band_row * across + column];
    DrawTile(band, static_cast<size_t>(width), side, column, palettes[p < count ? p : 0], dither, shown);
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
  for (size_t band = 0; band < bands; ++band) GatherFitBand(picture.pixels + band * band_pixels, tiles);
  FitPalettes chosen;
  ChooseFitPalettes(tiles, palette_count, chosen);
  fit.shown.assign(band_pixels * bands, kShownTransparent);
  for (size_t band = 0; band < bands; ++band) {
    DrawFitBand(chosen, picture.pixels + band * band_pixels, picture.width, picture.tile_size, band, dither,
                fit.shown.data() + band * band_pixels);
  }
  fit.palettes = std::move(chosen.palettes);
  fit.palette_of_tile = std::move(chosen.palette_of_tile);
}

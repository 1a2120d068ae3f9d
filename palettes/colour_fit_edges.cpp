// The colour fit's last step: palettes made to agree where their tiles meet,
// so that a ramp crossing a tile edge into another palette is drawn there in
// the same colours on both sides.

#include <algorithm>
#include <cmath>

#include "palettes/colour_fit_parts.h"

namespace {

// The mean error (drawn minus source, OKLab) of an edge strip drawn in the
// palette, and its pixels.
struct StripError {
  double v[3] = {0, 0, 0};
  double source[3] = {0, 0, 0};  // the strip's mean colour
  uint32_t pixels = 0;
};
StripError ErrorOfStrip(const FitTiles& tiles, uint32_t strip, const LanePalette& palette) {
  StripError error;
  for (uint32_t e = tiles.first_edge_colour[strip]; e < tiles.first_edge_colour[strip + 1]; ++e) {
    const FitTileColour& c = tiles.edge_colours[e];
    const LabColour lab{c.l, c.a, c.b};
    const uint32_t pen = NearestPenWithHue(palette, lab, FitHueOf(c.l, c.a, c.b));
    error.v[0] += c.count * static_cast<double>(palette.l[pen] - c.l);
    error.v[1] += c.count * static_cast<double>(palette.a[pen] - c.a);
    error.v[2] += c.count * static_cast<double>(palette.b[pen] - c.b);
    error.source[0] += c.count * static_cast<double>(c.l);
    error.source[1] += c.count * static_cast<double>(c.a);
    error.source[2] += c.count * static_cast<double>(c.b);
    error.pixels += c.count;
  }
  if (error.pixels > 0) {
    for (double& v : error.v) v /= error.pixels;
    for (double& v : error.source) v /= error.pixels;
  }
  return error;
}

double StepBetween(const StripError& x, const StripError& y) {
  const double dl = x.v[0] - y.v[0], da = x.v[1] - y.v[1], db = x.v[2] - y.v[2];
  return std::sqrt(dl * dl + da * da + db * db);
}

// An edge between a tile of the palette and one of another: the strips either
// side of it (4 t + edge) and the other tile's palette.
struct PaletteEdge {
  uint32_t own = 0;
  uint32_t other = 0;
  uint32_t other_palette = 0;
};

// The palette's edges' steps: each edge's own strip drawn in the palette,
// the difference of its mean error from the other side's (the seam the
// tile grid shows), summed.
double StepsOfEdges(const FitTiles& tiles, const std::vector<PaletteEdge>& edges, const std::vector<StripError>& others,
                    const LanePalette& palette) {
  double steps = 0;
  for (size_t i = 0; i < edges.size(); ++i) steps += StepBetween(ErrorOfStrip(tiles, edges[i].own, palette), others[i]);
  return steps;
}

// How much a palette's tiles' error may rise for its edges to agree with its
// neighbours' (a share), the colours it takes at most, and, for each one, the
// colours weighed (those the neighbours would draw most of its edge strips
// in) and its colours of least use weighed for their place: weighing twice
// as many of either moves the seams by a hundredth at most.
constexpr double kAgreeRise = 0.005;
constexpr uint32_t kAgreeSwaps = 8;
constexpr size_t kAgreeWanted = 4, kAgreeLeastUsed = 4;
// Strips either side of an edge whose mean colours lie within this (0.1 in
// OKLab) are taken for one ramp crossing it.
constexpr double kAlikeStrips = 0.1 * kLabScale;

}  // namespace

// Where a palette's tiles meet tiles of other palettes, a ramp that crosses
// the edge is drawn in the colours of two palettes, and its error steps
// there when they differ: a distance fit can't see it, since two palettes
// both near a colour may draw it from opposite sides. So each palette in
// turn takes, in place of one of its colours of least use, a colour a
// palette beside it would draw its edge strips in, when that lowers the
// steps across its edges and its tiles' error rises by at most kAgreeRise
// in all.
void AgreeAcrossEdges(const FitTiles& tiles, const std::vector<LabColour>& grid, const std::vector<FitHue>& colour_hue,
                      const std::vector<uint32_t>& opaque, const std::vector<uint32_t>& palette_of_tile,
                      std::vector<LanePalette>& palettes, std::vector<double>& tile_cost) {
  if (tiles.first_edge_colour.size() != 4 * (tiles.first_colour.size() - 1) + 1) return;
  const uint32_t across = static_cast<uint32_t>(tiles.width / tiles.tile_size);
  const uint32_t down = static_cast<uint32_t>(tiles.height / tiles.tile_size);
  const size_t count = palettes.size();
  std::vector<std::vector<PaletteEdge>> edges_of(count);
  for (uint32_t t : opaque) {
    const uint32_t x = t % across, y = t / across, p = palette_of_tile[t];
    auto add = [&](uint32_t n, FitEdge own, FitEdge facing) {
      if (tiles.first_colour[n + 1] == tiles.first_colour[n] || palette_of_tile[n] == p) return;
      edges_of[p].push_back(PaletteEdge{4 * t + own, 4 * n + facing, palette_of_tile[n]});
    };
    if (y > 0) add(t - across, kTopEdge, kBottomEdge);
    if (y + 1 < down) add(t + across, kBottomEdge, kTopEdge);
    if (x > 0) add(t - 1, kLeftEdge, kRightEdge);
    if (x + 1 < across) add(t + 1, kRightEdge, kLeftEdge);
  }
  std::vector<uint32_t> of;
  for (uint32_t p = 0; p < count; ++p) {
    // Only the edges a ramp crosses, where the strips either side are
    // alike in their mean colour: beside a tile of noise the step is not
    // the palettes' doing, and shows little.
    std::vector<PaletteEdge> edges;
    std::vector<StripError> others;
    for (const PaletteEdge& edge : edges_of[p]) {
      const StripError own = ErrorOfStrip(tiles, edge.own, palettes[p]);
      const StripError other = ErrorOfStrip(tiles, edge.other, palettes[edge.other_palette]);
      const double dl = own.source[0] - other.source[0], da = own.source[1] - other.source[1],
                   db = own.source[2] - other.source[2];
      if (!(dl * dl + da * da + db * db <= kAlikeStrips * kAlikeStrips)) continue;
      edges.push_back(edge);
      others.push_back(other);
    }
    if (edges.empty()) continue;
    of.clear();
    for (uint32_t t : opaque) {
      if (palette_of_tile[t] == p) of.push_back(t);
    }
    double own_error = 0;
    for (uint32_t t : of) own_error += tile_cost[t];
    const double allowed = own_error * (1 + kAgreeRise);
    double steps = StepsOfEdges(tiles, edges, others, palettes[p]);
    for (uint32_t swap = 0; swap < kAgreeSwaps; ++swap) {
      LanePalette& palette = palettes[p];
      // The colours the other palettes would draw this palette's strips in,
      // by pixels.
      std::vector<std::pair<uint64_t, uint16_t>> wanted;
      for (const PaletteEdge& edge : edges) {
        const LanePalette& other = palettes[edge.other_palette];
        for (uint32_t e = tiles.first_edge_colour[edge.own]; e < tiles.first_edge_colour[edge.own + 1]; ++e) {
          const FitTileColour& c = tiles.edge_colours[e];
          const uint16_t colour = other.colours[NearestPenWithHue(other, LabColour{c.l, c.a, c.b}, FitHueOf(c.l, c.a, c.b))];
          if (std::find(palette.colours, palette.colours + palette.size, colour) != palette.colours + palette.size) continue;
          auto found = std::find_if(wanted.begin(), wanted.end(), [&](const auto& w) { return w.second == colour; });
          if (found == wanted.end()) {
            wanted.emplace_back(c.count, colour);
          } else {
            found->first += c.count;
          }
        }
      }
      if (wanted.empty()) break;
      std::sort(wanted.begin(), wanted.end(), [](const auto& x, const auto& y) {
        return x.first != y.first ? x.first > y.first : x.second < y.second;
      });
      if (wanted.size() > kAgreeWanted) wanted.resize(kAgreeWanted);
      // The palette's colours by use (pixels of its tiles drawn in them).
      std::vector<std::pair<uint64_t, uint32_t>> use(palette.size);
      for (uint32_t k = 0; k < palette.size; ++k) use[k] = {0, k};
      for (uint32_t t : of) {
        for (uint32_t e = tiles.first_colour[t]; e < tiles.first_colour[t + 1]; ++e) {
          const FitTileColour& c = tiles.colours[e];
          use[NearestPenWithHue(palette, LabColour{c.l, c.a, c.b}, colour_hue[e])].first += c.count;
        }
      }
      std::sort(use.begin(), use.end());
      std::vector<int> removals;
      if (palette.size < kPaletteColours) removals.push_back(-1);
      for (size_t k = 0; k < use.size() && removals.size() < kAgreeLeastUsed; ++k) removals.push_back(static_cast<int>(use[k].second));
      LanePalette best_trial;
      double best_steps = steps;
      bool found = false;
      for (const auto& w : wanted) {
        for (int r : removals) {
          LanePalette trial = palette;
          if (r < 0) {
            trial.colours[trial.size++] = w.second;
          } else {
            trial.colours[r] = w.second;
          }
          std::sort(trial.colours, trial.colours + trial.size);
          SetLanes(trial, grid);
          const double trial_steps = StepsOfEdges(tiles, edges, others, trial);
          if (!(trial_steps < best_steps)) continue;
          double trial_error = 0;
          for (size_t i = 0; i < of.size() && trial_error <= allowed; ++i) {
            trial_error += FitTileCost(tiles, colour_hue, of[i], trial, allowed - trial_error);
          }
          if (trial_error <= allowed) {
            best_steps = trial_steps;
            best_trial = trial;
            found = true;
          }
        }
      }
      if (!found) break;
      palette = best_trial;
      steps = best_steps;
    }
    for (uint32_t t : of) tile_cost[t] = FitTileCost(tiles, colour_hue, t, palettes[p]);
  }
}


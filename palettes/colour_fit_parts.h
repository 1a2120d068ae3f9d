#pragma once

// What the colour fit's own files share (colour_fit.cpp chooses the palettes,
// colour_fit_median_cut.cpp cuts colours into boxes, colour_fit_draw.cpp
// draws the tiles): not for use outside the fit.

#include <cstddef>
#include <cmath>
#include <cstdint>
#include <vector>

#include "palettes/colour_fit.h"
#include "palettes/colour_space.h"

// What keeps dark colours' hue: in the darks the board's 4-bit grid is
// coarse, and the nearest colour in OKLab is often one of another hue (a
// dark purple sky drawn slate grey and maroon). So a colour of lightness
// under 0.4 (fully under 0.3) and chroma over 0.02 (fully over 0.03) adds
// to its distance from a colour kFitHueWeight times its own chroma times
// the chord between their hue directions (2 sin of half the hue turned; 1
// for a grey): weight is that product before the chord, u and v the hue
// direction (a and b over the chroma). Zero for every other colour, whose
// distances stay plain OKLab.
constexpr float kFitHueWeight = 1.0f;
struct FitHue {
  float weight = 0;
  float u = 0;
  float v = 0;
};
FitHue FitHueOf(int32_t l, int32_t a, int32_t b);
// Whether FitHueOf's weight is above zero (integers only: cheap to ask first).
inline bool HasHueTerm(int32_t l, int32_t a, int32_t b) {
  constexpr int32_t kNone = 4 * kLabScale / 10;
  constexpr int32_t kLeast = 2 * kLabScale / 100;
  return l < kNone && a * a + b * b > kLeast * kLeast;
}
// A board colour's hue direction (0, 0 for a grey: chroma under 0.005).
FitHue BoardHueOf(const LabColour& lab);
inline float HueCost(const FitHue& x, float u, float v) {
  const float du = x.u - u, dv = x.v - v;
  return x.weight * std::sqrt(du * du + dv * dv);
}

// One distinct colour of a tile (or of a palette's tiles together), with how
// many pixels have it; OKLab at kLabScale fits 16 bits, which keeps a
// picture's entries small.
struct FitEntry {
  int16_t l = 0;
  int16_t a = 0;
  int16_t b = 0;
  uint32_t count = 0;
};

inline LabColour LabOf(const FitEntry& e) { return LabColour{e.l, e.a, e.b}; }

constexpr size_t kLanes = 16;

// A palette's colours, and their OKLab values in lanes for the nearest
// search (the lanes past its colours repeat its first).
struct LanePalette {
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
  // Each colour's hue direction (BoardHueOf).
  float uf[kLanes] = {};
  float vf[kLanes] = {};
};

// Lane k of the palette from a colour's OKLab value.
inline void SetLane(LanePalette& palette, size_t k, const LabColour& lab) {
  palette.l[k] = lab.l;
  palette.a[k] = lab.a;
  palette.b[k] = lab.b;
  palette.lf[k] = static_cast<float>(lab.l);
  palette.af[k] = static_cast<float>(lab.a);
  palette.bf[k] = static_cast<float>(lab.b);
  const FitHue hue = BoardHueOf(lab);
  palette.uf[k] = hue.u;
  palette.vf[k] = hue.v;
}

// Fills the palette's lanes from its colours.
void SetPaletteLanes(LanePalette& palette);
// The same from the board colours' OKLab values (grid, each board colour's).
inline void SetLanes(LanePalette& palette, const std::vector<LabColour>& grid) {
  for (size_t k = 0; k < kLanes; ++k) SetLane(palette, k, grid[palette.colours[k < palette.size ? k : 0]]);
}
// The index of the palette's colour nearest x (with x's hue term).
uint32_t NearestPenWithHue(const LanePalette& palette, const LabColour& x, const FitHue& hue);

// The largest tiles the fit merges and draws: 32 x 32.
constexpr size_t kMaxFitTileSide = 32;
constexpr size_t kMaxFitTilePixels = kMaxFitTileSide * kMaxFitTileSide;

// 128 bits, for the median cut's exact spreads (a GNU extension that g++ and
// clang have on every 64-bit target).
__extension__ using FitWide = unsigned __int128;

// A box of the median cut: entries order[begin] to order[end - 1].
struct MedianCutBox {
  uint32_t begin = 0;
  uint32_t end = 0;
  // The weight times the weighted sum of squared deviations from the mean,
  // over the three axes (exact: see colour_fit_median_cut.cpp), and the
  // weight: the box's spread is their quotient.
  FitWide spread = 0;
  uint64_t weight = 0;
  int axis = 0;  // the axis of the largest spread
};

// Cuts the entries (weights summing below 2^31) into at most cap boxes: the
// box of the largest weighted spread is halved at its weighted median along
// its widest axis (a stable sort, so ties keep their order), until there are
// cap boxes or none has a spread. order (count long) receives the entries'
// indices box after box, boxes (cap long) the boxes; returns how many.
size_t MedianCutColours(const FitEntry* entries, size_t count, size_t cap, uint32_t* order, MedianCutBox* boxes);

// The weighted mean of entries order[0] to order[count - 1], rounded to
// nearest (halves away from zero).
LabColour MeanOfEntries(const FitEntry* entries, const uint32_t* order, size_t count);

// A tile's colours, more than cap, merged into cap (at most
// kMaxFitTilePixels) by the median cut, each box becoming its weighted mean
// with the pixels of all its colours; returns how many remain.
size_t MergeTileColours(FitTileColour* colours, size_t count, size_t cap);

// The flat tiles (colour_fit_ramps.cpp): tiles whose pixels' nearest board
// colours (with the hue term) are at most most_colours, and those sets.
struct FlatTiles {
  std::vector<uint32_t> tiles;          // ascending
  std::vector<uint32_t> set_of_tile;    // each one's set
  std::vector<ColourSet> sets;          // distinct
  std::vector<uint64_t> pixels_of_set;  // the pixels of each set's tiles
  uint64_t pixels = 0;                  // the flat tiles' pixels
};
// The board colours by lightness (ties by colour), for the search below.
std::vector<uint16_t> BoardColoursByLightness(const std::vector<LabColour>& grid);
// The board colour of least distance plus hue term from x (the lowest among
// equals); by_lightness lets the search stop once the lightness alone is
// further than the best found.
uint16_t NearestBoardColourWithHue(const LabColour& x, const FitHue& hue, const std::vector<LabColour>& grid,
                                   const std::vector<FitHue>& grid_hue, const std::vector<uint16_t>& by_lightness);
// With keep above 0, the other tiles go to others, each with its keep
// nearest colours of the most pixels.
void GatherFlatTiles(const FitTiles& tiles, const std::vector<FitHue>& colour_hue, const std::vector<LabColour>& grid,
                     const std::vector<FitHue>& grid_hue, const std::vector<uint16_t>& by_lightness,
                     size_t most_colours, size_t keep, FlatTiles& flat, FlatTiles& others);
// Their sets packed into at most palette_budget palettes (PackColourSets),
// the sets of the most pixels first, as many as fit; the flat tiles of
// the sets left out are left out.
struct FlatTilePacking {
  std::vector<ColourSet> palettes;
  std::vector<uint32_t> flat_tiles;       // the tiles packed, ascending
  std::vector<uint32_t> palette_of_flat;  // each one's palette
};
void PackFlatTiles(const FlatTiles& flat, uint32_t palette_budget, FlatTilePacking& packing);

// The tile's error drawn in the palette: the sum over its pixels of the
// distance (with the hue term) to the nearest colour; stops once past limit,
// which is then all that is known of it.
double FitTileCost(const FitTiles& tiles, const std::vector<FitHue>& colour_hue, uint32_t tile, const LanePalette& palette,
                   double limit = 1e300);

// The palettes made to agree across the edges where tiles of two palettes
// meet (colour_fit_edges.cpp): grid holds each board colour's OKLab,
// colour_hue each tile colour's hue term, tile_cost each tile's error in its
// palette (kept up to date). Needs the tiles' edge strips (FitTiles).
void AgreeAcrossEdges(const FitTiles& tiles, const std::vector<LabColour>& grid, const std::vector<FitHue>& colour_hue,
                      const std::vector<uint32_t>& opaque, const std::vector<uint32_t>& palette_of_tile,
                      std::vector<LanePalette>& palettes, std::vector<double>& tile_cost);

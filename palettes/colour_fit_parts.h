#pragma once

// What the colour fit's own files share (colour_fit.cpp chooses the palettes,
// colour_fit_median_cut.cpp cuts colours into boxes, colour_fit_draw.cpp
// draws the tiles): not for use outside the fit.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "palettes/colour_fit.h"
#include "palettes/colour_space.h"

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
};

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

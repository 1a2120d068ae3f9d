#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "palettes/palette_packing.h"

// Fitting a picture's colours into K palettes of 15 board colours, each tile
// drawn in the colours of one of them: palettes and each tile's palette are
// chosen together to bring the picture, as the board shows it, close to the
// source in OKLab. Colours, their means and the median cut are integers;
// the sums of distances (square roots of integers) are floating point in a
// fixed order and without fused multiply-add, so that the same picture gives
// the same fit in every build and on every machine.

enum class FitDither { kNone, kOrdered, kDiffusion };

// A source pixel: 0xRRGGBB, or kFitTransparent.
constexpr uint32_t kFitTransparent = 0xFF000000u;
// A drawn pixel: a board colour 0xRGB, or kShownTransparent.
constexpr uint16_t kShownTransparent = 0xFFFF;

constexpr uint32_t kMaxFitPalettes = 32;

struct FitPicture {
  const uint32_t* pixels = nullptr;  // width x height, row after row
  int32_t width = 0;                 // both multiples of tile_size
  int32_t height = 0;
  int32_t tile_size = 16;            // 8 to 32
  // Whether neighbouring tiles are neighbours in the picture (a scene), which
  // diffusion crosses, or unrelated blocks stacked (a sheet's), each
  // diffused on its own.
  bool tiles_adjoin = false;
};

struct ColourFit {
  std::vector<ColourSet> palettes;        // at most K, each colour ascending
  std::vector<uint32_t> palette_of_tile;  // for each tile, row after row
  std::vector<uint16_t> shown;            // each pixel as drawn
};

// Chooses up to palette_count palettes (1 to kMaxFitPalettes) and draws the
// picture in them; transparent pixels stay transparent. The same as the steps
// below taken over the whole picture.
void FitColours(const FitPicture& picture, uint32_t palette_count, FitDither dither, ColourFit& fit);

// The same fit taken a band (one row of tiles, width x tile_size pixels) at
// a time, for a picture read from its file more than once instead of held
// whole: count each tile's colours, gather them, choose the palettes, draw.

// The most tile colours (over all tiles) the palettes are chosen from: a
// picture with more has each tile's colours merged down to the same cap
// (the most that keeps within this), so that the work of choosing stays
// bounded; the drawing still takes every pixel's own colour.
constexpr size_t kFitColourBudget = 262144;

// One distinct colour (or merged colours) of a tile in OKLab at kLabScale
// (colour_space.h), and how many of the tile's pixels have it.
struct FitTileColour {
  int16_t l = 0;
  int16_t a = 0;
  int16_t b = 0;
  uint16_t count = 0;
};

struct FitTiles {
  int32_t width = 0;      // both multiples of tile_size
  int32_t height = 0;
  int32_t tile_size = 16;
  uint32_t colour_cap = 0;  // most colours kept a tile
  std::vector<FitTileColour> colours;  // tile after tile, row after row
  std::vector<uint32_t> first_colour;  // each tile's first; one more at the end
  // Whether the strips along each tile's edges are gathered (when no tile's
  // colours are merged), the colours a quarter of the tile deep along its
  // top, bottom, left and right edge (FitEdge), where the palettes of
  // neighbouring tiles are made to agree: for a scene (its tiles adjoin)
  // drawn in each pixel's nearest colour or ordered dither. Diffusion draws
  // other colours than the nearest, whose error it carries on.
  bool edge_strips = true;
  std::vector<FitTileColour> edge_colours;  // tile after tile, edge after edge
  std::vector<uint32_t> first_edge_colour;  // each tile's edge's first (4 t + edge), one more at the end; or only 0
  std::vector<uint32_t> scratch;            // one tile's pixels
};

enum FitEdge : uint32_t { kTopEdge = 0, kBottomEdge = 1, kLeftEdge = 2, kRightEdge = 3 };

struct FitPalettes {
  std::vector<ColourSet> palettes;        // at most K, each colour ascending
  std::vector<uint32_t> palette_of_tile;  // for each tile, row after row
  // The diffusion's error carried from a band into the next (DrawFitBand):
  // two rows of (width + 2) x 3, and the band the first is for.
  std::vector<int32_t> diffused;
  size_t diffused_band = 0;
  bool tiles_adjoin = true;  // as FitPicture's
};

// Appends how many distinct opaque colours each tile of the band has.
void CountTileColours(const uint32_t* band, int32_t width, int32_t tile_size, std::vector<uint16_t>& counts);
// The most colours a tile may keep so that all tiles together keep at most
// budget (every tile's own count when they do already; at least 1).
uint32_t TileColourCap(const std::vector<uint16_t>& counts, int32_t tile_size, size_t budget);
void StartFitTiles(int32_t width, int32_t height, int32_t tile_size, uint32_t colour_cap, FitTiles& tiles);
// Gathers the next band's tiles, bands in order from the top.
void GatherFitBand(const uint32_t* band, FitTiles& tiles);
void ChooseFitPalettes(const FitTiles& tiles, uint32_t palette_count, FitPalettes& chosen);
// Draws band band_row (from 0 at the top) into shown, its width x tile_size
// pixels; with diffusion the bands are to be drawn in order from the top
// (the error crosses from one into the next through chosen.diffused).
void DrawFitBand(FitPalettes& chosen, const uint32_t* band, int32_t width, int32_t tile_size, size_t band_row,
                 FitDither dither, uint16_t* shown);

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "palette_packing.h"

// Fitting a picture's colours into K palettes of 15 board colours, each tile
// drawn in the colours of one of them: palettes and each tile's palette are
// chosen together to bring the picture, as the board shows it, close to the
// source in OKLab. Integer arithmetic and a fixed order throughout, so the
// same picture always gives the same fit.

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
  int32_t tile_size = 16;
};

struct ColourFit {
  std::vector<ColourSet> palettes;        // at most K, each colour ascending
  std::vector<uint32_t> palette_of_tile;  // for each tile, row after row
  std::vector<uint16_t> shown;            // each pixel as drawn
};

// Chooses up to palette_count palettes (1 to kMaxFitPalettes) and draws the
// picture in them; transparent pixels stay transparent.
void FitColours(const FitPicture& picture, uint32_t palette_count, FitDither dither, ColourFit& fit);

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "palettes/colour_fit.h"

// A picture's colours as the cutters see them (SceneCut, SpriteCut): the
// options that say how, and each pixel a board colour 0xRGB or transparent.
// Shared so that every cutter reads the same picture the same way.

// A pixel as a key: a board colour 0xRGB (or, with palette rows, a picture
// index), or transparent.
constexpr uint16_t kTransparentKey = 0xFFFF;
static_assert(kTransparentKey == kShownTransparent, "a redrawn picture's transparency is the cut's");

struct ColourOptions {
  uint32_t palette_base = 0;  // 0 to 31
  bool allow_flips = true;
  bool has_transparent_colour = false;
  uint32_t transparent_colour = 0;  // 0xRRGGBB, for pictures without alpha
  // An indexed picture drawn in 16-colour rows: index i is pen i mod 16 of
  // palette i / 16, pen 15 transparent.
  bool palette_rows = false;
};

// The options --palette-base, --no-flip, --transparent and --palette-rows
// from their values (nullptr when not given), or false with one line in
// refusal.
bool TakeColourOptions(const char* palette_base, const char* no_flip, const char* transparent,
                       const char* palette_rows, ColourOptions& options, std::string& refusal);

// What the cutters' refusals of crowded tiles and of too many palettes add.
constexpr const char* kFitHint = "--fit K redraws the picture in K palettes";

// The options --fit K and --dither from their values (nullptr when not
// given), after --palette-base and --palette-rows: palettes stays 0 without
// --fit. redrawn names what a fit redraws ("picture", "sheet") and owner the
// palettes it has ("the layer has", "the objects have"), for the refusals.
struct FitOptions {
  uint32_t palettes = 0;
  FitDither dither = FitDither::kNone;
};
bool TakeFitOptions(const char* fit, const char* dither, bool palette_rows, uint32_t palette_base, const char* redrawn,
                    const char* owner, FitOptions& options, std::string& refusal);

// count RGBA pixels as keys: alpha below 128, or the transparent colour
// when one is set, is transparent.
void KeysFromRgba(const ColourOptions& options, const uint8_t* rgba, size_t count, uint16_t* keys);

// count RGBA pixels as the colour fit takes them: 0xRRGGBB, or
// kFitTransparent where KeysFromRgba sees transparency.
void FitPixelsFromRgba(const ColourOptions& options, const uint8_t* rgba, size_t count, uint32_t* pixels);

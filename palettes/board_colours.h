#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "palettes/palette_packing.h"

// A picture's colours as the cutters see them (SceneCut, SpriteCut): each
// pixel a board colour 0xRGB or transparent, and the palette words they
// write. Shared so that every cutter reads the same picture the same way.

// A pixel as a key: a board colour 0xRGB (or, with palette rows, a picture
// index), or transparent.
constexpr uint16_t kTransparentKey = 0xFFFF;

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

// count RGBA pixels as keys: alpha below 128, or the transparent colour
// when one is set, is transparent.
void KeysFromRgba(const ColourOptions& options, const uint8_t* rgba, size_t count, uint16_t* keys);

// The Palettes file of packed palettes: 32 bytes a palette, colour k as pen k,
// pens past the colours and pen 15 black. pen_of[p x kBoardColours + colour]
// gets each colour's pen in palette p (pen_of may be nullptr).
void WritePackedPalettes(const std::vector<ColourSet>& palettes, std::vector<uint8_t>& file, uint8_t* pen_of);

// The Palettes file for palette rows 0 to count - 1: the picture's 8-bit
// colours (768 bytes) 16 to a palette.
void WritePaletteRows(const uint8_t* colours, uint32_t count, std::vector<uint8_t>& file);

#pragma once

#include <cstdint>
#include <vector>

#include "palettes/palette_packing.h"

// The palettes of a cut (SceneCut, SpriteCut) and the Palettes file they
// make.

// The Palettes file of packed palettes: 32 bytes a palette, colour k as pen k,
// pens past the colours and pen 15 black. pen_of[p x kBoardColours + colour]
// gets each colour's pen in palette p (pen_of may be nullptr).
void WritePackedPalettes(const std::vector<ColourSet>& palettes, std::vector<uint8_t>& file, uint8_t* pen_of);

// The Palettes file for palette rows 0 to count - 1: the picture's 8-bit
// colours (768 bytes) 16 to a palette.
void WritePaletteRows(const uint8_t* colours, uint32_t count, std::vector<uint8_t>& file);

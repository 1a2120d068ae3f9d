#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "board/palette_word.h"
#include "board/scroll_layout.h"

// The Palettes file the cutters write and TileView reads: palettes of 16
// big-endian palette words (kPaletteBytes, board/palette_word.h) one after
// another, the first being the palette base's.

// A file of count palettes, every word 0 until set.
void StartPalettesFile(size_t count, std::vector<uint8_t>& file);
// Pen pen (0 to 15) of palette palette of the file.
void SetPalettesFileWord(std::vector<uint8_t>& file, size_t palette, size_t pen, uint16_t word);

// A file read back: how many palettes it holds, and the first of them, as
// many as the board names (kMaxPalettes).
struct PalettesFile {
  uint64_t count = 0;
  uint8_t words[kMaxPalettes * kPaletteBytes] = {};
};

// Reads the file: a whole number, at least one, of palettes. On failure
// refusal holds one line.
bool LoadPalettesFile(const char* name, PalettesFile& file, std::string& refusal);

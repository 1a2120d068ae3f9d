#include "cutter/cut_palettes.h"

#include "board/palette_word.h"
#include "board/palettes_file.h"

void WritePackedPalettes(const std::vector<ColourSet>& palettes, std::vector<uint8_t>& file, uint8_t* pen_of) {
  const size_t count = palettes.size();
  StartPalettesFile(count, file);
  for (size_t p = 0; p < count; ++p) {
    const ColourSet& palette = palettes[p];
    for (size_t k = 0; k < 16; ++k) SetPalettesFileWord(file, p, k, PaletteWordOf(0));
    for (size_t k = 0; k < palette.size; ++k) {
      if (pen_of != nullptr) pen_of[p * kBoardColours + palette.colours[k]] = static_cast<uint8_t>(k);
      SetPalettesFileWord(file, p, k, PaletteWordOf(palette.colours[k]));
    }
  }
}

void WritePaletteRows(const uint8_t* colours, uint32_t count, std::vector<uint8_t>& file) {
  StartPalettesFile(count, file);
  for (size_t i = 0; i < static_cast<size_t>(count) * 16; ++i) {
    const uint8_t* rgb = colours + 3 * i;
    SetPalettesFileWord(file, i / 16, i % 16, PaletteWordOf(NearestBoardColour(rgb[0], rgb[1], rgb[2])));
  }
}

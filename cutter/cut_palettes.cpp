#include "cutter/cut_palettes.h"

#include "board/palette_word.h"

namespace {

void StoreWord(std::vector<uint8_t>& file, size_t at, uint16_t word) { StorePaletteWord(file.data() + at, word); }

}  // namespace

void WritePackedPalettes(const std::vector<ColourSet>& palettes, std::vector<uint8_t>& file, uint8_t* pen_of) {
  const size_t count = palettes.size();
  file.assign(count * 32, 0);
  for (size_t p = 0; p < count; ++p) {
    const ColourSet& palette = palettes[p];
    for (size_t k = 0; k < 16; ++k) StoreWord(file, 32 * p + 2 * k, PaletteWordOf(0));
    for (size_t k = 0; k < palette.size; ++k) {
      if (pen_of != nullptr) pen_of[p * kBoardColours + palette.colours[k]] = static_cast<uint8_t>(k);
      StoreWord(file, 32 * p + 2 * k, PaletteWordOf(palette.colours[k]));
    }
  }
}

void WritePaletteRows(const uint8_t* colours, uint32_t count, std::vector<uint8_t>& file) {
  file.assign(static_cast<size_t>(count) * 32, 0);
  for (size_t i = 0; i < static_cast<size_t>(count) * 16; ++i) {
    const uint8_t* rgb = colours + 3 * i;
    StoreWord(file, 2 * i, PaletteWordOf(NearestBoardColour(rgb[0], rgb[1], rgb[2])));
  }
}

/*
 * Expands palette words to 8-bit colours, and proves at compile time that the header's shift
 * arithmetic rounds like the division.
 */
#include "board/palette_word.h"

namespace {

constexpr bool RoundsAsDivisionDoes() {
  for (uint32_t c = 0; c < 256; ++c) {
    if (NearestComponent4(c) != (c + 8) / 17) return false;
  }
  return true;
}
static_assert(RoundsAsDivisionDoes());

uint8_t Shade(unsigned n, unsigned brightness) {
  // Brightness 15 makes the factor 45 / 45, so n = 15 gives 255; brightness 0 makes it 15 / 45,
  // giving 85.
  return static_cast<uint8_t>(n * 0x11u * (0x0Fu + 2u * brightness) / 0x2Du);
}

}  // namespace

BoardColour ColourOfPaletteWord(uint16_t word) {
  const unsigned brightness = static_cast<unsigned>(word) >> 12;
  return {Shade((word >> 8) & 0x0Fu, brightness), Shade((word >> 4) & 0x0Fu, brightness),
          Shade(word & 0x0Fu, brightness)};
}

void BoardColours(const uint8_t* palette_words, BoardColour* colours) {
  for (size_t k = 0; k < 16; ++k) colours[k] = ColourOfPaletteWord(LoadPaletteWord(palette_words + kPaletteWordBytes * k));
}

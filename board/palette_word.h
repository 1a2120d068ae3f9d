#pragma once

#include <cstddef>
#include <cstdint>

// The board's palette word, both ways. A palette is 16 big-endian words;
// word k (pen k) has brightness b in bits 12 to 15 and 4-bit red, green and
// blue in bits 8 to 11, 4 to 7 and 0 to 3.

constexpr size_t kPaletteWordBytes = 2;
constexpr size_t kPaletteBytes = 32;  // 16 words
constexpr uint16_t kFullBrightness = 0xF000;

// A colour as 8-bit red, green and blue.
struct BoardColour {
  uint8_t red, green, blue;
};

inline uint16_t LoadPaletteWord(const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }
inline void StorePaletteWord(uint8_t* at, uint16_t word) {
  at[0] = static_cast<uint8_t>(word >> 8);
  at[1] = static_cast<uint8_t>(word);
}

// What the board shows for a word: each component n becomes
// n x 0x11 x (0x0F + 2b) / 0x2D.
BoardColour ColourOfPaletteWord(uint16_t word);

// The 16 colours of a palette's 32 bytes.
void BoardColours(const uint8_t* palette_words, BoardColour* colours);

// The 4-bit component nearest an 8-bit one, (c + 8) / 17, in arithmetic that
// vectorises.
constexpr uint32_t NearestComponent4(uint32_t c) { return (c + 8) * 241 >> 12; }

// The colour 0xRGB (4 bits each) nearest an 8-bit colour.
constexpr uint16_t NearestBoardColour(uint32_t red, uint32_t green, uint32_t blue) {
  return static_cast<uint16_t>(NearestComponent4(red) << 8 | NearestComponent4(green) << 4 | NearestComponent4(blue));
}

// The word of a colour 0xRGB at full brightness.
constexpr uint16_t PaletteWordOf(uint16_t colour) { return static_cast<uint16_t>(kFullBrightness | colour); }

// The word at full brightness of a colour of 6-bit components (0 to 63, as
// a PCX palette is read): each 4-bit component is the top four bits.
constexpr uint16_t PaletteWordOf6Bit(uint32_t red, uint32_t green, uint32_t blue) {
  return static_cast<uint16_t>(kFullBrightness | ((red >> 2) & 0x0Fu) << 8 | ((green >> 2) & 0x0Fu) << 4 |
                               ((blue >> 2) & 0x0Fu));
}

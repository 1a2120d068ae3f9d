/*
 * Reads the colour options and turns pictures into board colour keys and palettes into file bytes.
 * TakeColourOptions fills the ColourOptions that KeysFromRgba later consults for each pixel's
 * transparency. The two writers size the file themselves and store 16 two-byte words a palette,
 * one from packed colour sets, the other straight from a picture's own colour table.
 */
#include "palettes/board_colours.h"

#include "common/console.h"
#include "common/options.h"
#include "board/palette_word.h"

namespace {

bool ParseHexColour(const char* text, uint32_t& colour, std::string& refusal) {
  const char* digits = text[0] == '#' ? text + 1 : text;
  colour = 0;
  size_t count = 0;
  for (; digits[count] != '\0'; ++count) {
    const char c = digits[count];
    uint32_t value;
    if (c >= '0' && c <= '9') {
      value = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      value = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      value = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      break;
    }
    // Digits past the sixth push the first ones out of the 32 bits, which does no harm because the
    // count refuses such text. #FF8000 gives 0xFF8000, while #F80 is refused with a count of 3.
    colour = colour << 4 | value;
  }
  if (count == 6 && digits[count] == '\0') return true;
  refusal = FormatText("--transparent must be a colour of six hex digits RRGGBB, not \"%s\".\n", text);
  return false;
}

void StoreWord(std::vector<uint8_t>& file, size_t at, uint16_t word) { StorePaletteWord(file.data() + at, word); }

}  // namespace

bool TakeColourOptions(const char* palette_base, const char* no_flip, const char* transparent,
                       const char* palette_rows, ColourOptions& options, std::string& refusal) {
  if (palette_base != nullptr) {
    int32_t base = 0;
    if (!ParseOptionNumber("palette-base", palette_base, 0, 31, base, refusal)) return false;
    options.palette_base = static_cast<uint32_t>(base);
  }
  // Only the presence of this option and of the palette rows one matters; their text isn't looked
  // at.
  options.allow_flips = no_flip == nullptr;
  options.palette_rows = palette_rows != nullptr;
  if (transparent != nullptr) {
    if (!ParseHexColour(transparent, options.transparent_colour, refusal)) return false;
    options.has_transparent_colour = true;
    if (options.palette_rows) {
      refusal = "--transparent and --palette-rows don't go together: with palette rows pen 15 is transparent.\n";
      return false;
    }
  }
  return true;
}

void KeysFromRgba(const ColourOptions& options, const uint8_t* rgba, size_t count, uint16_t* keys) {
  const uint32_t transparent = options.transparent_colour;
  // The flag decides, not the colour, whose default of 0 would otherwise make black pixels
  // transparent.
  if (!options.has_transparent_colour) {
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* p = rgba + 4 * i;
      const uint32_t key = NearestBoardColour(p[0], p[1], p[2]);
      keys[i] = static_cast<uint16_t>(p[3] < 128 ? kTransparentKey : key);
    }
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = rgba + 4 * i;
    // Compared in full 24 bits, before rounding to the board's colours, so that a near shade of
    // the transparent colour stays visible.
    const uint32_t rgb = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    const uint32_t key = NearestBoardColour(p[0], p[1], p[2]);
    keys[i] = static_cast<uint16_t>(p[3] < 128 || rgb == transparent ? kTransparentKey : key);
  }
}

void WritePackedPalettes(const std::vector<ColourSet>& palettes, std::vector<uint8_t>& file, uint8_t* pen_of) {
  const size_t count = palettes.size();
  file.assign(count * 32, 0);
  for (size_t p = 0; p < count; ++p) {
    const ColourSet& palette = palettes[p];
    // Black goes in first and the set's colours then overwrite their pens, so pen 15 stays black
    // only for sets of at most 15 colours.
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
    // Index 35, pen 3 of palette 2, is read from byte 105 and stored at byte 70. Pen 15 gets the
    // picture's colour too, not black.
    const uint8_t* rgb = colours + 3 * i;
    StoreWord(file, 2 * i, PaletteWordOf(NearestBoardColour(rgb[0], rgb[1], rgb[2])));
  }
}

/*
 * Turns the colours of a cut into a Palettes file. MakeCutPalettes takes one of three routes: the
 * picture's own rows, the fitted palettes of a redrawn picture, or a new packing of its colour
 * sets. The last two also give each set its palette and end in WritePackedPalettes, which records
 * the pens as it writes. CutWithFit orders the attempts: one cut of the picture as it is, then at
 * most one after a redraw.
 */
#include "cutter/cut_palettes.h"

#include "board/palette_word.h"
#include "board/palettes_file.h"
#include "board/scroll_layout.h"
#include "common/console.h"

namespace {

// After a redraw every set's colours lie within a fitted palette; a set that
// lies within two takes the first.
void PalettesOfFittedSets(const std::vector<ColourSet>& palettes, const std::vector<ColourSet>& sets,
                          std::vector<uint32_t>& palette_of_set) {
  // One byte for each palette and colour makes the test below a single lookup: colour 5 of palette
  // 2 is at 2 * kBoardColours + 5.
  std::vector<uint8_t> held(palettes.size() * kBoardColours, 0);
  for (size_t p = 0; p < palettes.size(); ++p) {
    for (size_t k = 0; k < palettes[p].size; ++k) held[p * kBoardColours + palettes[p].colours[k]] = 1;
  }
  // A set that no palette holds would keep 0, so the palettes passed must cover every set.
  palette_of_set.assign(sets.size(), 0);
  for (size_t s = 0; s < sets.size(); ++s) {
    const ColourSet& set = sets[s];
    for (size_t p = 0; p < palettes.size(); ++p) {
      size_t k = 0;
      while (k < set.size && held[p * kBoardColours + set.colours[k]] != 0) ++k;
      if (k == set.size) {
        palette_of_set[s] = static_cast<uint32_t>(p);
        break;
      }
    }
  }
}

// The Palettes file of packed palettes, and each palette's pen of each of
// its colours.
void TakePackedPalettes(const std::vector<ColourSet>& packed, CutPalettes& palettes, std::vector<uint8_t>& file) {
  palettes.count = static_cast<uint32_t>(packed.size());
  // Pens past the palette's colours, and pen 15, hold black.
  palettes.pen_of.assign(packed.size() * kBoardColours, 0);
  // pen_of needs its full size by now, as it is written through a bare pointer. A colour the
  // palette lacks reads 0, the same as pen 0, so only colours of that palette may be looked up.
  WritePackedPalettes(packed, file, palettes.pen_of.data());
}

}  // namespace

CutColours ColoursOfCut(const char* name, const char* parts, const char* owner, const ColourOptions& options,
                        uint32_t fit_palettes) {
  // The sets, fitted palettes, highest row and picture colours keep their defaults; the caller
  // sets those its route needs before MakeCutPalettes.
  CutColours colours;
  colours.name = name, colours.parts = parts, colours.owner = owner;
  colours.palette_base = options.palette_base;
  colours.palette_rows = options.palette_rows;
  colours.fit_palettes = fit_palettes;
  return colours;
}

bool MakeCutPalettes(const CutColours& colours, CutPalettes& palettes, std::vector<uint8_t>& file,
                     std::string& refusal) {
  palettes.too_many = false;
  const uint32_t room = kMaxPalettes - colours.palette_base;
  if (colours.palette_rows) {
    // Rows count from 0 and unused ones below the highest are kept: highest row 3 makes 4
    // palettes.
    const uint32_t count = colours.highest_row + 1;
    if (count > room) {
      refusal = FormatText("The %s of %s use palette rows 0 to %u, %u palettes; from --palette-base %u %s %u.\n",
                           colours.parts, colours.name, colours.highest_row, count, colours.palette_base,
                           colours.owner, room);
      return false;
    }
    palettes.count = count;
    WritePaletteRows(colours.picture_colours, count, file);
    return true;
  }
  if (colours.fitted != nullptr) {
    PalettesOfFittedSets(*colours.fitted, *colours.sets, palettes.palette_of_set);
    TakePackedPalettes(*colours.fitted, palettes, file);
    return true;
  }
  // Past K palettes with --fit, the picture is redrawn.
  const uint32_t fit = colours.fit_palettes;
  PalettePacking packing = PackColourSetsForCut(*colours.sets, room, fit);
  const uint32_t count = static_cast<uint32_t>(packing.palettes.size());
  // With room for 8 and K of 4, a packing of 6 is refused here, and too_many tells why; without
  // --fit it passes.
  if (count > room || (fit > 0 && count > fit)) {
    palettes.too_many = true;
    refusal = FormatText("The %s of %s need %u palettes; from --palette-base %u %s %u (%s).\n", colours.parts,
                         colours.name, count, colours.palette_base, colours.owner, room, kFitHint);
    return false;
  }
  TakePackedPalettes(packing.palettes, palettes, file);
  palettes.palette_of_set = std::move(packing.palette_of_set);
  return true;
}

bool CutWithFit(uint32_t fit_palettes, FunctionRef<bool()> cut, FunctionRef<bool()> over_colours,
                FunctionRef<bool()> redraw_and_cut, bool& fitted, std::string& refusal) {
  fitted = false;
  if (cut()) return true;
  // The first cut's refusal stands when no redraw is tried.
  if (fit_palettes == 0 || !over_colours()) return false;
  // The redrawn cut starts afresh: its steps tell a refusal by one being set.
  refusal.clear();
  if (!redraw_and_cut()) return false;
  fitted = true;
  return true;
}

void WritePackedPalettes(const std::vector<ColourSet>& palettes, std::vector<uint8_t>& file, uint8_t* pen_of) {
  const size_t count = palettes.size();
  StartPalettesFile(count, file);
  for (size_t p = 0; p < count; ++p) {
    const ColourSet& palette = palettes[p];
    // Every pen starts black and the colours go over them: 3 colours leave pens 3 to 15 black. Pen
    // 15 stays black only while a palette has at most 15 colours.
    for (size_t k = 0; k < 16; ++k) SetPalettesFileWord(file, p, k, PaletteWordOf(0));
    for (size_t k = 0; k < palette.size; ++k) {
      if (pen_of != nullptr) pen_of[p * kBoardColours + palette.colours[k]] = static_cast<uint8_t>(k);
      SetPalettesFileWord(file, p, k, PaletteWordOf(palette.colours[k]));
    }
  }
}

void WritePaletteRows(const uint8_t* colours, uint32_t count, std::vector<uint8_t>& file) {
  StartPalettesFile(count, file);
  // Colour 35 is at bytes 105 to 107 and becomes pen 3 of palette 2. The 768 bytes hold 256
  // colours, so count may be at most 16.
  for (size_t i = 0; i < static_cast<size_t>(count) * 16; ++i) {
    const uint8_t* rgb = colours + 3 * i;
    SetPalettesFileWord(file, i / 16, i % 16, PaletteWordOf(NearestBoardColour(rgb[0], rgb[1], rgb[2])));
  }
}

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/function_ref.h"
#include "cutter/colour_options.h"
#include "palettes/palette_packing.h"

// The palettes of a cut (SceneCut, SpriteCut), the Palettes file they make,
// and the order of a cut that may redraw its picture in fitted palettes.

// What a cut's palettes come from.
struct CutColours {
  const char* name = "";   // the picture, for refusals
  const char* parts = "";  // what has the colours: "tiles", "frames"
  const char* owner = "";  // whose palettes they are: "the layer has", "the objects have"
  uint32_t palette_base = 0;
  uint32_t fit_palettes = 0;  // --fit K, or 0
  // With palette rows: the highest row the picture uses, and its 8-bit
  // colours (768 bytes).
  bool palette_rows = false;
  uint32_t highest_row = 0;
  const uint8_t* picture_colours = nullptr;
  // Else the colour sets, and once the picture is redrawn the fitted
  // palettes (nullptr before).
  const std::vector<ColourSet>* sets = nullptr;
  const std::vector<ColourSet>* fitted = nullptr;
};

// The colours of a cut of these options and --fit K, before its sets and
// rows are known.
CutColours ColoursOfCut(const char* name, const char* parts, const char* owner, const ColourOptions& options,
                        uint32_t fit_palettes);

struct CutPalettes {
  uint32_t count = 0;                    // palettes in the Palettes file
  std::vector<uint32_t> palette_of_set;  // each set's palette (not with palette rows)
  std::vector<uint8_t> pen_of;           // pen_of[p x kBoardColours + colour]: the colour's pen in palette p
  bool too_many = false;                 // more palettes than the room, or than K: a fit may help
};

// The palettes and the Palettes file (file): with palette rows the picture's
// rows, once redrawn the fitted palettes (each set in the first that holds
// it), else the sets packed within the room from the palette base and, with
// --fit K, within K. On refusal returns false with one line in refusal.
bool MakeCutPalettes(const CutColours& colours, CutPalettes& palettes, std::vector<uint8_t>& file,
                     std::string& refusal);

// The order of a cut that may redraw its picture. cut cuts it in its own
// colours, through its palettes. When that fails only because of the
// colours (over_colours: a part of more than 15, or more palettes than there
// is room for) and --fit K is given (fit_palettes > 0), redraw_and_cut
// redraws the picture in K palettes and cuts it again. A picture that fits
// is cut as it is, --fit or not. fitted says whether it was redrawn. The
// steps put their refusals in refusal, which is emptied before the redraw.
bool CutWithFit(uint32_t fit_palettes, FunctionRef<bool()> cut, FunctionRef<bool()> over_colours,
                FunctionRef<bool()> redraw_and_cut, bool& fitted, std::string& refusal);

// The Palettes file of packed palettes: 32 bytes a palette, colour k as pen k,
// pens past the colours and pen 15 black. pen_of[p x kBoardColours + colour]
// gets each colour's pen in palette p (pen_of may be nullptr).
void WritePackedPalettes(const std::vector<ColourSet>& palettes, std::vector<uint8_t>& file, uint8_t* pen_of);

// The Palettes file for palette rows 0 to count - 1: the picture's 8-bit
// colours (768 bytes) 16 to a palette.
void WritePaletteRows(const uint8_t* colours, uint32_t count, std::vector<uint8_t>& file);

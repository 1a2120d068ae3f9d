#pragma once

// The work of one SpriteCut cut, shared by its steps, each in a file of its
// own: reading the sheet into kept frames (sprite_sheet.cpp), the cover
// search (sprite_cover.cpp), the entries and frames kept once
// (sprite_entries.cpp), the codes and the outputs (sprite_codes.cpp), and
// the run with its fit (sprite_cut.cpp).

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "cutter/cut_palettes.h"
#include "cutter/tile_store.h"
#include "palettes/palette_packing.h"
#include "picture/picture_reader.h"
#include "sprite_cutter/sprite_cut.h"

constexpr uint8_t kTransparentPen = 15;
constexpr uint32_t kNoGroup = UINT32_MAX;
constexpr int32_t kBlockPixels = kBlockSize * kBlockSize;

// A frame as kept from the reading of the sheet to the cover: its opaque
// pixels' bounds and, inside them, each pixel's index in its colour group
// (4 bits, 15 transparent). A group is a colour set (or, with palette rows,
// a row of the picture's palette): one for the whole frame when its colours
// fit in one palette ("single"), else one for each cell of a fixed grid.
struct StoredFrame {
  int32_t sheet_x = 0, sheet_y = 0;    // the sheet pixel of the frame's rectangle's top left
  int32_t source_x = 0, source_y = 0;  // that rectangle's top left in the frame
  int32_t bx = 0, by = 0, bw = 0, bh = 0;  // opaque bounds in the frame; bw 0: no opaque pixel
  bool single = true;
  uint32_t group = kNoGroup;
  int32_t gx = 0, gy = 0;  // the fixed grid's top left, when not single
  int32_t grid_columns = 0;
  size_t cell_groups = 0;  // index of the fixed grid's first cell in work.cell_groups
  size_t nibbles = 0;      // index of the first pixel in work.nibbles
  int32_t origin_x = 0, origin_y = 0;
  uint32_t duration = 1;
};

// A frame of more than one palette whose grid is chosen once the whole
// sheet is read: its opaque bounds' keys from work.waiting_keys[keys] on,
// a row of bw at a time, and the first grid that fits.
struct WaitingFrame {
  uint32_t frame = 0;
  int32_t first_shift = 0;
  size_t keys = 0;
};

// An entry's picture, kept once for all the entries that show it as it is
// or flipped.
struct StoredEntry {
  int32_t across = 0, down = 0;  // blocks
  int32_t palette = 0;
  int32_t code = -1;
};

struct PlacedEntry {
  int32_t x = 0, y = 0;  // top left from the origin
  uint32_t stored = 0;
  uint32_t flips = 0;
};

struct SpriteWork {
  const SpriteSettings* settings = nullptr;
  const char* name = "";
  int32_t sheet_width = 0, sheet_height = 0;
  std::vector<StoredFrame> frames;
  std::vector<uint8_t> nibbles;
  std::vector<uint32_t> cell_groups;
  std::vector<ColourSet> sets;
  ColourSetIndex set_index;
  std::vector<WaitingFrame> waiting;
  std::vector<uint16_t> waiting_keys;
  uint32_t highest_row = 0;
  // Blocks of more than 15 colours in frames that no placement fits: how
  // many, and the first one's refusal; too many palettes for the objects.
  uint32_t crowded_blocks = 0;
  std::string crowded_first;
  // With --fit, once redrawn: the fitted palettes.
  const std::vector<ColourSet>* fitted_palettes = nullptr;
  uint8_t colours[768] = {};
  CutPalettes palettes;
  std::vector<uint32_t> colour_stamp = std::vector<uint32_t>(kBoardColours + 256, 0);
  uint32_t colour_generation = 0;
  std::vector<uint8_t> local_of = std::vector<uint8_t>(kBoardColours + 256, 0);
  // Entries.
  std::vector<StoredEntry> stored;
  TileStore<uint8_t> entry_store;  // their pictures in pens, stored entry n as picture n
  std::vector<PlacedEntry> placed;
  // Frames of one palette, found again as they are or mirrored.
  std::unordered_multimap<uint64_t, uint32_t> frame_index;  // hash -> frame | orientation << 30
  std::unordered_multimap<uint64_t, uint32_t> exact_frame_index;  // hash of the kept indices -> frame
  std::vector<uint8_t> frame_pixels, frame_flipped, other_pixels;
  std::vector<uint32_t> frame_first, frame_count;
  // Scratch for one frame.
  std::vector<uint32_t> opaque_sums;
  std::vector<int32_t> cells;
  std::vector<uint8_t> covered;
  std::vector<CellEntry> candidate, best;
  std::vector<uint8_t> image;
  // The sheet's rows being read, and their keys.
  std::vector<uint8_t> band;
  std::vector<uint16_t> keys;
};

// The frame's pixel at frame coordinates (x, y), transparent outside the
// rectangle the sheet holds.
struct FrameKeys {
  const uint16_t* keys = nullptr;  // the rectangle's top left
  size_t stride = 0;               // keys a sheet row
  int32_t width = 0, height = 0, source_x = 0, source_y = 0;
  uint16_t At(int32_t x, int32_t y) const {
    const int32_t rx = x - source_x, ry = y - source_y;
    if (rx < 0 || ry < 0 || rx >= width || ry >= height) return kTransparentKey;
    return keys[static_cast<size_t>(ry) * stride + static_cast<size_t>(rx)];
  }
};

struct Grid {
  int32_t gx = 0, gy = 0, columns = 0, rows = 0;
};

inline bool IsPaletteRows(const SpriteWork& work) { return work.settings->colours.palette_rows; }

inline int32_t CeilDiv(int32_t a, int32_t b) { return (a + b - 1) / b; }

// A group's palette (its row, with palette rows), or kEmptyCell for none.
inline int32_t PaletteOfGroup(const SpriteWork& work, uint32_t group) {
  if (group == kNoGroup) return kEmptyCell;
  return IsPaletteRows(work) ? static_cast<int32_t>(group) : static_cast<int32_t>(work.palettes.palette_of_set[group]);
}

// "Frame 3 of NAME (at pixel X,Y)", for refusals.
std::string FramePlace(const SpriteWork& work, size_t index, const StoredFrame& frame);

// Reading the sheet (sprite_sheet.cpp). Keeps one frame: its bounds, groups
// and pixels' indices; a frame of a block over 15 colours is counted in
// work.crowded_blocks and kept empty.
bool TakeFrame(SpriteWork& work, const FrameKeys& keys, const SpriteFrame& description, std::string& refusal);
// The frames of a grid (--frame), a row of frames at a time.
bool ReadGrid(SpriteWork& work, PictureReader& reader, std::string& refusal);
// The whole sheet held as keys, for one frame or frames anywhere in it.
bool ReadWholeSheet(SpriteWork& work, PictureReader& reader, std::string& refusal);
// The grids of the frames of more than one palette, chosen with the whole
// sheet in view: the fewest palettes the sheet's blocks pack into, then the
// fewest entries; their groups and pixels' indices kept.
void ChooseFrameGrids(SpriteWork& work);
// The refusal of the crowded blocks counted.
std::string CrowdedRefusal(const SpriteWork& work);

// The cover search (sprite_cover.cpp). The frame's entries (in work.best):
// the fewest entries whose codes stay within the plain cover's, then the
// fewest codes, over every grid a frame of one palette can take; the grid
// the best cover was found on goes to chosen.
void ChooseCover(SpriteWork& work, const StoredFrame& frame, Grid& chosen);
// The covers of one grid's cells (each kEmptyCell or a palette) set against
// the best so far: a cover better by that rule goes to work.best, and true.
// first: the grid whose plain cover bounds the codes (choice.bound).
struct CoverChoice {
  uint64_t bound = 0, entries = UINT64_MAX, codes = UINT64_MAX;
};
bool ConsiderCoversOfGrid(SpriteWork& work, const int32_t* cells, int32_t columns, int32_t rows, bool first,
                          CoverChoice& choice);
// The cover on the grid at the frame's opaque pixels' top left that the
// layout is bounded by: its entry count.
size_t BoundingCoverEntries(SpriteWork& work, const StoredFrame& frame);

// The entries (sprite_entries.cpp): every frame's, each entry's picture kept
// once, a frame equal to an earlier one taking its entries.
bool MakeEntries(SpriteWork& work, std::string& refusal);

// The codes and the outputs (sprite_codes.cpp): every kept entry a place in
// the code space, the entries' blocks into the images, the Frames file.
bool PlaceCodes(SpriteWork& work, SpriteResult& result, std::string& refusal);
void EncodeEntries(const SpriteWork& work, RomImageSet& roms);
void WriteFrames(const SpriteWork& work, SpriteResult& result);

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/file_input.h"
#include "board/palette_word.h"
#include "board/rom_image_set.h"
#include "board/scroll_layout.h"
#include "tile_viewer/tile_render.h"

// A scroll layer's entries (tile code and attribute words) drawn as the board
// shows them: each cell's tile flipped by its attribute, in the colours of
// its palette, pen 15 transparent; given row by row as RGBA to the PNG
// writer.

constexpr size_t kLayerPaletteBytes = kPaletteBytes;  // 16 big-endian palette words

// The palettes of a palette file, the first being palette number first.
struct LayerPalettes {
  uint32_t first = 0;
  uint64_t count = 0;  // palettes in the file; those past palette 31 are never used
  // Pen k of palette first + i, as red, green, blue, alpha; pen 15 is
  // (0, 0, 0, 0), every other pen opaque.
  uint8_t rgba[kMaxPalettes][16][4] = {};
  // The two pixels of each packed byte (left pen in the high nibble) in
  // palette first + i, 8 bytes, so that rows are drawn two pixels a step.
  uint8_t pairs[kMaxPalettes][256][8] = {};
};

// Reads the palette file: a whole number, at least one, of 32-byte palettes.
// On failure refusal holds one line.
bool LoadLayerPalettes(const char* name, uint32_t first, LayerPalettes& palettes, std::string& refusal);

// The palettes that cells can name (numbers first to 31) out of count
// palettes in a file, from words, which hold the first
// LayerPalettesNeeded(count, first) of them.
uint64_t LayerPalettesNeeded(uint64_t count, uint32_t first);
void SetLayerPalettes(const uint8_t* words, uint64_t count, uint32_t first, LayerPalettes& palettes);

// A layer's Map is MapFormat::kPages (pages_across a row of pages) or
// MapFormat::kEntries.

// The map's size in cells, from its length: a whole number of pages and of
// rows of pages, or of entries and of rows of across. across is the pages
// or the cells a row (1 or more). On failure refusal holds one line.
struct LayerMapSize {
  uint64_t cells_across = 0;
  uint64_t cells_down = 0;
};
bool MeasureLayerMap(MapFormat form, uint64_t map_bytes, uint64_t across, const char* name, LayerMapSize& size,
                     std::string& refusal);

// The widest row of cells a picture can have, and room for a row of pages'
// strips of the scan order: enough for pictures up to 131072 pixels wide of
// 8 x 8 cells, 524288 of 16 x 16 and any of 32 x 32; past that each row of
// cells reads its pages' strips again, so that memory stays small.
constexpr uint64_t kMaxLayerCellsAcross = 125000;
constexpr size_t kLayerStripRoom = 2u << 20;

struct LayerView {
  const RomImageSet* roms;
  int32_t tile_size;
  MapFormat form;
  LayerMapSize size;
  uint64_t pages_across;  // kPages: size.cells_across / 64
  ByteSource* source;
  const char* map_name;
  const char* palettes_name;
  const LayerPalettes* palettes;
  uint8_t* row_entries;   // room for one row of cells: 4 x size.cells_across bytes
  uint8_t* strips;        // kPages: room for strip_room bytes, at least one page's strip
  size_t strip_room;
  int64_t loaded_strip;   // which strip of rows strips holds for every page, -1 for none
  uint32_t* band;         // room for kTileBandGroups groups (tile_render.h)
  uint8_t* packed_row;    // room for one row of pixels packed, size.cells_across x tile_size / 2 bytes
};

// Reads every entry of the map and checks that each cell's tile lies inside
// the images and its palette is in the palette file; the first cell that
// fails, row by row, is told by its column and row.
bool CheckLayerEntries(LayerView& view, std::string& refusal);

// Pixel row y of the picture, 4 bytes a pixel (red, green, blue, alpha).
bool MakeLayerRow(LayerView& view, uint32_t y, uint8_t* rgba, std::string& refusal);

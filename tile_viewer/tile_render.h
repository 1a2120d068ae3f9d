#pragma once

#include <cstddef>
#include <cstdint>

#include "common/function_ref.h"
#include "board/palette_word.h"
#include "board/rom_image_set.h"

// What the board shows of the ROM images, as 4-bit colour indices packed two
// a byte, the left pixel in the high nibble (a PNG row of bit depth 4).

// A row of cells is drawn a band of pixel rows at a time: first each cell's
// tile is read once for the whole band into the band's pixel groups (eight
// pixels' four plane bytes in a word), left to right, one row of the band
// after the other; then each pixel row is decoded from its groups. Reading a
// tile whole, rather than a row slot at a time, is what makes drawing cheap.

// One cell: the tile at tile_start, mirrored left to right and top to
// bottom as flip_x and flip_y say. An 8 x 8 tile is drawn from one half of
// its row slots: the left half (Rom2 / Rom4), which the board shows in even
// columns of its 8 x 8 layer, or the right half (Rom1 / Rom3), shown in odd
// columns and the one Kelvane writes.
struct TileCell {
  uint32_t tile_start;
  bool left_half;
  bool flip_x;
  bool flip_y;
};

// Room for the groups of a band: a whole row of tiles of pictures up to
// 4096 pixels wide, some rows of one of pictures up to 131072; wider ones are
// drawn a row of pixels at a time, a few cells at a time, so that memory
// stays small.
constexpr size_t kTileBandGroups = 16384;

// Pixel rows a band holds for a picture width pixels wide (a multiple of
// tile_size): all of a row of tiles, or as many as fit (a power of two, so
// that bands never straddle rows of tiles); 0 where not even one row fits.
uint32_t TileBandRows(int32_t tile_size, uint64_t width);

// Rows first_row to first_row + rows - 1 of the cells' tiles (as drawn,
// after flip_y) into band: row k of the band at band + k x band_width, each
// cell tile_size / 8 groups (one for 8 x 8) after the one before. Every
// cell's tile must lie inside the images.
void GatherTileBand(const RomImageSet& roms, int32_t tile_size, const TileCell* cells, size_t count,
                    uint32_t first_row, uint32_t rows, size_t band_width, uint32_t* band);

// count groups of a band row as packed pixels, 4 bytes a group.
void DrawBandRow(const uint32_t* groups, size_t count, uint8_t* packed);

// The same two in the plain code alone, whatever the processor offers: what
// they do on a processor without SSSE3 or in a -DCPS1_PLAIN build, for the
// test that compares the two forms.
void GatherTileBandPlain(const RomImageSet& roms, int32_t tile_size, const TileCell* cells, size_t count,
                         uint32_t first_row, uint32_t rows, size_t band_width, uint32_t* band);
void DrawBandRowPlain(const uint32_t* groups, size_t count, uint8_t* packed);

// Groups a cell of tile_size takes in a band row.
constexpr size_t GroupsOfCell(int32_t tile_size) { return tile_size == 8 ? 1 : static_cast<size_t>(tile_size) / 8; }

// The band drawer that every picture of rows of cells uses (a sheet, a tile
// map, a layer), fed by the picture's cell source: cells(first, count, out)
// gives count cells of the row of cells at hand from column first on, at
// most kCellChunk at a time.
constexpr size_t kCellChunk = 128;
using CellSource = FunctionRef<void(uint64_t first, size_t count, TileCell* cells)>;

// Pixel row y of a picture whose rows of cells are across cells wide (row
// y % tile_size of the row of cells at hand) into packed, 4 bytes a group,
// from the band (room for kTileBandGroups groups) kept from one call to the
// next: the first row of a band gathers the band's rows of every cell; a row
// of cells too wide for a band is gathered a row of pixels and a few cells at
// a time. Rows are drawn in order.
void DrawCellRow(const RomImageSet& roms, int32_t tile_size, uint64_t across, uint32_t y, CellSource cells,
                 uint32_t* band, uint8_t* packed);

// The grey ramp shown without a palette file: colour k is (17k, 17k, 17k).
void GreyRamp(BoardColour* colours);

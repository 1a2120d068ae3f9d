#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/file_input.h"
#include "board/rom_image_set.h"
#include "tile_viewer/tile_render.h"

// The two pictures TileView makes, each given row by row (packed 4-bit
// indices) to the PNG writer.

// A sheet of tiles: tile n = 0 to count - 1 from offset + n x stride,
// columns a row, left to right and then down; cells past count are colour 0.
struct TileSheet {
  const RomImageSet* roms;
  int32_t tile_size;
  int64_t offset;
  int64_t count;
  int64_t columns;
  uint32_t* band;  // room for kTileBandGroups groups (tile_render.h)
};
bool MakeSheetRow(const TileSheet& sheet, uint32_t y, uint8_t* packed, std::string& refusal);

// A tile map: map_width big-endian 16-bit codes a row of cells, read from
// source a row at a time into codes (2 x map_width bytes); code c shows the
// tile at byte c x stride.
struct TileMapView {
  const RomImageSet* roms;
  int32_t tile_size;
  int64_t map_width;
  ByteSource* source;
  const char* name;
  uint8_t* codes;
  uint32_t* band;  // room for kTileBandGroups groups (tile_render.h)
};
bool MakeMapRow(TileMapView& view, uint32_t y, uint8_t* packed, std::string& refusal);

// Whether tile code's tile lies inside the images, and the refusal for cell
// (column, row) of name when it doesn't.
bool TileCodeFits(int64_t code, int32_t tile_size);
std::string TileCodePastTheEnd(int64_t column, int64_t row, const char* name, int64_t code, int32_t tile_size);

// Checks that every one of the codes names a tile that lies inside the
// images; the first that doesn't is told by its column and row.
bool CheckTileCodes(ByteSource& source, const char* name, int64_t codes, int64_t map_width, int32_t tile_size,
                    std::string& refusal);

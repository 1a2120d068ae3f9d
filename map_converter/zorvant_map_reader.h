#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/file_input.h"

constexpr size_t kMapHeaderSize = 308;
constexpr size_t kMapCellSize = 20;
constexpr int64_t kMaxMapCells = 1048576;  // 1024 x 1024
constexpr size_t kTileFileHeaderSize = 6;

struct MapHeader {
  int32_t map_width = 0;
  int32_t map_height = 0;
  int64_t cell_count = 0;
  std::string tile_file_name;  // bytes 20 up to the first zero, or to 308
};

struct TileFileHeader {
  uint16_t tile_width = 0;
  uint16_t tile_height = 0;
};

// Each reader returns false with a one-line message, ending in a line break,
// in refusal. name is used in messages only.

// The header of a map file; refuses a short header, a negative size and more
// cells than kMaxMapCells.
bool ReadMapHeader(ByteSource& source, const char* name, MapHeader& header, std::string& refusal);

// The little-endian tile numbers of the first cell_count cells, in file order;
// refuses a map file that doesn't hold them all.
bool ReadTileNumbers(ByteSource& source, const char* name, int64_t cell_count, uint16_t* tile_numbers,
                     std::string& refusal);

bool ReadTileFileHeader(ByteSource& source, const char* name, TileFileHeader& header,
                        std::string& refusal);

// Tile code i = (tile number i + tile base) mod 65536, high byte first; the
// tile base is the code at Offset, FirstCodeAt(Offset, BytesPerTileOf(the
// tile file's tile size)) (board/tile_codes.h).
void MakeTileCodes(const uint16_t* tile_numbers, int64_t cell_count, int32_t tile_base,
                   uint8_t* tile_map);

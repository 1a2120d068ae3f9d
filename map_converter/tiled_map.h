#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Maps saved by Tiled, as TMX (XML) or JSON: the first tile layer in
// document order, its cells as 32-bit global tile IDs, row-major from the
// top left.

enum class MapFileFormat { kZorvant, kTmx, kJson };

// '<' first (after white space or a byte-order mark): TMX; '{': JSON;
// anything else the Zorvant format.
MapFileFormat DetectMapFileFormat(const uint8_t* bytes, size_t size);

struct TiledMap {
  int32_t tile_width = 0;
  int32_t tile_height = 0;
  int64_t width = 0;   // cells across the converted area
  int64_t height = 0;
  int64_t left = 0;    // Tiled's coordinates of its top-left cell (not 0 only for infinite maps)
  int64_t top = 0;
  std::vector<uint32_t> gids;
};

// GID flag bits: Tiled's horizontal, vertical and diagonal flips, and the
// hexagonal 120-degree rotation that it keeps even on orthogonal maps.
constexpr uint32_t kFlippedHorizontally = 0x80000000u;
constexpr uint32_t kFlippedVertically = 0x40000000u;
constexpr uint32_t kFlippedDiagonally = 0x20000000u;
constexpr uint32_t kRotatedHexagonal120 = 0x10000000u;

// Each reader parses the whole document and returns false with a one-line
// message, ending in a line break, in refusal. name is used in messages only.
bool ReadTmxMap(const uint8_t* text, size_t size, const char* name, TiledMap& map, std::string& refusal);
bool ReadJsonMap(const uint8_t* text, size_t size, const char* name, TiledMap& map, std::string& refusal);

// The bytes a tile of the map takes in each graphics ROM image (16, 32 or
// 128); refuses tile sizes other than 8 x 8, 16 x 16 and 32 x 32.
bool TiledTileStride(const TiledMap& map, const char* name, int64_t& stride, std::string& refusal);

// Tile number of each cell: GID - 1 (mod 65536), 0 for an empty cell, with
// the hexagonal rotation bit cleared; refuses a flipped or rotated cell.
bool TiledTileNumbers(const TiledMap& map, const char* name, uint16_t* tile_numbers, std::string& refusal);

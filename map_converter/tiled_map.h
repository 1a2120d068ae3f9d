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

// A custom property that sets the attribute word, as Tiled saved it: its
// type ("int", "string", ...) and its value as text. Kept raw so that a map
// converted to bare codes is never refused for its properties.
struct TiledProperty {
  bool given = false;
  std::string type;
  std::string value;
};

// The properties named "palette" and "group" of a tile, tileset or layer.
struct TiledAttributeProperties {
  TiledProperty palette;
  TiledProperty group;
};

struct TiledTileProperties {
  int64_t id = 0;  // the tile's number within its tileset
  TiledAttributeProperties properties;
};

struct TiledTileset {
  int64_t first_gid = -1;  // -1 when the map gives no whole number for it
  std::string source;      // an external tileset's file as the map names it; "" when embedded
  std::string name;        // the tileset's name
  std::string file;        // the file that holds the tileset: the map's or the tileset file's name
  int32_t tile_width = -1;  // -1 when not given
  int32_t tile_height = -1;
  TiledAttributeProperties properties;
  std::vector<TiledTileProperties> tiles;  // only tiles that have either property
};

struct TiledMap {
  int32_t tile_width = 0;
  int32_t tile_height = 0;
  int64_t width = 0;   // cells across the converted area
  int64_t height = 0;
  int64_t left = 0;    // Tiled's coordinates of its top-left cell (not 0 only for infinite maps)
  int64_t top = 0;
  std::vector<uint32_t> gids;
  std::string layer_name;
  TiledAttributeProperties layer_properties;
  std::vector<TiledTileset> tilesets;  // in the map's order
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

// External tileset files, TSX (XML) or JSON (.tsj, .json), told apart by
// their first character as maps are: each fills in the tileset's name, tile
// size and properties, keeping its first_gid and source. name (the file's
// name) is used in messages and kept as the tileset's file.
bool ReadTsxTileset(const uint8_t* text, size_t size, const char* name, TiledTileset& tileset, std::string& refusal);
bool ReadJsonTileset(const uint8_t* text, size_t size, const char* name, TiledTileset& tileset,
                     std::string& refusal);

// The bytes a tile of the map takes in each graphics ROM image (16, 32 or
// 128); refuses tile sizes other than 8 x 8, 16 x 16 and 32 x 32.
bool TiledTileStride(const TiledMap& map, const char* name, int64_t& stride, std::string& refusal);

// The one line that refuses cell i of the map: "The tile at column 2, row 1
// of F is WHAT (tile ID 0x40000003); WHY.", the column and row in Tiled's
// coordinates.
std::string RefuseTiledCell(const TiledMap& map, size_t cell, const char* name, const char* what, const char* why);

// Tile number of each cell: GID - 1 (mod 65536), 0 for an empty cell, with
// the hexagonal rotation bit cleared; refuses a flipped or rotated cell.
bool TiledTileNumbers(const TiledMap& map, const char* name, uint16_t* tile_numbers, std::string& refusal);

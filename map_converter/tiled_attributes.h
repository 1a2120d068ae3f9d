#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/file_input.h"

#include "board/scroll_layout.h"
#include "map_converter/tiled_map.h"

// The scroll layer entries of a Tiled map: each cell's tile code and its
// attribute word, the flips from the tile ID's flags and the palette and
// priority group from the "palette" and "group" int properties.

// The largest Tiled file read, map or tileset: a map of the most cells the
// converter holds, as tile elements of 40 bytes a cell, with room to spare.
constexpr uint64_t kMaxTiledFileSize = 256u << 20;

// Reads a whole Tiled file from an open source, refusing one larger than
// kMaxTiledFileSize. what names it in messages: "map" or "tileset".
bool ReadTiledFile(ByteSource& source, const char* path, const char* what, std::vector<uint8_t>& text,
                   std::string& refusal);

// Reads every external tileset of the map from its file, whose name is
// relative to the map file's folder, as Tiled looks for it.
bool LoadExternalTilesets(TiledMap& map, const char* map_path, std::string& refusal);

// Entry i of cell i: code (tile base + GID - 1) mod 65536, flip X from the
// horizontal flag, flip Y from the vertical one; the palette and the group
// each from the first that has the property of the tile in its tileset, the
// tileset, the layer, and otherwise default_palette and group 0. An empty
// cell holds the tile base and default_palette. Refuses a rotated tile (the
// diagonal flag), a property of another type or out of range, a tileset
// without a first GID, and a cell whose tileset has tiles of another size
// than the map's.
bool MakeTiledEntries(const TiledMap& map, const char* name, int32_t tile_base, uint32_t default_palette,
                      ScrollEntry* entries, std::string& refusal);

/*
 * Decides a map file's format from its first character and turns a parsed map's cells into bare
 * tile numbers. The functions work on a TiledMap already filled by a reader and share its message
 * for a refused cell.
 */
#include "map_converter/tiled_map.h"

#include "board/tile_layout.h"
#include "common/console.h"

MapFileFormat DetectMapFileFormat(const uint8_t* bytes, size_t size) {
  size_t at = 0;
  // A byte-order mark counts only at the very start, before any white space.
  if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) at = 3;
  while (at < size && (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\n' || bytes[at] == '\r')) ++at;
  if (at < size && bytes[at] == '<') return MapFileFormat::kTmx;
  if (at < size && bytes[at] == '{') return MapFileFormat::kJson;
  return MapFileFormat::kZorvant;
}

bool TiledTileStride(const TiledMap& map, const char* name, int64_t& stride, std::string& refusal) {
  if (map.tile_width == map.tile_height && IsSupportedTileSize(map.tile_width)) {
    stride = TileStride(map.tile_width);
    return true;
  }
  refusal = FormatText("Map %s has tiles of %d x %d pixels; only 8 x 8, 16 x 16 and 32 x 32 tiles are converted.\n",
                       name, map.tile_width, map.tile_height);
  return false;
}

std::string RefuseTiledCell(const TiledMap& map, size_t cell, const char* name, const char* what, const char* why) {
  const int64_t at = static_cast<int64_t>(cell);
  // Cell 6 of a map 4 wide with left -16 and top 0 is column -14, row 1.
  return FormatText("The tile at column %lld, row %lld of %s is %s (tile ID 0x%08X); %s.\n",
                    static_cast<long long>(map.left + at % map.width), static_cast<long long>(map.top + at / map.width),
                    name, what, map.gids[cell], why);
}

// tile_numbers needs room for map.gids.size() entries; those before a refused cell are already
// written.
bool TiledTileNumbers(const TiledMap& map, const char* name, uint16_t* tile_numbers, std::string& refusal) {
  constexpr uint32_t kFlips = kFlippedHorizontally | kFlippedVertically | kFlippedDiagonally;
  for (size_t i = 0; i < map.gids.size(); ++i) {
    uint32_t gid = map.gids[i];
    if (gid & kFlips) {
      refusal = RefuseTiledCell(map, i, name, "flipped or rotated", "a tile code has no room for that");
      return false;
    }
    gid &= ~kRotatedHexagonal120;
    // GID 1 and an empty cell both become 0, and GID 65537 wraps to 0 as well.
    tile_numbers[i] = gid == 0 ? 0 : static_cast<uint16_t>((gid - 1) & 0xFFFFu);
  }
  return true;
}

// Osmarek: turns a map (a Zorvant map file, or a Tiled map in TMX or JSON)
// into CPS-1 tile codes, one big-endian 16-bit code per map cell, moved up by
// the tile base.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console.h"
#include "decimal.h"
#include "file_input.h"
#include "file_output.h"
#include "huge_pages.h"
#include "map_reader.h"
#include "options.h"
#include "tiled_map.h"

namespace {

// Static storage for the largest map the converter holds: 2 MiB each.
alignas(kHugePageSize) uint16_t tile_numbers[kMaxMapCells];
alignas(kHugePageSize) uint8_t tile_map[2 * kMaxMapCells];

constexpr ProgramHelp kHelp = {"Osmarek", "Command syntax is: Osmarek [options] Offset Infile Outfile\n"};

[[noreturn]] void PrintUsageAndExit() {
  PrintMessage("Command syntax is: Osmarek Offset Infile Outfile\n");
  std::exit(FinishRun(1));
}

// A relative tile file name is tried from the current folder first and then
// from the map file's folder, where map editors keep the tile file.
bool OpenTileFile(const std::string& tile_name, const char* map_path, ByteSource& source,
                  std::string& opened_path) {
  if (tile_name.empty()) return false;
  opened_path = tile_name;
  if (OpenFileSource(tile_name.c_str(), source) == OpenResult::kOpened) return true;
  const char* slash = std::strrchr(map_path, '/');
  if (tile_name[0] == '/' || slash == nullptr) return false;
  opened_path = std::string(map_path, static_cast<size_t>(slash - map_path + 1)) + tile_name;
  return OpenFileSource(opened_path.c_str(), source) == OpenResult::kOpened;
}

// The largest Tiled map file read: a map of the most cells the converter
// holds, as tile elements of 40 bytes a cell, with room to spare.
constexpr uint64_t kMaxTiledFileSize = 256u << 20;

// A Tiled map: the cells of its first tile layer, and the tile base from its
// tile size.
bool ReadTiledMap(ByteSource& source, const char* map_path, MapFileFormat format, int32_t offset,
                  int64_t& cell_count, int32_t& tile_base) {
  if (source.size > kMaxTiledFileSize) {
    PrintMessage("Map %s is larger than the 268435456 bytes a Tiled map may have.\n", map_path);
    return false;
  }
  std::vector<uint8_t> text(static_cast<size_t>(source.size));
  if (ReadSourceAt(source, 0, text.data(), text.size()) != text.size()) {
    PrintMessage("Unable to read map file %s: %s.\n", map_path, std::strerror(source.error != 0 ? source.error : EIO));
    return false;
  }
  TiledMap map;
  int64_t stride = 0;
  std::string refusal;
  bool read = format == MapFileFormat::kTmx ? ReadTmxMap(text.data(), text.size(), map_path, map, refusal)
                                            : ReadJsonMap(text.data(), text.size(), map_path, map, refusal);
  if (!read || !TiledTileStride(map, map_path, stride, refusal) ||
      !TiledTileNumbers(map, map_path, tile_numbers, refusal)) {
    PrintMessage("%s", refusal.c_str());
    return false;
  }
  cell_count = static_cast<int64_t>(map.gids.size());
  tile_base = TileBase(offset, stride);
  return true;
}

bool ReadZorvantMap(ByteSource& source, const char* map_path, MapHeader& header) {
  std::string refusal;
  if (!ReadMapHeader(source, map_path, header, refusal) ||
      !ReadTileNumbers(source, map_path, header.cell_count, tile_numbers, refusal)) {
    PrintMessage("%s", refusal.c_str());
    return false;
  }
  return true;
}

bool ReadTileSize(const MapHeader& map, const char* map_path, TileFileHeader& header) {
  ByteSource source;
  std::string opened_path;
  if (!OpenTileFile(map.tile_file_name, map_path, source, opened_path)) {
    PrintMessage("Unable to open tile file %s.\n", map.tile_file_name.c_str());
    return false;
  }
  std::string refusal;
  if (!ReadTileFileHeader(source, opened_path.c_str(), header, refusal)) {
    PrintMessage("%s", refusal.c_str());
    return false;
  }
  return true;
}

bool WriteTileMap(const char* path, int64_t cell_count) {
  OutputFile file = {path, tile_map, static_cast<size_t>(2 * cell_count)};
  OutputFailure failure;
  if (ReplaceFiles(&file, 1, failure)) return true;
  const char* format = failure.step == OutputStep::kSyncFolder ? kFolderSyncFailureMessage
                                                               : "Unable to write tile map file %s: %s.\n";
  PrintMessage(format, path, DescribeOutputError(failure));
  return false;
}

// A Zorvant map and the header of its tile file.
bool ReadZorvantMapAndTiles(ByteSource& source, const char* map_path, int32_t offset, int64_t& cell_count,
                            int32_t& tile_base) {
  MapHeader map;
  TileFileHeader tiles;
  if (!ReadZorvantMap(source, map_path, map) || !ReadTileSize(map, map_path, tiles)) return false;
  cell_count = map.cell_count;
  tile_base = TileBase(offset, BytesPerTile(tiles));
  return true;
}

// Reads whichever kind of map the file's first bytes say it is.
bool ReadAnyMap(const char* map_path, int32_t offset, int64_t& cell_count, int32_t& tile_base) {
  ByteSource source;
  if (OpenFileSource(map_path, source) != OpenResult::kOpened) {
    PrintMessage("Unable to open map file %s: %s.\n", map_path, std::strerror(source.error));
    return false;
  }
  uint8_t start[64];
  size_t got = ReadSourceAt(source, 0, start, sizeof start);
  MapFileFormat format = DetectMapFileFormat(start, got);
  if (format == MapFileFormat::kZorvant) return ReadZorvantMapAndTiles(source, map_path, offset, cell_count, tile_base);
  return ReadTiledMap(source, map_path, format, offset, cell_count, tile_base);
}

}  // namespace

int main(int argc, char** argv) {
  PrintMessage("Zorvant to CPS-1 map converter.\n");
  PreferHugePages(tile_numbers, sizeof tile_numbers);
  PreferHugePages(tile_map, sizeof tile_map);
  ParsedOptions options;
  int exit_status = 0;
  if (!TakeOptions(argc, argv, 1, nullptr, 0, kHelp, options, exit_status)) return FinishRun(exit_status);
  if (argc < 4) PrintUsageAndExit();
  int32_t offset;
  if (!ParseDecimalArgument("Offset", argv[1], offset)) return FinishRun(1);
  const char* map_path = argv[2];
  const char* tile_map_path = argv[3];

  int64_t cell_count = 0;
  int32_t tile_base = 0;
  if (!ReadAnyMap(map_path, offset, cell_count, tile_base)) return FinishRun(1);
  MakeTileCodes(tile_numbers, cell_count, tile_base, tile_map);
  if (!WriteTileMap(tile_map_path, cell_count)) return FinishRun(1);
  return FinishRun(0);
}

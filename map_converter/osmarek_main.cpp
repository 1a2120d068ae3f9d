// Osmarek: turns a Zorvant map file into CPS-1 tile codes, one big-endian
// 16-bit code per map cell, moved up by the tile base.
#include <cstdlib>
#include <cstring>
#include <string>

#include "console.h"
#include "decimal.h"
#include "file_input.h"
#include "file_output.h"
#include "huge_pages.h"
#include "map_reader.h"

namespace {

// Static storage for the largest map the converter holds: 2 MiB each.
alignas(kHugePageSize) uint16_t tile_numbers[kMaxMapCells];
alignas(kHugePageSize) uint8_t tile_map[2 * kMaxMapCells];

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

bool ReadMap(const char* map_path, MapHeader& header) {
  ByteSource source;
  if (OpenFileSource(map_path, source) != OpenResult::kOpened) {
    PrintMessage("Unable to open map file %s: %s.\n", map_path, std::strerror(source.error));
    return false;
  }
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

}  // namespace

int main(int argc, char** argv) {
  PrintMessage("Zorvant to CPS-1 map converter.\n");
  PreferHugePages(tile_numbers, sizeof tile_numbers);
  PreferHugePages(tile_map, sizeof tile_map);
  if (argc < 4) PrintUsageAndExit();
  int32_t offset;
  if (!ParseDecimalArgument("Offset", argv[1], offset)) return FinishRun(1);
  const char* map_path = argv[2];
  const char* tile_map_path = argv[3];

  MapHeader map;
  TileFileHeader tiles;
  if (!ReadMap(map_path, map) || !ReadTileSize(map, map_path, tiles)) return FinishRun(1);
  int32_t tile_base = TileBase(offset, BytesPerTile(tiles));
  MakeTileCodes(tile_numbers, map.cell_count, tile_base, tile_map);
  if (!WriteTileMap(tile_map_path, map.cell_count)) return FinishRun(1);
  return FinishRun(0);
}

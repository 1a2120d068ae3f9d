// Osmarek: turns a map (a Zorvant map file, or a Tiled map in TMX or JSON)
// into what the board reads for a scroll layer: by default one big-endian
// 16-bit tile code per map cell, moved up by the tile base; or each cell's
// entry (code and attribute word), row by row or in the layer's pages.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "argument_warnings.h"
#include "console.h"
#include "decimal.h"
#include "file_input.h"
#include "file_output.h"
#include "huge_pages.h"
#include "zorvant_map_reader.h"
#include "options.h"
#include "output_is_input.h"
#include "scroll_entries.h"
#include "scroll_layout.h"
#include "tiled_attributes.h"
#include "tiled_map.h"

namespace {

// Static storage for the largest map the converter holds; only what a run
// touches costs memory.
alignas(kHugePageSize) uint16_t tile_numbers[kMaxMapCells];
alignas(kHugePageSize) ScrollEntry cell_entries[kMaxMapCells];
alignas(kHugePageSize) uint8_t tile_map[kEntryBytes * kMaxMapCells];
uint8_t page[kPageBytes];
uint8_t empty_page[kPageBytes];

constexpr ProgramHelp kHelp = {"Osmarek", "Command syntax is: Osmarek [options] Offset Infile Outfile\n"};

// In the order of MapFormat.
constexpr const char* kFormatNames[] = {"codes", "entries", "pages", nullptr};

constexpr OptionDefinition kOptions[] = {
    {"format", "FORMAT",
     "what Outfile holds: codes (the default, 2 bytes a cell), entries (4 bytes a cell, code and attribute) or "
     "pages (the scroll layer's 64 x 64-cell pages of entries)"},
    {"palette", "N", "the palette (0-31, default 0) of the cells that give none; entries and pages only"},
};
constexpr size_t kOptionCount = sizeof kOptions / sizeof kOptions[0];

struct Settings {
  MapFormat format = MapFormat::kCodes;
  uint32_t palette = 0;
};

// What was read of a map: its size, its tile base and, for pages, the edge of
// its tiles (8, 16 or 32) or 0 for any other size.
struct ReadMap {
  int64_t width = 0;
  int64_t height = 0;
  int64_t cell_count = 0;
  int32_t tile_base = 0;
  int32_t tile_size = 0;
  std::vector<std::string> other_inputs;  // the Zorvant tile file, or the external tilesets read
  const char* other_input_word = "tileset file";
};

[[noreturn]] void PrintUsageAndExit() {
  PrintMessage("Command syntax is: Osmarek Offset Infile Outfile\n");
  std::exit(FinishRun(1));
}

bool TakeSettings(const ParsedOptions& options, Settings& settings) {
  size_t format = 0;
  if (options.values[0] != nullptr && !ParseOptionChoice("format", options.values[0], kFormatNames, format)) {
    return false;
  }
  settings.format = static_cast<MapFormat>(format);
  if (options.values[1] == nullptr) return true;
  int32_t palette = 0;
  if (!ParseOptionNumber("palette", options.values[1], 0, static_cast<int32_t>(kMaxPalettes) - 1, palette)) {
    return false;
  }
  if (settings.format == MapFormat::kCodes) {
    PrintMessage("--palette needs --format entries or pages: a tile code has no room for a palette.\n");
    return false;
  }
  settings.palette = static_cast<uint32_t>(palette);
  return true;
}

// A relative tile file name is tried from the current folder first and then
// from the map file's folder, where map editors keep the tile file.
bool OpenTileFile(const std::string& tile_name, const char* map_path, ByteSource& source,
                  std::string& opened_path) {
  if (tile_name.empty()) return false;
  opened_path = tile_name;
  if (OpenFileSource(tile_name.c_str(), source) == OpenResult::kOpened) return true;
  opened_path = PathInFolderOf(map_path, tile_name);
  return opened_path != tile_name && OpenFileSource(opened_path.c_str(), source) == OpenResult::kOpened;
}

// A Tiled map: the cells of its first tile layer, and the tile base from its
// tile size. Codes need nothing but the map file; entries read the external
// tilesets too, for their properties.
bool ReadTiledMap(ByteSource& source, const char* map_path, MapFileFormat format, int32_t offset,
                  const Settings& settings, ReadMap& read_map) {
  std::vector<uint8_t> text;
  TiledMap map;
  int64_t stride = 0;
  std::string refusal;
  bool read = ReadTiledFile(source, map_path, "map", text, refusal) &&
              (format == MapFileFormat::kTmx ? ReadTmxMap(text.data(), text.size(), map_path, map, refusal)
                                             : ReadJsonMap(text.data(), text.size(), map_path, map, refusal)) &&
              TiledTileStride(map, map_path, stride, refusal);
  if (read) {
    read_map = {map.width, map.height, static_cast<int64_t>(map.gids.size()), TileBase(offset, stride), map.tile_width, {}, "tileset file"};
    read = settings.format == MapFormat::kCodes
               ? TiledTileNumbers(map, map_path, tile_numbers, refusal)
               : LoadExternalTilesets(map, map_path, refusal) &&
                     MakeTiledEntries(map, map_path, read_map.tile_base, settings.palette, cell_entries, refusal);
    for (const TiledTileset& tileset : map.tilesets) {
      if (!tileset.source.empty()) read_map.other_inputs.push_back(tileset.file);
    }
  }
  if (!read) PrintMessage("%s", refusal.c_str());
  return read;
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

bool ReadTileSize(const MapHeader& map, const char* map_path, TileFileHeader& header, std::string& opened_path) {
  ByteSource source;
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

// A Zorvant map and the header of its tile file. Its cells say nothing but
// their tile numbers: every entry gets the palette of the settings.
bool ReadZorvantMapAndTiles(ByteSource& source, const char* map_path, int32_t offset, const Settings& settings,
                            ReadMap& read_map) {
  MapHeader map;
  TileFileHeader tiles;
  std::string tile_path;
  if (!ReadZorvantMap(source, map_path, map) || !ReadTileSize(map, map_path, tiles, tile_path)) return false;
  const bool layer_size = tiles.tile_width == tiles.tile_height &&
                          (tiles.tile_width == 8 || tiles.tile_width == 16 || tiles.tile_width == 32);
  read_map = {map.map_width, map.map_height, map.cell_count, TileBase(offset, BytesPerTile(tiles)),
              layer_size ? tiles.tile_width : 0, {tile_path}, "tile file"};
  if (settings.format == MapFormat::kPages && read_map.tile_size == 0) {
    PrintMessage(
        "Tile file %s gives tiles of %u x %u pixels; pages are made only for the 8 x 8, 16 x 16 and 32 x 32 "
        "tiles of scroll1, scroll2 and scroll3.\n",
        tile_path.c_str(), tiles.tile_width, tiles.tile_height);
    return false;
  }
  if (settings.format != MapFormat::kCodes) {
    MakePlainEntries(tile_numbers, map.cell_count, read_map.tile_base, MakeAttribute(settings.palette, false, false, 0),
                     cell_entries);
  }
  return true;
}

// Reads whichever kind of map the file's first bytes say it is.
bool ReadAnyMap(const char* map_path, int32_t offset, const Settings& settings, ReadMap& read_map) {
  ByteSource source;
  if (OpenFileSource(map_path, source) != OpenResult::kOpened) {
    PrintMessage("Unable to open map file %s: %s.\n", map_path, std::strerror(source.error));
    return false;
  }
  uint8_t start[64];
  size_t got = ReadSourceAt(source, 0, start, sizeof start);
  MapFileFormat format = DetectMapFileFormat(start, got);
  if (format == MapFileFormat::kZorvant) return ReadZorvantMapAndTiles(source, map_path, offset, settings, read_map);
  return ReadTiledMap(source, map_path, format, offset, settings, read_map);
}

// Outfile must be none of the files the map was read from.
bool CheckOutfileIsNoInput(const char* map_path, const ReadMap& map, const char* tile_map_path) {
  std::vector<RunFile> files = {{"Outfile", tile_map_path, FileRole::kOutput}, {"Infile", map_path, FileRole::kInput}};
  for (const std::string& path : map.other_inputs) {
    files.push_back({map.other_input_word, path.c_str(), FileRole::kInput});
  }
  std::string overwrite = FindOutputThatIsAnInput(files.data(), files.size());
  if (overwrite.empty()) return true;
  PrintMessage("%s", overwrite.c_str());
  return false;
}

bool ReportWriteFailure(const char* path, const OutputFailure& failure) {
  const char* format = failure.step == OutputStep::kSyncFolder ? kFolderSyncFailureMessage
                                                               : "Unable to write tile map file %s: %s.\n";
  PrintMessage(format, path, DescribeOutputError(failure));
  return false;
}

// Codes or entries, held whole and written at once.
bool WriteTileMap(const char* path, size_t size) {
  OutputFile file = {path, tile_map, size};
  OutputFailure failure;
  return ReplaceFiles(&file, 1, failure) || ReportWriteFailure(path, failure);
}

// Pages, left to right and then down, made and written one at a time: a
// long thin map makes many more pages than it has cells.
bool WritePages(const char* path, const ReadMap& map, const Settings& settings) {
  static StreamedOutput output;
  static PageScan scan;
  OutputFailure failure;
  if (!BeginStreamedOutput(path, output, failure)) return ReportWriteFailure(path, failure);
  MakePageScan(map.tile_size, scan);
  FillPage({static_cast<uint16_t>(map.tile_base), MakeAttribute(settings.palette, false, false, 0)}, empty_page);
  const PageGrid grid = PagesFor(static_cast<uint64_t>(map.width), static_cast<uint64_t>(map.height));
  for (uint64_t page_row = 0; page_row < grid.down; ++page_row) {
    for (uint64_t page_column = 0; page_column < grid.across; ++page_column) {
      MakePage(cell_entries, map.width, map.height, scan, page_column, page_row, empty_page, page);
      WriteStreamedOutput(output, page, kPageBytes);
    }
  }
  return FinishStreamedOutput(output, failure) || ReportWriteFailure(path, failure);
}

bool WriteOutfile(const char* path, const ReadMap& map, const Settings& settings) {
  switch (settings.format) {
    case MapFormat::kCodes:
      MakeTileCodes(tile_numbers, map.cell_count, map.tile_base, tile_map);
      return WriteTileMap(path, static_cast<size_t>(2 * map.cell_count));
    case MapFormat::kEntries:
      StoreEntriesInRows(cell_entries, map.cell_count, tile_map);
      return WriteTileMap(path, kEntryBytes * static_cast<size_t>(map.cell_count));
    case MapFormat::kPages:
      return WritePages(path, map, settings);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  PrintMessage("Zorvant to CPS-1 map converter.\n");
  PreferHugePages(tile_numbers, sizeof tile_numbers);
  PreferHugePages(cell_entries, sizeof cell_entries);
  PreferHugePages(tile_map, sizeof tile_map);
  ParsedOptions options;
  Settings settings;
  int exit_status = 0;
  if (!TakeOptions(argc, argv, 1, kOptions, kOptionCount, kHelp, options, exit_status)) return FinishRun(exit_status);
  if (!TakeSettings(options, settings)) return FinishRun(1);
  if (argc < 4) PrintUsageAndExit();
  PrintWarning(IgnoredArgumentsWarning("Osmarek", argc, argv, 4));
  int32_t offset;
  if (!ParseDecimalArgument("Offset", argv[1], offset)) return FinishRun(1);
  PrintWarning(NotDecimalWarning("Osmarek", "Offset", argv[1], offset));
  const char* map_path = argv[2];
  const char* tile_map_path = argv[3];

  ReadMap map;
  // Outfile against the map file first, and once it is read against the files it names.
  if (!CheckOutfileIsNoInput(map_path, map, tile_map_path) || !ReadAnyMap(map_path, offset, settings, map) ||
      !CheckOutfileIsNoInput(map_path, map, tile_map_path)) {
    return FinishRun(1);
  }
  if (!WriteOutfile(tile_map_path, map, settings)) return FinishRun(1);
  return FinishRun(0);
}

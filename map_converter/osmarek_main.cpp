// Osmarek: turns a map (a Zorvant map file, or a Tiled map in TMX or JSON)
// into what the board reads for a scroll layer: by default one big-endian
// 16-bit tile code per map cell, moved up by the tile base; or each cell's
// entry (code and attribute word), row by row or in the layer's pages.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/argument_warnings.h"
#include "common/build_files.h"
#include "common/console.h"
#include "common/decimal.h"
#include "common/file_input.h"
#include "common/file_output.h"
#include "common/huge_pages.h"
#include "map_converter/zorvant_map_reader.h"
#include "common/options.h"
#include "common/run_files.h"
#include "map_converter/scroll_entries.h"
#include "board/scroll_layout.h"
#include "board/tile_codes.h"
#include "map_converter/tiled_attributes.h"
#include "map_converter/tiled_map.h"
#include "common/work_memory.h"

namespace {

// The run's whole memory budget, sized for the largest map the converter
// holds (kMaxMapCells); on fresh pages, so that only what a run touches
// costs memory, the three large arrays on huge pages where the system gives
// them.
struct OsmarekMemory {
  alignas(kHugePageSize) uint16_t tile_numbers[kMaxMapCells];
  alignas(kHugePageSize) ScrollEntry cell_entries[kMaxMapCells];
  alignas(kHugePageSize) uint8_t tile_map[kEntryBytes * kMaxMapCells];
  // Pages are made and written one at a time.
  PageScan scan;
  uint8_t page[kPageBytes];
  uint8_t empty_page[kPageBytes];
  StreamedOutput output;
};

constexpr ProgramHelp kHelp = {"Osmarek", "Command syntax is: Osmarek [options] Offset Infile Outfile\n"};

// In the order of MapFormat.
constexpr const char* kFormatNames[] = {"codes", "entries", "pages", nullptr};

constexpr OptionDefinition kOptions[] = {
    {"format", "FORMAT",
     "what Outfile holds: codes (the default, 2 bytes a cell), entries (4 bytes a cell, code and attribute) or "
     "pages (the scroll layer's 64 x 64-cell pages of entries)"},
    {"palette", "N", "the palette (0-31, default 0) of the cells that give none; entries and pages only"},
    kSymbolsOption,
    kNameOption,
    kDepfileOption,
};
constexpr size_t kOptionCount = sizeof kOptions / sizeof kOptions[0];
enum OptionIndex { kFormat, kPalette, kSymbols, kName, kDepfile };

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
  bool other_inputs_unread = false;  // a Tiled map's tilesets, which its codes don't need
};

constexpr const char* kUsage = "Command syntax is: Osmarek Offset Infile Outfile\n";

// The run's files, by their index in argv after the options: Outfile, and
// the symbols and dependency files, must be none of the files the map is read
// from (the files it names are checked once it is read). A name that opens
// nothing is told in Osmarek's own lines.
enum FileIndex { kInfile, kOutfile };
constexpr FileRow kFileRows[] = {
    {.word = "Infile", .position = 2, .empty = EmptyName::kAsGiven},
    {.word = "Outfile", .position = 3, .role = FileRole::kOutput, .empty = EmptyName::kAsGiven,
     .failure_what = "tile map file "},
};
constexpr ProgramFiles kFiles = DescribeFiles(kFileRows, "", "Osmarek [options] Offset Infile Outfile");

bool TakeSettings(const ParsedOptions& options, Settings& settings, std::string& refusal) {
  size_t format = 0;
  if (options.values[kFormat] != nullptr &&
      !ParseOptionChoice("format", options.values[kFormat], kFormatNames, format, refusal)) {
    return false;
  }
  settings.format = static_cast<MapFormat>(format);
  if (options.values[kPalette] == nullptr) return true;
  int32_t palette = 0;
  if (!ParseOptionNumber("palette", options.values[kPalette], 0, static_cast<int32_t>(kMaxPalettes) - 1, palette,
                         refusal)) {
    return false;
  }
  if (settings.format == MapFormat::kCodes) {
    refusal = "--palette needs --format entries or pages: a tile code has no room for a palette.\n";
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
                  const Settings& settings, OsmarekMemory& memory, ReadMap& read_map) {
  std::vector<uint8_t> text;
  TiledMap map;
  int64_t stride = 0;
  std::string refusal;
  bool read = ReadTiledFile(source, map_path, "map", text, refusal) &&
              (format == MapFileFormat::kTmx ? ReadTmxMap(text.data(), text.size(), map_path, map, refusal)
                                             : ReadJsonMap(text.data(), text.size(), map_path, map, refusal)) &&
              TiledTileStride(map, map_path, stride, refusal);
  if (read) {
    read_map = {.width = map.width,
                .height = map.height,
                .cell_count = static_cast<int64_t>(map.gids.size()),
                .tile_base = FirstCodeAt(offset, stride),
                .tile_size = map.tile_width,
                .other_inputs = {},
                .other_input_word = "tileset file"};
    read = settings.format == MapFormat::kCodes
               ? TiledTileNumbers(map, map_path, memory.tile_numbers, refusal)
               : LoadExternalTilesets(map, map_path, refusal) &&
                     MakeTiledEntries(map, map_path, read_map.tile_base, settings.palette, memory.cell_entries,
                                      refusal);
    read_map.other_inputs_unread = settings.format == MapFormat::kCodes;
    for (const TiledTileset& tileset : map.tilesets) {
      if (!tileset.source.empty()) read_map.other_inputs.push_back(tileset.file);
    }
  }
  if (!read) PrintRefusal(refusal);
  return read;
}

bool ReadZorvantMap(ByteSource& source, const char* map_path, MapHeader& header, uint16_t* tile_numbers) {
  std::string refusal;
  if (!ReadMapHeader(source, map_path, header, refusal) ||
      !ReadTileNumbers(source, map_path, header.cell_count, tile_numbers, refusal)) {
    PrintRefusal(refusal);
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
    PrintRefusal(refusal);
    return false;
  }
  return true;
}

// A Zorvant map and the header of its tile file. Its cells say nothing but
// their tile numbers: every entry gets the palette of the settings.
bool ReadZorvantMapAndTiles(ByteSource& source, const char* map_path, int32_t offset, const Settings& settings,
                            OsmarekMemory& memory, ReadMap& read_map) {
  MapHeader map;
  TileFileHeader tiles;
  std::string tile_path;
  if (!ReadZorvantMap(source, map_path, map, memory.tile_numbers) || !ReadTileSize(map, map_path, tiles, tile_path)) return false;
  const bool layer_size = tiles.tile_width == tiles.tile_height && IsSupportedTileSize(tiles.tile_width);
  read_map = {.width = map.map_width,
              .height = map.map_height,
              .cell_count = map.cell_count,
              .tile_base = FirstCodeAt(offset, BytesPerTileOf(tiles.tile_width, tiles.tile_height)),
              .tile_size = layer_size ? tiles.tile_width : 0,
              .other_inputs = {tile_path},
              .other_input_word = "tile file"};
  if (settings.format == MapFormat::kPages && read_map.tile_size == 0) {
    PrintMessage(
        "Tile file %s gives tiles of %u x %u pixels; pages are made only for the 8 x 8, 16 x 16 and 32 x 32 "
        "tiles of scroll1, scroll2 and scroll3.\n",
        tile_path.c_str(), tiles.tile_width, tiles.tile_height);
    return false;
  }
  if (settings.format != MapFormat::kCodes) {
    MakePlainEntries(memory.tile_numbers, map.cell_count, read_map.tile_base,
                     MakeAttribute(settings.palette, false, false, 0), memory.cell_entries);
  }
  return true;
}

// Reads whichever kind of map the file's first bytes say it is.
bool ReadAnyMap(const char* map_path, int32_t offset, const Settings& settings, OsmarekMemory& memory,
                ReadMap& read_map) {
  ByteSource source;
  if (OpenFileSource(map_path, source) != OpenResult::kOpened) {
    PrintMessage("Unable to open map file %s: %s.\n", map_path, std::strerror(source.error));
    return false;
  }
  uint8_t start[64];
  size_t got = ReadSourceAt(source, 0, start, sizeof start);
  MapFileFormat format = DetectMapFileFormat(start, got);
  if (format == MapFileFormat::kZorvant) {
    return ReadZorvantMapAndTiles(source, map_path, offset, settings, memory, read_map);
  }
  return ReadTiledMap(source, map_path, format, offset, settings, memory, read_map);
}

// What the run made, for --symbols: the map's size and the Outfile's.
bool MakeOsmarekBuildFiles(const BuildFileSettings& build_settings, const char* map_path, const RunFiles& files,
                           const ReadMap& map, const Settings& settings, BuildFiles& made) {
  const uint64_t cells = static_cast<uint64_t>(map.cell_count);
  std::vector<Symbol> symbols;
  // The code tile 0 gets: codes are 16 bits, so a tile base below 0 wraps.
  AddHexSymbol(symbols, "FIRST_CODE", static_cast<uint16_t>(map.tile_base));
  AddDecimalSymbol(symbols, "WIDTH", static_cast<uint64_t>(map.width));
  AddDecimalSymbol(symbols, "HEIGHT", static_cast<uint64_t>(map.height));
  if (settings.format == MapFormat::kPages) {
    const PageGrid grid = PagesFor(static_cast<uint64_t>(map.width), static_cast<uint64_t>(map.height));
    AddDecimalSymbol(symbols, "BYTES", grid.across * grid.down * kPageBytes);
    AddDecimalSymbol(symbols, "PAGES_ACROSS", grid.across);
    AddDecimalSymbol(symbols, "PAGES_DOWN", grid.down);
  } else {
    AddDecimalSymbol(symbols, "BYTES", cells * (settings.format == MapFormat::kCodes ? 2 : kEntryBytes));
  }
  std::vector<std::string> read_files = {map_path};
  if (!map.other_inputs_unread) read_files.insert(read_files.end(), map.other_inputs.begin(), map.other_inputs.end());
  return MakeRunBuildFiles(files, build_settings, "Osmarek", map_path, symbols, read_files, made);
}

// Codes or entries, held whole and written at once with the build files.
bool WriteTileMap(const RunFiles& files, const uint8_t* tile_map, size_t size, const BuildFiles& build_files) {
  RunOutput outputs[std::size(kFileRows)];
  outputs[kOutfile] = {tile_map, size};
  return WriteRunFiles(files, outputs, build_files);
}

// Pages, left to right and then down, made and written one at a time: a
// long thin map makes many more pages than it has cells.
bool WritePages(const RunFiles& files, const ReadMap& map, const Settings& settings, OsmarekMemory& memory,
                const BuildFiles& build_files) {
  const char* path = RunFilePath(files, kOutfile);
  StreamedOutput& output = memory.output;
  PageScan& scan = memory.scan;
  uint8_t* const page = memory.page;
  uint8_t* const empty_page = memory.empty_page;
  OutputFailure failure;
  if (!BeginStreamedOutput(path, output, failure)) return PrintRefusal(RunFileWriteFailure(files, path, failure));
  MakePageScan(map.tile_size, scan);
  FillPage({static_cast<uint16_t>(map.tile_base), MakeAttribute(settings.palette, false, false, 0)}, empty_page);
  const PageGrid grid = PagesFor(static_cast<uint64_t>(map.width), static_cast<uint64_t>(map.height));
  for (uint64_t page_row = 0; page_row < grid.down; ++page_row) {
    for (uint64_t page_column = 0; page_column < grid.across; ++page_column) {
      MakePage(memory.cell_entries, map.width, map.height, scan, page_column, page_row, empty_page, page);
      WriteStreamedOutput(output, page, kPageBytes);
    }
  }
  return FinishStreamedRunFiles(files, output, build_files);
}

bool WriteOutfile(const RunFiles& files, const ReadMap& map, const Settings& settings, OsmarekMemory& memory,
                  const BuildFiles& build_files) {
  switch (settings.format) {
    case MapFormat::kCodes:
      MakeTileCodes(memory.tile_numbers, map.cell_count, map.tile_base, memory.tile_map);
      return WriteTileMap(files, memory.tile_map, static_cast<size_t>(2 * map.cell_count), build_files);
    case MapFormat::kEntries:
      StoreEntriesInRows(memory.cell_entries, map.cell_count, memory.tile_map);
      return WriteTileMap(files, memory.tile_map, kEntryBytes * static_cast<size_t>(map.cell_count), build_files);
    case MapFormat::kPages:
      return WritePages(files, map, settings, memory, build_files);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  PrintMessage("Zorvant to CPS-1 map converter.\n");
  ParsedOptions options;
  Settings settings;
  int exit_status = 0;
  if (!TakeOptions(argc, argv, 1, kOptions, kOptionCount, kHelp, options, exit_status)) return FinishRun(exit_status);
  std::string refusal;
  if (!TakeSettings(options, settings, refusal)) return RefuseRun(refusal);
  if (argc < 4) PrintUsageAndExit(kUsage, 1);
  WarnOfIgnoredArguments("Osmarek", argc, argv, 4);
  int32_t offset;
  if (!ParseDecimalArgument("Offset", argv[1], offset, refusal)) return RefuseRun(refusal);
  WarnIfNotDecimal("Osmarek", "Offset", argv[1], offset);
  const char* map_path = argv[2];
  BuildFileSettings build_settings;
  if (!TakeBuildFileOptions(options.values + kSymbols, map_path, build_settings)) return FinishRun(1);

  WorkspacePointer<OsmarekMemory> memory = MakeWorkspace<OsmarekMemory>();
  if (memory == nullptr) {
    PrintMessage("Unable to allocate memory.\n");
    return FinishRun(1);
  }
  PreferHugePages(memory.get(), offsetof(OsmarekMemory, scan));
  ReadMap map;
  BuildFiles build_files;
  RunFiles files;
  // Outfile against the map file first, and once it is read against the files it names.
  if (!TakeRunFiles(kFiles, argc, argv, options, build_settings, files) ||
      !ReadAnyMap(map_path, offset, settings, *memory, map) ||
      !CheckFoundInputs(files, map.other_input_word, map.other_inputs) ||
      !MakeOsmarekBuildFiles(build_settings, map_path, files, map, settings, build_files) ||
      !WriteOutfile(files, map, settings, *memory, build_files)) {
    return FinishRun(1);
  }
  return FinishRun(0);
}

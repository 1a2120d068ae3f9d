// SceneCut: cuts a whole scene picture into its distinct tiles in the four
// graphics ROM images, the palettes they use and the scroll layer's entries
// (tile code and attribute) for every cell.
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "common/build_files.h"
#include "common/console.h"
#include "common/decimal.h"
#include "common/file_input.h"
#include "common/file_output.h"
#include "common/huge_pages.h"
#include "common/options.h"
#include "common/run_files.h"
#include "scene_cutter/scene_cut.h"
#include "board/ffight_board.h"
#include "board/scroll_layout.h"
#include "board/tile_codes.h"
#include "board/tile_layout.h"
#include "common/work_memory.h"
#include "cutter/cut_run.h"

namespace {

// The run's whole memory budget but for the Palettes and Map it makes: the
// images (2 MiB, written whole, on huge pages where the system gives them)
// and the cut's workspace.
struct SceneCutMemory {
  // Holds the Rom1 to Rom4 files as loaded; the cut then lays its tiles over them from Offset on,
  // and the same member goes back to disk. It has to be filled before CutScene runs.
  RomImageSet roms;
  // The band alone is 4 MiB and its keys 2 MiB more, too much for a usual stack, so this struct
  // belongs in memory from MakeWorkspace and not in a local variable.
  SceneWorkspace cut;
};

// Nine arguments follow the options, which with the program's name makes the argc of 10 that main
// asks for.
constexpr const char* kUsage =
    "Command syntax is: SceneCut [options] TileSize Offset Picture Rom1 Rom2 Rom3 Rom4 Palettes Map\n";
constexpr ProgramHelp kHelp = {"SceneCut", kUsage};

// These index both kOptions and the parsed values, so the two lists must keep the same order.
// kSymbols, kName and kDepfile must also stay adjacent: TakeBuildFileOptions gets a pointer to the
// first of them.
enum OptionIndex {
  kFormat, kPaletteBase, kNoFlip, kTransparent, kPaletteRows, kSymbols, kName, kDepfile, kFit, kDither, kBoard,
  kOptionCount
};
// One row for each OptionIndex, in that order. A row too many fails to compile, but a missing one
// would only leave an empty row at the end and shift the meaning of those after the gap.
constexpr OptionDefinition kOptions[kOptionCount] = {
    {"format", "pages|entries", "the Map as 64 x 64-cell pages of tilemap RAM (the default), or one entry a cell"},
    {"palette-base", "N", "palette numbers in attributes start at N, 0 to 31 (default 0)"},
    {"no-flip", nullptr, "share only identical tiles, never flipped ones"},
    {"transparent", "RRGGBB", "this colour (hex, optional #) is transparent"},
    {"palette-rows", nullptr, "indexed picture in 16-colour rows: index i is pen i mod 16 of palette i / 16"},
    kSymbolsOption,
    kNameOption,
    kDepfileOption,
    {"fit", "K", "a picture whose tiles don't fit in K palettes (1 to 32 - palette base) is redrawn in K"},
    {"dither", "none|ordered|diffusion", "how --fit places a redrawn tile's colours (default none)"},
    kBoardOption,
};
// The order matters: TakeSettings reads index 0 as pages and any other index as entries.
constexpr const char* kFormats[] = {"pages", "entries", nullptr};

// The run's files, by their index in argv after the options. The images are
// read and written back by design; no output may be the picture.
enum FileIndex { kPictureFile, kRom1File, kPalettesFile = kRom1File + 4, kMapFile };
// Rows follow FileIndex, while position is the place in argv, three higher: Palettes is row 5
// (kRom1File + 4) and argv[8]. The four images must stay together, since callers pass only
// kRom1File.
constexpr FileRow kFileRows[] = {
    {.word = "Picture", .position = 3, .empty = EmptyName::kAsGiven},
    {.word = "Rom1", .position = 4, .role = FileRole::kRewritten, .size = kRomImageSize, .rom_image = true},
    {.word = "Rom2", .position = 5, .role = FileRole::kRewritten, .size = kRomImageSize, .rom_image = true},
    {.word = "Rom3", .position = 6, .role = FileRole::kRewritten, .size = kRomImageSize, .rom_image = true},
    {.word = "Rom4", .position = 7, .role = FileRole::kRewritten, .size = kRomImageSize, .rom_image = true},
    {.word = "Palettes", .position = 8, .role = FileRole::kOutput},
    {.word = "Map", .position = 9, .role = FileRole::kOutput},
};
constexpr ProgramFiles kFiles = DescribeFiles(
    kFileRows, "the ROM images come after the picture",
    "SceneCut [options] TileSize Offset Picture Rom1 Rom2 Rom3 Rom4 Palettes Map");

// A null value is an option not given, which leaves the default pages format. The colour options
// come first because the palette base limits K: with base 8, --fit can ask for at most 24
// palettes.
bool TakeSettings(const ParsedOptions& options, SceneSettings& settings, std::string& refusal) {
  const char* const* values = options.values;
  if (values[kFormat] != nullptr) {
    size_t format = 0;
    if (!ParseOptionChoice("format", values[kFormat], kFormats, format, refusal)) return false;
    settings.format = format == 0 ? MapFormat::kPages : MapFormat::kEntries;
  }
  // --fit and --dither after --palette-base and --palette-rows.
  return TakeColourOptions(values[kPaletteBase], values[kNoFlip], values[kTransparent], values[kPaletteRows],
                           settings.colours, refusal) &&
         TakeFitOptions(values[kFit], values[kDither], settings.colours.palette_rows, settings.colours.palette_base,
                        "picture", "the layer has", settings.fit, refusal);
}

// The tile size is parsed first because it decides the stride that Offset must be a multiple of.
// Offset may equal the image size; no code is left then, and PlaceCell refuses the first cell's
// tile.
bool TakeTileSizeAndOffset(char** argv, SceneSettings& settings, std::string& refusal) {
  if (!ParseTileSizeArgument(argv[1], settings.tile_size, refusal) ||
      !ParseNumberArgument("Offset", argv[2], 0, static_cast<int32_t>(kRomImageSize), settings.offset, refusal)) {
    return false;
  }
  const std::string unit = FormatText("a %d x %d tile", settings.tile_size, settings.tile_size);
  return CheckCodeOffset(settings.offset, TileStride(settings.tile_size), unit.c_str(), refusal);
}

// Prints its own message on failure, so the caller only has to end the run. The source must
// outlive the CutScene call, as a fit reads the picture from it three more times.
bool CutPicture(const char* name, const SceneSettings& settings, SceneCutMemory& memory, SceneResult& result) {
  ByteSource source;
  if (OpenFileSource(name, source) != OpenResult::kOpened) {
    PrintMessage("Unable to open %s: %s.\n", name, std::strerror(source.error));
    return false;
  }
  std::string refusal;
  // PrintRefusal runs only after a refused cut, and its result is then what the caller sees, so it
  // has to be false.
  return CutScene(source, name, settings, memory.roms, memory.cut, result, refusal) || PrintRefusal(refusal);
}

// What the cut placed, for --symbols; the picture is what it read.
bool MakeSceneBuildFiles(const BuildFileSettings& build_settings, const char* picture, const SceneSettings& settings,
                         const SceneResult& result, const RunFiles& files, BuildFiles& made) {
  std::vector<Symbol> symbols;
  AddHexSymbol(symbols, "OFFSET", static_cast<uint64_t>(settings.offset));
  AddHexSymbol(symbols, "NEXT_OFFSET", static_cast<uint64_t>(result.next_offset));
  AddHexSymbol(symbols, "FIRST_CODE", static_cast<uint64_t>(FirstCodeAt(settings.offset, TileStride(settings.tile_size))));
  // TILES and CODES differ only for 8 x 8 tiles, where even and odd columns have stores of their
  // own sharing code numbers: 300 tiles in one and 280 in the other give 580 tiles but 300 codes.
  AddDecimalSymbol(symbols, "TILES", result.tiles);
  AddDecimalSymbol(symbols, "TILE_SIZE", static_cast<uint64_t>(settings.tile_size));
  AddDecimalSymbol(symbols, "CODES", result.codes);
  AddDecimalSymbol(symbols, "PALETTES", result.palettes);
  AddDecimalSymbol(symbols, "PALETTE_BASE", settings.colours.palette_base);
  AddDecimalSymbol(symbols, "CELLS_ACROSS", static_cast<uint64_t>(result.columns));
  AddDecimalSymbol(symbols, "CELLS_DOWN", static_cast<uint64_t>(result.rows));
  // The page counts are left out for the entries format, whose Map has no pages.
  if (settings.format == MapFormat::kPages) {
    const PageGrid grid = PagesFor(static_cast<uint64_t>(result.columns), static_cast<uint64_t>(result.rows));
    AddDecimalSymbol(symbols, "PAGES_ACROSS", grid.across);
    AddDecimalSymbol(symbols, "PAGES_DOWN", grid.down);
  }
  // Padding counts here: 100 x 60 cells take two pages, 32768 bytes, but 24000 bytes as plain
  // entries of 4 bytes.
  AddDecimalSymbol(symbols, "MAP_BYTES", result.map_file.size());
  AddDecimalSymbol(symbols, "PALETTE_BYTES", result.palette_file.size());
  return MakeRunBuildFiles(files, build_settings, "SceneCut", picture, symbols, {picture}, made);
}

const char* Plural(uint32_t count) { return count == 1 ? "" : "s"; }

void PrintSummary(const char* name, const SceneSettings& settings, const SceneResult& result) {
  PrintMessage("%s: %d x %d cells, %u tile%s", name, result.columns, result.rows, result.tiles, Plural(result.tiles));
  // For other tile sizes the second store stays empty, so the codes would only repeat the tile
  // count.
  if (settings.tile_size == 8) PrintMessage(" in %u code%s", result.codes, Plural(result.codes));
  PrintMessage(", %u palette%s%s\n", result.palettes, Plural(result.palettes),
               result.fitted ? " (colours fitted)" : "");
  PrintNextOffset(result.next_offset, "\n");
}

}  // namespace

int main(int argc, char** argv) {
  ParsedOptions options;
  int exit_status = 0;
  if (!TakeOptionsFirst(argc, argv, kOptions, kHelp, kFiles.syntax, options, exit_status)) return FinishRun(exit_status);
  // Tested after TakeOptionsFirst, so that argc counts the arguments without the options.
  if (argc != 10) PrintUsageAndExit(kUsage, 1);
  SceneSettings settings;
  std::string refusal;
  const BoardDescription* board = nullptr;
  if (!TakeSettings(options, settings, refusal) || !TakeTileSizeAndOffset(argv, settings, refusal) ||
      !TakeBoardOption(options.values[kBoard], board, refusal)) {
    return RefuseRun(refusal);
  }
  BuildFileSettings build_settings;
  if (!TakeBuildFileOptions(options.values + kSymbols, argv[3], build_settings)) return FinishRun(1);
  RunFiles files;
  if (!TakeRunFiles(kFiles, argc, argv, options, build_settings, files)) return FinishRun(1);
  WorkspacePointer<SceneCutMemory> memory = MakeWorkspace<SceneCutMemory>();
  if (memory == nullptr) {
    PrintMessage("Unable to allocate memory.\n");
    return FinishRun(1);
  }
  // Asked for before the images are loaded, as the choice of page size matters most before the
  // memory is first written.
  PreferHugePages(&memory->roms, sizeof memory->roms);
  if (!LoadCutRomImages(files, kRom1File, memory->roms)) return FinishRun(1);
  SceneResult result;
  BuildFiles build_files;
  // The order keeps a failed run from writing: the symbols need the cut's counts, and the outputs
  // are written only once both steps succeed. After a refusal the images may hold part of the
  // tiles.
  if (!CutPicture(argv[3], settings, *memory, result) ||
      !MakeSceneBuildFiles(build_settings, argv[3], settings, result, files, build_files) ||
      !WriteCutOutputs(files, kRom1File, memory->roms, result.palette_file, result.map_file, build_files)) {
    return FinishRun(1);
  }
  // The scroll layer of the tile size shows only its own codes.
  const int32_t stride = TileStride(settings.tile_size);
  // The range runs from the first code to one past the last: first code 16 with 100 codes gives 16
  // and 116. The outputs are already written, and a warning leaves the exit status at 0.
  PrintWarning(CodesOutsideLayersWarning(board, settings.tile_size,
                                         static_cast<uint32_t>(FirstCodeAt(settings.offset, stride)),
                                         static_cast<uint32_t>(FirstCodeAt(result.next_offset, stride)), false, true));
  PrintSummary(argv[3], settings, result);
  return FinishRun(0);
}

// TileView: renders the graphics ROM images as the board shows them: a sheet
// of tiles or a whole tile map as an indexed-colour PNG of colour indices, or
// a scroll layer's entries (pages or rows of entries) as an RGBA PNG.
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <string>

#include "common/console.h"
#include "common/decimal.h"
#include "common/file_input.h"
#include "tile_viewer/frame_view.h"
#include "common/huge_pages.h"
#include "tile_viewer/layer_view.h"
#include "common/options.h"
#include "common/run_files.h"
#include "tile_viewer/preview_png.h"
#include "board/rom_image_set.h"
#include "board/tile_codes.h"
#include "tile_viewer/tile_render.h"
#include "tile_viewer/tile_views.h"
#include "common/work_memory.h"

namespace {

// The run's whole memory budget but for the PNG writer's row: sized for the
// largest picture, on fresh pages so that only what a run touches costs
// memory, the images on huge pages where the system gives them.
struct TileViewMemory {
  // Run asks for huge pages for this member alone.
  RomImageSet roms;
  // The pixel groups of the band of rows being drawn.
  uint32_t band[kTileBandGroups];
  // The codes of one row of cells of the widest map.
  uint8_t map_row_codes[2 * (kMaxPreviewSide / 8) + 2];
  // The entries of one row of cells of the widest layer, and the strips of
  // the scan order that a row of pages is read in.
  uint8_t layer_row_entries[kEntryBytes * kMaxLayerCellsAcross];
  uint8_t layer_strips[kLayerStripRoom];
  // A row of the widest layer as packed pixels, before it is coloured.
  uint8_t layer_packed_row[kMaxPreviewSide / 2];
  // Filled by LoadLayerPalettes in the pages, entries and frames modes, whose views keep a pointer
  // to it.
  LayerPalettes layer_palettes;
};

constexpr OptionDefinition kOptions[] = {
    {"palette-base", "N", "pages, entries, frames: the palette number of the first palette in Palettes (0-31, default 0)"},
};
// Index of the option in kOptions and so in ParsedOptions::values; it has to change if an option
// is put before palette-base.
constexpr size_t kPaletteBaseOption = 0;

// Handed to TakeOptions, while kUsage below is what main prints when arguments are lacking. The
// argument lists appear in both and again in kModeFiles, so a changed argument has to be changed
// in all three.
constexpr ProgramHelp kHelp = {
    "TileView",
    "Command syntax is: TileView [options] tiles TileSize Offset Count Columns Rom1 Rom2 Rom3 Rom4 Palette Outfile\n"
    "                   TileView [options] map TileSize MapWidth Tilemap Rom1 Rom2 Rom3 Rom4 Palette Outfile\n"
    "                   TileView [options] pages TileSize PagesAcross Map Rom1 Rom2 Rom3 Rom4 Palettes Outfile\n"
    "                   TileView [options] entries TileSize MapWidth Map Rom1 Rom2 Rom3 Rom4 Palettes Outfile\n"
    "                   TileView [options] frames Frames Rom1 Rom2 Rom3 Rom4 Palettes Outfile\n"};

constexpr const char* kUsage =
    "Command syntax is: TileView tiles TileSize Offset Count Columns Rom1 Rom2 Rom3 Rom4 Palette Outfile\n"
    "                   TileView map TileSize MapWidth Tilemap Rom1 Rom2 Rom3 Rom4 Palette Outfile\n"
    "                   TileView pages TileSize PagesAcross Map Rom1 Rom2 Rom3 Rom4 Palettes Outfile\n"
    "                   TileView entries TileSize MapWidth Map Rom1 Rom2 Rom3 Rom4 Palettes Outfile\n"
    "                   TileView frames Frames Rom1 Rom2 Rom3 Rom4 Palettes Outfile\n";

// Each image must be there; a shorter one counts as filled with zeros.
bool LoadRomImages(const char* const* names, RomImageSet& roms) {
  std::string refusal;
  // PrintRefusal runs only when loading failed, and its result is then what the caller gets.
  return LoadRomImageFiles(names, roms, false, refusal) || PrintRefusal(refusal);
}

// The first 16 words of the palette file, or the grey ramp for an empty name.
bool LoadColours(const char* name, BoardColour* colours) {
  if (name[0] == '\0') {
    GreyRamp(colours);
    return true;
  }
  ByteSource source;
  if (OpenFileSource(name, source) != OpenResult::kOpened) {
    PrintMessage("Unable to read palette file %s: %s.\n", name, std::strerror(source.error));
    return false;
  }
  uint8_t words[kPaletteBytes];
  size_t got = ReadSourceAt(source, 0, words, kPaletteBytes);
  // The error is looked at before the count, so that a failed read is reported with its cause and
  // not as a file that is too short.
  if (source.error != 0) {
    PrintMessage("Unable to read palette file %s: %s.\n", name, std::strerror(source.error));
    return false;
  }
  // Without an error, fewer bytes than asked for means the file ends early. A longer file is
  // accepted, and only its first 32 bytes are used.
  if (got < kPaletteBytes) {
    PrintMessage("Palette file %s holds %zu bytes, fewer than the 32 of 16 palette words.\n", name, got);
    return false;
  }
  BoardColours(words, colours);
  return true;
}

// Takes 64-bit sides because a parsed number times the tile size can pass 32 bits: 200000000
// columns of 32 pixels are 6400000000 wide. A side of exactly 1000000 is accepted. The row buffers
// in TileViewMemory are sized from the same limit, and the callers' casts to uint32_t rely on it
// too, so this check has to come before any row is made.
bool CheckPictureSize(int64_t width, int64_t height) {
  if (width <= kMaxPreviewSide && height <= kMaxPreviewSide) return true;
  PrintMessage("The picture would be %lld x %lld pixels; TileView writes at most 1000000 a side.\n",
               static_cast<long long>(width), static_cast<long long>(height));
  return false;
}

// Narrows the sides to 32 bits without a check of its own, so CheckPictureSize must have accepted
// them first.
bool WritePreview(const char* path, int64_t width, int64_t height, const BoardColour* colours,
                  PreviewRowMaker make_row) {
  std::string refusal;
  return WritePreviewPng(path, static_cast<uint32_t>(width), static_cast<uint32_t>(height), colours, make_row,
                         refusal) ||
         PrintRefusal(refusal);
}

// The files of a run, from its mode's table: the images, the palette file,
// what the mode draws (the Tilemap, Map or Frames; "" for tiles) and the PNG.
struct ViewFiles {
  const char* roms[4];
  const char* palette;
  const char* source;
  const char* outfile;
};

// Draws count tiles from offset on as a sheet of the given number of columns. The arguments, the
// sheet's range and the picture's size are checked before any file is read, and the output is
// begun only once the images and colours are loaded.
bool ViewTiles(char** argv, const ViewFiles& files, TileViewMemory& memory) {
  int32_t tile_size, offset, count, columns;
  std::string refusal;
  // The chain stops at the first argument refused, so one message is printed, and the four numbers
  // are used only when all of them were accepted.
  if (!ParseTileSizeArgument(argv[2], tile_size, refusal) ||
      !ParseNumberArgument("Offset", argv[3], 0, static_cast<int32_t>(kRomImageSize), offset, refusal) ||
      !ParseNumberArgument("Count", argv[4], 1, INT32_MAX, count, refusal) ||
      !ParseNumberArgument("Columns", argv[5], 1, INT32_MAX, columns, refusal)) {
    return PrintRefusal(refusal);
  }
  // Offset and Count are each in range by now, but together they can still run past the end of the
  // images. The gathering code in tile_render.cpp checks no bounds, so the whole sheet has to be
  // settled here.
  if (!CheckSheetInImages(offset, count, TileStride(tile_size), refusal)) return PrintRefusal(refusal);
  const int64_t width = static_cast<int64_t>(columns) * tile_size;
  // Rounds up, so that a last row only partly filled still gets its full height: 10 tiles in 4
  // columns are (10 + 3) / 4 = 3 rows, 48 pixels at tile size 16. The sum is made in 64 bits
  // because count and columns may each be as large as INT32_MAX.
  const int64_t height = (count + static_cast<int64_t>(columns) - 1) / columns * tile_size;
  BoardColour colours[16];
  if (!CheckPictureSize(width, height) || !LoadRomImages(files.roms, memory.roms) || !LoadColours(files.palette, colours)) return false;
  const TileSheet sheet = {.roms = &memory.roms,
                           .tile_size = tile_size,
                           .offset = offset,
                           .count = count,
                           .columns = columns,
                           .band = memory.band};
  // The lambda holds sheet by reference, so it is good only while this function runs; WritePreview
  // is done with it before returning.
  return WritePreview(files.outfile, width, height, colours, [&](uint32_t y, uint8_t* row, std::string& row_refusal) {
    return MakeSheetRow(sheet, y, row, row_refusal);
  });
}

// Draws a whole tile map, a file of 16-bit codes with map_width of them to a row. Only the width
// is given as an argument; the height follows from the file's size.
bool ViewMap(char** argv, const ViewFiles& files, TileViewMemory& memory) {
  int32_t tile_size, map_width;
  std::string refusal;
  if (!ParseTileSizeArgument(argv[2], tile_size, refusal) ||
      !ParseNumberArgument("MapWidth", argv[3], 1, INT32_MAX, map_width, refusal)) {
    return PrintRefusal(refusal);
  }
  const char* name = files.source;
  ByteSource source;
  if (OpenFileSource(name, source) != OpenResult::kOpened) {
    PrintMessage("Unable to read tile map file %s: %s.\n", name, std::strerror(source.error));
    return false;
  }
  // An odd size is ruled out before the size is halved, so the last test counts whole codes.
  // Refusing a partial last row here is what makes the division for the height exact.
  if (source.size == 0 || source.size % 2 != 0 || (source.size / 2) % static_cast<uint64_t>(map_width) != 0) {
    // Goes through the same conditions in the same order to choose the message; what reaches the
    // last branch is a whole number of codes that does not fill its rows.
    if (source.size == 0) {
      PrintMessage("Tile map file %s is empty.\n", name);
    } else if (source.size % 2 != 0) {
      PrintMessage("Tile map file %s holds %llu bytes, not a whole number of 16-bit codes.\n", name,
                   static_cast<unsigned long long>(source.size));
    } else {
      PrintMessage("Tile map file %s holds %llu codes, not a whole number of rows of %d.\n", name,
                   static_cast<unsigned long long>(source.size / 2), map_width);
    }
    return false;
  }
  const int64_t codes = static_cast<int64_t>(source.size / 2);
  const int64_t width = static_cast<int64_t>(map_width) * tile_size;
  // A file of 600 bytes with a MapWidth of 20 has 300 codes in 15 rows, so at tile size 16 the
  // picture is 320 x 240.
  const int64_t height = codes / map_width * tile_size;
  BoardColour colours[16];
  // Also keeps a row of codes within map_row_codes: at the smallest tile size, 8, the widest row
  // is 1000000 / 8 = 125000 codes, or 250000 bytes.
  if (!CheckPictureSize(width, height)) return false;
  // Comes before the images are loaded and the output is begun, so a map that is refused costs
  // neither.
  if (!CheckTileCodes(source, name, codes, map_width, tile_size, refusal)) return PrintRefusal(refusal);
  if (!LoadRomImages(files.roms, memory.roms) || !LoadColours(files.palette, colours)) return false;
  // The view points at source and at buffers in memory and owns none of them; source has to stay
  // in scope until the last row is written.
  TileMapView view = {.roms = &memory.roms,
                      .tile_size = tile_size,
                      .map_width = map_width,
                      .source = &source,
                      .name = name,
                      .codes = memory.map_row_codes,
                      .band = memory.band};
  return WritePreview(files.outfile, width, height, colours, [&](uint32_t y, uint8_t* row, std::string& row_refusal) {
    return MakeMapRow(view, y, row, row_refusal);
  });
}

// pages and entries: the Map's entries drawn in the colours of Palettes,
// whose first palette is palette number palette_base.
bool ViewLayer(char** argv, const ViewFiles& files, MapFormat form, int32_t palette_base, TileViewMemory& memory) {
  int32_t tile_size, across;
  // The same argument counts pages in one form and entries in the other, so a refusal names it as
  // the syntax of that mode does.
  const char* across_word = form == MapFormat::kPages ? "PagesAcross" : "MapWidth";
  std::string refusal;
  if (!ParseTileSizeArgument(argv[2], tile_size, refusal) ||
      !ParseNumberArgument(across_word, argv[3], 1, INT32_MAX, across, refusal)) {
    return PrintRefusal(refusal);
  }
  const char* map_name = files.source;
  const char* palettes_name = files.palette;
  // kLayerRows lets an empty name through as given, so it has to be turned away here, before
  // anything tries to open it.
  if (palettes_name[0] == '\0') {
    PrintMessage("Palettes must name a palette file; the pages and entries modes have no grey ramp.\n");
    return false;
  }
  ByteSource source;
  if (OpenFileSource(map_name, source) != OpenResult::kOpened) {
    PrintMessage("Unable to read map file %s: %s.\n", map_name, std::strerror(source.error));
    return false;
  }
  LayerMapSize size;
  // Turns the file's size and across into cells for both forms, so the picture's size and the view
  // below are worked out the same way for pages and entries.
  if (!MeasureLayerMap(form, source.size, static_cast<uint64_t>(across), map_name, size, refusal)) {
    PrintRefusal(refusal);
    return false;
  }
  const int64_t width = static_cast<int64_t>(size.cells_across) * tile_size;
  const int64_t height = static_cast<int64_t>(size.cells_down) * tile_size;
  // layer_packed_row holds 1000000 / 2 = 500000 bytes, two pixels a byte, which is a row of the
  // widest picture let through here.
  if (!CheckPictureSize(width, height)) return false;
  // The view borrows its buffers from memory and already points at layer_palettes, though these
  // are filled only by LoadLayerPalettes below. It stays non-const and is shared by every row's
  // call, so one row can find what an earlier one left in the band.
  LayerView view = {.roms = &memory.roms,
                    .tile_size = tile_size,
                    .form = form,
                    .size = size,
                    .pages_across = size.cells_across / kPageCells,
                    .source = &source,
                    .map_name = map_name,
                    .palettes_name = palettes_name,
                    .palettes = &memory.layer_palettes,
                    .row_entries = memory.layer_row_entries,
                    .strips = memory.layer_strips,
                    .strip_room = sizeof memory.layer_strips,
                    .loaded_strip = -1,
                    .band = memory.band,
                    .packed_row = memory.layer_packed_row};
  // The order matters: CheckLayerEntries is given the view, so the palettes it points at have to
  // be loaded first.
  if (!LoadLayerPalettes(palettes_name, static_cast<uint32_t>(palette_base), memory.layer_palettes, refusal) ||
      !CheckLayerEntries(view, refusal)) {
    PrintRefusal(refusal);
    return false;
  }
  // Left until the map, the palettes and the size have been accepted, so a run refused for one of
  // those never reads the images.
  if (!LoadRomImages(files.roms, memory.roms)) return false;
  return WriteRgbaPreviewPng(files.outfile, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                             [&](uint32_t y, uint8_t* row, std::string& row_refusal) {
                               return MakeLayerRow(view, y, row, row_refusal);
                             },
                             refusal) ||
         PrintRefusal(refusal);
}

// frames: SpriteCut's Frames file, every frame drawn from its entries in the
// colours of Palettes, whose first palette is palette number palette_base.
bool ViewFrames(const ViewFiles& files, int32_t palette_base, TileViewMemory& memory) {
  const char* frames_name = files.source;
  const char* palettes_name = files.palette;
  if (palettes_name[0] == '\0') {
    PrintMessage("Palettes must name a palette file; the frames mode has no grey ramp.\n");
    return false;
  }
  FramesFile table;
  // Filled in two steps: the pointers here, then the grid of columns, rows and cell sizes by
  // MeasureFrames, which needs the table loaded before it. The grid must not be read until that
  // call has succeeded.
  FrameView view;
  view.roms = &memory.roms;
  view.palettes = &memory.layer_palettes;
  view.table = &table;
  std::string refusal;
  if (!LoadFramesFile(frames_name, table, refusal) ||
      !LoadLayerPalettes(palettes_name, static_cast<uint32_t>(palette_base), memory.layer_palettes, refusal) ||
      !MeasureFrames(view, frames_name, refusal)) {
    PrintRefusal(refusal);
    return false;
  }
  // The picture is a grid of equal cells: 8 columns of 64 pixel cells would be 512 pixels wide.
  const int64_t width = static_cast<int64_t>(view.columns) * view.cell_width;
  const int64_t height = static_cast<int64_t>(view.rows) * view.cell_height;
  if (!CheckPictureSize(width, height) || !LoadRomImages(files.roms, memory.roms)) return false;
  return WriteRgbaPreviewPng(files.outfile, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                             [&](uint32_t y, uint8_t* row, std::string& row_refusal) {
                               return MakeFrameRow(view, y, row, row_refusal);
                             },
                             refusal) ||
         PrintRefusal(refusal);
}

// The values serve as indices: the word list in ModeNamed and the rows of kModeFiles follow this
// order, so a new mode goes in the same place in all three. kUnknown stays last, as it has no
// entry in either.
enum class Mode { kTiles, kMap, kPages, kEntries, kFrames, kUnknown };

// Compares the whole word, case included, and turns its place in the list into the Mode of the
// same number: "pages" is at index 2 and gives Mode::kPages.
Mode ModeNamed(const char* word) {
  const char* const names[] = {"tiles", "map", "pages", "entries", "frames"};
  for (size_t i = 0; i < 5; ++i) {
    if (std::strcmp(word, names[i]) == 0) return static_cast<Mode>(i);
  }
  return Mode::kUnknown;
}

// --palette-base N for the modes that draw palettes; 0 when not given.
bool TakePaletteBase(const ParsedOptions& options, Mode mode, int32_t& palette_base) {
  // Set before the early return, so the caller has a usable value when the option is absent.
  palette_base = 0;
  const char* text = options.values[kPaletteBaseOption];
  if (text == nullptr) return true;
  // The option is refused in the modes that would ignore it, so that a user doesn't take it to
  // have had an effect.
  if (mode == Mode::kTiles || mode == Mode::kMap) {
    PrintMessage("--palette-base is for the pages, entries and frames modes, not %s.\n", mode == Mode::kTiles ? "tiles" : "map");
    return false;
  }
  std::string refusal;
  return ParseOptionNumber("palette-base", text, 0, static_cast<int32_t>(kMaxPalettes) - 1, palette_base, refusal) ||
         PrintRefusal(refusal);
}

// Makes the one workspace of the run and hands it to the mode's function by reference. It is
// released when this returns, after the picture has been written or refused.
bool Run(char** argv, const ViewFiles& files, Mode mode, int32_t palette_base) {
  WorkspacePointer<TileViewMemory> memory = MakeWorkspace<TileViewMemory>();
  if (memory == nullptr) {
    PrintMessage("Unable to allocate memory.\n");
    return false;
  }
  // Asked for before any image is loaded, while the pages are still untouched, since memory
  // already in use may stay on the small pages it was given.
  PreferHugePages(&memory->roms, sizeof memory->roms);
  switch (mode) {
    case Mode::kTiles:
      return ViewTiles(argv, files, *memory);
    case Mode::kMap:
      return ViewMap(argv, files, *memory);
    case Mode::kPages:
      return ViewLayer(argv, files, MapFormat::kPages, palette_base, *memory);
    case Mode::kFrames:
      return ViewFrames(files, palette_base, *memory);
    // Stands for kEntries, the one mode left: main turns kUnknown away before calling Run.
    default:
      return ViewLayer(argv, files, MapFormat::kEntries, palette_base, *memory);
  }
}

// Each mode's files, by their index in argv after the options: Outfile must
// be none of the files the run reads. Every name is handed to the run as it
// is (an empty Palette is the grey ramp).
constexpr FileRow RomRow(const char* word, int position) {
  // The size and rom_image fields are set here alone, which marks these rows off from the other
  // inputs.
  return {.word = word, .position = position, .size = kRomImageSize, .rom_image = true, .empty = EmptyName::kAsGiven};
}
// Rows keep an empty name as given unless told otherwise. The Palette rows of tiles and map pass
// kNoFile, because an empty name there stands for the grey ramp and not for a file.
constexpr FileRow InputRow(const char* word, int position, EmptyName empty = EmptyName::kAsGiven) {
  return {.word = word, .position = position, .empty = empty};
}
constexpr FileRow OutfileRow(int position) {
  return {.word = "Outfile", .position = position, .role = FileRole::kOutput, .empty = EmptyName::kAsGiven};
}
// argv[0] is the program and argv[1] the mode, so the four numbers of this mode take 2 to 5 and
// the images begin at 6.
constexpr FileRow kTilesRows[] = {RomRow("Rom1", 6), RomRow("Rom2", 7), RomRow("Rom3", 8), RomRow("Rom4", 9),
                                  InputRow("Palette", 10, EmptyName::kNoFile), OutfileRow(11)};
// Rows are in the order ViewFilesOf reads them, not that of the command line: Tilemap is argument
// 4 yet stands after the palette, in row 5.
constexpr FileRow kMapRows[] = {RomRow("Rom1", 5), RomRow("Rom2", 6), RomRow("Rom3", 7), RomRow("Rom4", 8),
                                InputRow("Palette", 9, EmptyName::kNoFile), InputRow("Tilemap", 4), OutfileRow(10)};
// Serves both pages and entries, whose files stand at the same positions; only the meaning of
// argument 3 differs.
constexpr FileRow kLayerRows[] = {RomRow("Rom1", 5), RomRow("Rom2", 6), RomRow("Rom3", 7), RomRow("Rom4", 8),
                                  InputRow("Palettes", 9), InputRow("Map", 4), OutfileRow(10)};
// Frames has no number arguments, so its source is already argument 2 and the images follow at
// once.
constexpr FileRow kFramesRows[] = {RomRow("Rom1", 3), RomRow("Rom2", 4), RomRow("Rom3", 5), RomRow("Rom4", 6),
                                   InputRow("Palettes", 7), InputRow("Frames", 2), OutfileRow(8)};
// In the order of Mode.
constexpr ProgramFiles kModeFiles[] = {
    DescribeFiles(kTilesRows, "the ROM images come after Columns",
                  "TileView [options] tiles TileSize Offset Count Columns Rom1 Rom2 Rom3 Rom4 Palette Outfile"),
    DescribeFiles(kMapRows, "the ROM images come after the Tilemap",
                  "TileView [options] map TileSize MapWidth Tilemap Rom1 Rom2 Rom3 Rom4 Palette Outfile"),
    DescribeFiles(kLayerRows, "the ROM images come after the Map",
                  "TileView [options] pages TileSize PagesAcross Map Rom1 Rom2 Rom3 Rom4 Palettes Outfile"),
    DescribeFiles(kLayerRows, "the ROM images come after the Map",
                  "TileView [options] entries TileSize MapWidth Map Rom1 Rom2 Rom3 Rom4 Palettes Outfile"),
    DescribeFiles(kFramesRows, "the ROM images come after the Frames file",
                  "TileView [options] frames Frames Rom1 Rom2 Rom3 Rom4 Palettes Outfile"),
};

// Every mode's table: the images in rows 0 to 3, the palette file in row 4,
// what the mode draws in row 5 (but for tiles) and the PNG last.
ViewFiles ViewFilesOf(const RunFiles& files) {
  // Seven rows are four images, the palette, the source and the PNG. The tiles table has six, so
  // its row 5 is the PNG and the source is left empty.
  const size_t rows = files.table->count;
  return {.roms = {RunFilePath(files, 0), RunFilePath(files, 1), RunFilePath(files, 2), RunFilePath(files, 3)},
          .palette = RunFilePath(files, 4),
          .source = rows == 7 ? RunFilePath(files, 5) : "",
          .outfile = RunFilePath(files, rows - 1)};
}

}  // namespace

int main(int argc, char** argv) {
  ParsedOptions options;
  int exit_status = 0;
  // Comes first because the positions used from here on count arguments with the options taken
  // out. When it returns false the run is over, with the status it has set.
  if (!TakeOptions(argc, argv, 1, kOptions, std::size(kOptions), kHelp, options, exit_status)) return FinishRun(exit_status);
  // Has to come before argv[1] is read as the mode.
  if (argc < 2) PrintUsageAndExit(kUsage, 1);
  const Mode mode = ModeNamed(argv[1]);
  if (mode == Mode::kUnknown) {
    PrintMessage("Unknown mode \"%s\": the first argument must be tiles, map, pages, entries or frames.\n", argv[1]);
    return FinishRun(1);
  }
  // The index is in range only because kUnknown, whose value is 5, has been turned away above; the
  // table has entries 0 to 4.
  const ProgramFiles& mode_files = kModeFiles[static_cast<size_t>(mode)];
  std::string refusal;
  // Tested before the arguments are counted, so that a misplaced option gets a message of its own
  // and not just the usage text.
  if (!CheckNoOptionAfterArguments(argc, argv, options, kOptions, std::size(kOptions), mode_files.syntax, refusal)) {
    return RefuseRun(refusal);
  }
  // One more than the position of Outfile in the mode's table: 11 for tiles, 8 for frames and 10
  // for the others. If a table's positions change, these numbers have to follow, or argv would be
  // read past its last argument.
  if (argc < (mode == Mode::kTiles ? 12 : mode == Mode::kFrames ? 9 : 11)) PrintUsageAndExit(kUsage, 1);
  int32_t palette_base = 0;
  // A bad palette number ends the run before its files are taken up.
  if (!TakePaletteBase(options, mode, palette_base)) return FinishRun(1);
  RunFiles files;
  if (!TakeRunFiles(mode_files, argc, argv, options, {}, files)) return FinishRun(1);
  return FinishRun(Run(argv, ViewFilesOf(files), mode, palette_base) ? 0 : 1);
}

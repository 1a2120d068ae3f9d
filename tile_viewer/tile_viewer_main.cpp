// TileView: renders the graphics ROM images as the board shows them, a sheet
// of tiles or a whole tile map, as an indexed-colour PNG of colour indices.
#include <cstdlib>
#include <cstring>
#include <string>

#include "console.h"
#include "decimal.h"
#include "file_input.h"
#include "huge_pages.h"
#include "options.h"
#include "preview_png.h"
#include "rom_image_set.h"
#include "tile_render.h"
#include "tile_views.h"

namespace {

alignas(kHugePageSize) RomImageSet roms;

constexpr size_t kPaletteBytes = 32;
// The codes of one row of cells of the widest map.
uint8_t map_row_codes[2 * (kMaxPreviewSide / 8) + 2];

constexpr ProgramHelp kHelp = {
    "TileView",
    "Command syntax is: TileView [options] tiles TileSize Offset Count Columns Rom1 Rom2 Rom3 Rom4 Palette Outfile\n"
    "                   TileView [options] map TileSize MapWidth Tilemap Rom1 Rom2 Rom3 Rom4 Palette Outfile\n"};

[[noreturn]] void PrintUsageAndExit() {
  PrintMessage(
      "Command syntax is: TileView tiles TileSize Offset Count Columns Rom1 Rom2 Rom3 Rom4 Palette Outfile\n"
      "                   TileView map TileSize MapWidth Tilemap Rom1 Rom2 Rom3 Rom4 Palette Outfile\n");
  std::exit(FinishRun(1));
}

bool ParseNumber(const char* word, const char* text, int32_t least, int32_t& value) {
  if (!ParsePlainDecimal(text, value)) {
    PrintMessage("%s must be a decimal number from -2147483648 to 2147483647, not \"%s\".\n", word, text);
    return false;
  }
  if (value < least) {
    PrintMessage("%s must be %d or more, not %d.\n", word, least, value);
    return false;
  }
  return true;
}

bool ParseTileSize(const char* text, int32_t& tile_size) {
  if (!ParseNumber("TileSize", text, INT32_MIN, tile_size)) return false;
  if (IsSupportedTileSize(tile_size)) return true;
  PrintMessage("TileSize must be 8, 16 or 32, not %d.\n", tile_size);
  return false;
}

// Each image must be there; a shorter one counts as filled with zeros.
bool LoadRomImages(char* const* names) {
  for (int i = 0; i < 4; ++i) {
    if (!LoadRomImageFile(names[i], roms.Rom[i], false)) return false;
  }
  return true;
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
  if (source.error != 0) {
    PrintMessage("Unable to read palette file %s: %s.\n", name, std::strerror(source.error));
    return false;
  }
  if (got < kPaletteBytes) {
    PrintMessage("Palette file %s holds %zu bytes, fewer than the 32 of 16 palette words.\n", name, got);
    return false;
  }
  BoardColours(words, colours);
  return true;
}

bool CheckPictureSize(int64_t width, int64_t height) {
  if (width <= kMaxPreviewSide && height <= kMaxPreviewSide) return true;
  PrintMessage("The picture would be %lld x %lld pixels; TileView writes at most 1000000 a side.\n",
               static_cast<long long>(width), static_cast<long long>(height));
  return false;
}

bool WritePreview(const char* path, int64_t width, int64_t height, const BoardColour* colours,
                  PreviewRowMaker make_row, void* context) {
  std::string refusal;
  if (WritePreviewPng(path, static_cast<uint32_t>(width), static_cast<uint32_t>(height), colours, make_row,
                      context, refusal)) {
    return true;
  }
  PrintMessage("%s", refusal.c_str());
  return false;
}

bool ViewTiles(char** argv) {
  int32_t tile_size, offset, count, columns;
  if (!ParseTileSize(argv[2], tile_size) || !ParseNumber("Offset", argv[3], 0, offset) ||
      !ParseNumber("Count", argv[4], 1, count) || !ParseNumber("Columns", argv[5], 1, columns)) {
    return false;
  }
  const int64_t end = offset + static_cast<int64_t>(count) * TileStride(tile_size);
  if (end > static_cast<int64_t>(kRomImageSize)) {
    PrintMessage("The %d tiles from Offset %d end at byte %lld, past the end of the 524288-byte ROM images.\n",
                 count, offset, static_cast<long long>(end));
    return false;
  }
  const int64_t width = static_cast<int64_t>(columns) * tile_size;
  const int64_t height = (count + static_cast<int64_t>(columns) - 1) / columns * tile_size;
  BoardColour colours[16];
  if (!CheckPictureSize(width, height) || !LoadRomImages(argv + 6) || !LoadColours(argv[10], colours)) return false;
  TileSheet sheet = {&roms, tile_size, offset, count, columns};
  return WritePreview(argv[11], width, height, colours, MakeSheetRow, &sheet);
}

bool ViewMap(char** argv) {
  int32_t tile_size, map_width;
  if (!ParseTileSize(argv[2], tile_size) || !ParseNumber("MapWidth", argv[3], 1, map_width)) return false;
  const char* name = argv[4];
  ByteSource source;
  if (OpenFileSource(name, source) != OpenResult::kOpened) {
    PrintMessage("Unable to read tile map file %s: %s.\n", name, std::strerror(source.error));
    return false;
  }
  if (source.size == 0 || source.size % 2 != 0 || (source.size / 2) % static_cast<uint64_t>(map_width) != 0) {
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
  const int64_t height = codes / map_width * tile_size;
  BoardColour colours[16];
  std::string refusal;
  if (!CheckPictureSize(width, height)) return false;
  if (!CheckTileCodes(source, name, codes, map_width, tile_size, refusal)) {
    PrintMessage("%s", refusal.c_str());
    return false;
  }
  if (!LoadRomImages(argv + 5) || !LoadColours(argv[9], colours)) return false;
  TileMapView view = {&roms, tile_size, map_width, &source, name, map_row_codes};
  return WritePreview(argv[10], width, height, colours, MakeMapRow, &view);
}

}  // namespace

int main(int argc, char** argv) {
  PreferHugePages(&roms, sizeof roms);
  ParsedOptions options;
  int exit_status = 0;
  if (!TakeOptions(argc, argv, 1, nullptr, 0, kHelp, options, exit_status)) return FinishRun(exit_status);
  if (argc < 2) PrintUsageAndExit();
  const bool tiles = std::strcmp(argv[1], "tiles") == 0;
  const bool map = std::strcmp(argv[1], "map") == 0;
  if (!tiles && !map) {
    PrintMessage("Unknown mode \"%s\": the first argument must be tiles or map.\n", argv[1]);
    return FinishRun(1);
  }
  if (argc < (tiles ? 12 : 11)) PrintUsageAndExit();
  return FinishRun(tiles ? (ViewTiles(argv) ? 0 : 1) : (ViewMap(argv) ? 0 : 1));
}

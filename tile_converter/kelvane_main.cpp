// Kelvane: cuts a picture (PCX or indexed-colour PNG) into tiles and writes their bit planes into the
// four graphics ROM images of a CPS-1 ROM set.
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "common/argument_warnings.h"
#include "common/build_files.h"
#include "common/console.h"
#include "common/decimal.h"
#include "common/file_input.h"
#include "common/file_output.h"
#include "common/options.h"
#include "common/run_files.h"
#include "board/ffight_board.h"
#include "board/palette_word.h"
#include "board/tile_codes.h"
#include "tile_converter/picture_conversion.h"

namespace {

enum OptionIndex { kBothHalves, kSymbols, kName, kDepfile, kBoard, kOptionCount };
constexpr OptionDefinition kOptions[kOptionCount] = {
    {"both-halves", nullptr, "8 x 8 tiles into both halves of their codes: scroll1 shows them in every column"},
    kSymbolsOption,
    kNameOption,
    kDepfileOption,
    kBoardOption,
};

constexpr ProgramHelp kHelp = {
    "Kelvane", "Command syntax is: Kelvane [options] TileSize Offset Infile Rom1 Rom2 Rom3 Rom4 [Palette]\n"};

constexpr const char* kUsage = "Command syntax is: Kelvane TileSize Offset Infile Rom1 Rom2 Rom3 Rom4 [Palette]\n";

// The run's files, by their index in argv after the options. No output may
// be the picture, nor the palette file (or the symbols or dependency file) a
// ROM image; the images themselves are read and written back by design. The
// palette file is written first, then the images.
enum FileIndex { kInfile, kRom1File, kPaletteFile = kRom1File + 4 };
constexpr FileRow kFileRows[] = {
    {.word = "Infile", .position = 3, .empty = EmptyName::kAsGiven},
    {.word = "Rom1", .position = 4, .role = FileRole::kRewritten, .size = kRomImageSize, .rom_image = true},
    {.word = "Rom2", .position = 5, .role = FileRole::kRewritten, .size = kRomImageSize, .rom_image = true},
    {.word = "Rom3", .position = 6, .role = FileRole::kRewritten, .size = kRomImageSize, .rom_image = true},
    {.word = "Rom4", .position = 7, .role = FileRole::kRewritten, .size = kRomImageSize, .rom_image = true},
    {.word = "Palette", .position = 8, .role = FileRole::kOutput, .size = kPaletteBytes, .empty = EmptyName::kNoFile},
};
constexpr uint8_t kWriteOrder[] = {kPaletteFile, kRom1File, kRom1File + 1, kRom1File + 2, kRom1File + 3,
                                   std::size(kFileRows)};
constexpr ProgramFiles kFiles =
    DescribeFiles(kFileRows, "the ROM images come after the picture",
                  "Kelvane [options] TileSize Offset Infile Rom1 Rom2 Rom3 Rom4 [Palette]", kWriteOrder);

// The first 16 colours of the picture, at full brightness.
void PackPaletteWords(const uint8_t* source_palette, uint8_t* palette_file) {
  for (size_t k = 0; k < 16; ++k) {
    const uint8_t* colour = source_palette + 3 * k;
    StorePaletteWord(palette_file + kPaletteWordBytes * k, PaletteWordOf6Bit(colour[0], colour[1], colour[2]));
  }
}

// What the run placed, for --symbols; the picture is what it read.
bool MakeKelvaneBuildFiles(const BuildFileSettings& settings, const char* infile, int32_t offset,
                           const TileConversion& done, const RunFiles& files, BuildFiles& made) {
  const int32_t stride = TileStride(done.tile_size);
  const int32_t across = done.info.width / done.tile_size;
  const int32_t down = done.info.height / done.tile_size;
  std::vector<Symbol> symbols;
  AddHexSymbol(symbols, "OFFSET", static_cast<uint64_t>(offset));
  AddHexSymbol(symbols, "NEXT_OFFSET", static_cast<uint64_t>(done.next_offset));
  AddHexSymbol(symbols, "FIRST_CODE", static_cast<uint64_t>(FirstCodeAt(offset, stride)));
  AddDecimalSymbol(symbols, "TILES", static_cast<uint64_t>(across) * static_cast<uint64_t>(down));
  AddDecimalSymbol(symbols, "TILES_ACROSS", static_cast<uint64_t>(across));
  AddDecimalSymbol(symbols, "TILES_DOWN", static_cast<uint64_t>(down));
  AddDecimalSymbol(symbols, "TILE_SIZE", static_cast<uint64_t>(done.tile_size));
  if (RunFilePath(files, kPaletteFile)[0] != '\0') AddDecimalSymbol(symbols, "PALETTE_BYTES", kPaletteBytes);
  return MakeRunBuildFiles(files, settings, "Kelvane", infile, symbols, {infile}, made);
}

// The palette file (if named), then Rom1 to Rom4, then the symbols and
// dependency files asked for, all or none.
bool WriteOutputs(const PictureInfo& picture, const RunFiles& files, const RomImageSet& roms,
                  const BuildFiles& build_files) {
  uint8_t palette_file[kPaletteBytes];
  PackPaletteWords(picture.source_palette, palette_file);
  RunOutput outputs[std::size(kFileRows)];
  outputs[kPaletteFile] = {palette_file};
  for (int i = 0; i < 4; ++i) outputs[kRom1File + i] = {roms.rom[i]};
  return WriteRunFiles(files, outputs, build_files);
}

}  // namespace

int main(int argc, char** argv) {
  PrintMessage("PCX to CPS-1 tile converter.\n");
  ParsedOptions options;
  int exit_status = 0;
  if (!TakeOptions(argc, argv, 1, kOptions, kOptionCount, kHelp, options, exit_status)) return FinishRun(exit_status);
  const bool both_halves = options.values[kBothHalves] != nullptr;
  if (argc < 8) PrintUsageAndExit(kUsage, 1);
  WarnOfIgnoredArguments("Kelvane", argc, argv, 9);
  BuildFileSettings build_settings;
  if (!TakeBuildFileOptions(options.values + kSymbols, argv[3], build_settings)) return FinishRun(1);
  const char* palette_name = argc > 8 ? argv[8] : "";
  // A Palette such as "--both-halves" is an option given too late; it stays
  // the file name, as it always was.
  WarnIfOptionAsFileName("Palette", palette_name);
  if (argc > 8 && palette_name[0] == '\0') PrintMessage("Palette will not be saved.\n");

  int32_t tile_size;
  int32_t offset;
  std::string refusal;
  if (!ParseDecimalArgument("TileSize", argv[1], tile_size, refusal) ||
      !ParseDecimalArgument("Offset", argv[2], offset, refusal)) {
    return RefuseRun(refusal);
  }
  WarnIfNotDecimal("Kelvane", "TileSize", argv[1], tile_size);
  WarnIfNotDecimal("Kelvane", "Offset", argv[2], offset);
  const BoardDescription* board = nullptr;
  if (!TakeBoardOption(options.values[kBoard], board, refusal)) {
    PrintRefusal(refusal);
    return FinishRun(1);
  }
  // Runs that share these images take turns from here to the last rename, so
  // that none rewrites the images from what it read before another's update.
  RunFiles files;
  if (!TakeRunFiles(kFiles, argc, argv, options, build_settings, files)) return FinishRun(1);
  const char* rom_names[4];
  RunFilePaths(files, kRom1File, 4, rom_names);
  // The picture's header first, so that only the bytes of the images that
  // its tiles leave alone are read. Its refusal waits until the images are
  // loaded: a refusal of an image comes first, whatever the picture holds.
  // The conversion reads from picture_source until it is finished.
  ByteSource picture_source;
  TileConversion conversion;
  bool picture_ok =
      StartTileConversionOfFile(argv[3], picture_source, tile_size, offset, both_halves, conversion, refusal);
  // Every image starts from its file; a file that doesn't exist starts as
  // zeros. A file that exists but can't be read whole, or holds more than an
  // image, is refused: writing it back would destroy it or cut off its tail.
  std::string image_refusal;
  RomImageSet* roms =
      LoadRomImagesForChange(rom_names, picture_ok ? TilesChange(conversion) : RomImageChange{}, image_refusal);
  if (roms == nullptr) return RefuseRun(image_refusal);
  if (!picture_ok || !FinishTileConversion(conversion, *roms, refusal)) return RefuseRun(refusal);
  BuildFiles build_files;
  if (!MakeKelvaneBuildFiles(build_settings, argv[3], offset, conversion, files, build_files) ||
      !WriteOutputs(conversion.info, files, *roms, build_files)) {
    return FinishRun(1);
  }
  // 16 x 16 tiles may be objects or scroll2's; other sizes one layer's.
  const int32_t stride = TileStride(tile_size);
  PrintWarning(CodesOutsideLayersWarning(board, tile_size, static_cast<uint32_t>(FirstCodeAt(offset, stride)),
                                         static_cast<uint32_t>(FirstCodeAt(conversion.next_offset, stride)), true,
                                         true));
  offset = conversion.next_offset;
  PrintNextOffset(offset, "");
  return FinishRun(0);
}

// Kelvane: cuts a picture (PCX or indexed-colour PNG) into tiles and writes their bit planes into the
// four graphics ROM images of a CPS-1 ROM set.
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "argument_warnings.h"
#include "console.h"
#include "decimal.h"
#include "file_input.h"
#include "file_output.h"
#include "options.h"
#include "output_is_input.h"
#include "palette_word.h"
#include "picture_conversion.h"

namespace {

constexpr const char* kRomWords[4] = {"Rom1", "Rom2", "Rom3", "Rom4"};

enum OptionIndex { kBothHalves };
constexpr OptionDefinition kOptions[] = {
    {"both-halves", nullptr, "8 x 8 tiles into both halves of their codes: scroll1 shows them in every column"},
};

constexpr ProgramHelp kHelp = {
    "Kelvane", "Command syntax is: Kelvane [options] TileSize Offset Infile Rom1 Rom2 Rom3 Rom4 [Palette]\n"};

[[noreturn]] void PrintUsageAndExit() {
  PrintMessage("Command syntax is: Kelvane TileSize Offset Infile Rom1 Rom2 Rom3 Rom4 [Palette]\n");
  std::exit(FinishRun(1));
}

// The picture being converted: its file, and how far its reading has got.
ByteSource picture_source;
TileConversion conversion;

bool CheckRomNames(char* const* names) {
  for (int i = 0; i < 4; ++i) {
    if (names[i][0] == '\0') {
      PrintMessage("%s has an empty file name.\n", kRomWords[i]);
      return false;
    }
  }
  return true;
}

// The first 16 colours of the picture, at full brightness.
void PackPaletteWords(const uint8_t* source_palette, uint8_t* palette_file) {
  for (size_t k = 0; k < 16; ++k) {
    const uint8_t* colour = source_palette + 3 * k;
    StorePaletteWord(palette_file + kPaletteWordBytes * k, PaletteWordOf6Bit(colour[0], colour[1], colour[2]));
  }
}

// The palette file (if named), then Rom1 to Rom4, all or none.
bool WriteOutputs(const PictureInfo& picture, const char* palette_name, char* const* rom_names,
                  const RomImageSet& roms) {
  uint8_t palette_file[kPaletteBytes];
  PackPaletteWords(picture.source_palette, palette_file);
  OutputFile files[5];
  size_t count = 0;
  if (palette_name[0] != '\0') files[count++] = {palette_name, palette_file, kPaletteBytes};
  for (int i = 0; i < 4; ++i) files[count++] = {rom_names[i], roms.rom[i], kRomImageSize};
  OutputFailure failure;
  if (ReplaceFiles(files, count, failure)) return true;
  const char* format = failure.step == OutputStep::kSyncFolder ? kFolderSyncFailureMessage : "Unable to write %s: %s.\n";
  PrintMessage(format, files[failure.index].path, DescribeOutputError(failure));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  PrintMessage("PCX to CPS-1 tile converter.\n");
  ParsedOptions options;
  int exit_status = 0;
  if (!TakeOptions(argc, argv, 1, kOptions, 1, kHelp, options, exit_status)) return FinishRun(exit_status);
  const bool both_halves = options.values[kBothHalves] != nullptr;
  if (argc < 8) PrintUsageAndExit();
  PrintWarning(IgnoredArgumentsWarning("Kelvane", argc, argv, 9));
  const char* palette_name = argc > 8 ? argv[8] : "";
  if (argc > 8 && palette_name[0] == '\0') PrintMessage("Palette will not be saved.\n");

  int32_t tile_size;
  int32_t offset;
  if (!ParseDecimalArgument("TileSize", argv[1], tile_size) ||
      !ParseDecimalArgument("Offset", argv[2], offset)) {
    return FinishRun(1);
  }
  PrintWarning(NotDecimalWarning("Kelvane", "TileSize", argv[1], tile_size));
  PrintWarning(NotDecimalWarning("Kelvane", "Offset", argv[2], offset));
  char* const* rom_names = argv + 4;
  if (!CheckRomNames(rom_names)) return FinishRun(1);
  const RunFile files[] = {{"Infile", argv[3], FileRole::kInput},       {"Rom1", rom_names[0], FileRole::kRewritten},
                           {"Rom2", rom_names[1], FileRole::kRewritten}, {"Rom3", rom_names[2], FileRole::kRewritten},
                           {"Rom4", rom_names[3], FileRole::kRewritten}, {"Palette", palette_name, FileRole::kOutput}};
  if (std::string overwrite = FindOutputThatIsAnInput(files, std::size(files)); !overwrite.empty()) {
    PrintMessage("%s", overwrite.c_str());
    return FinishRun(1);
  }
  // Runs that share these images take turns from here to the last rename, so
  // that none rewrites the images from what it read before another's update.
  const char* outputs[5] = {rom_names[0], rom_names[1], rom_names[2], rom_names[3], palette_name};
  LockOutputs(outputs, palette_name[0] != '\0' ? 5 : 4);
  // The picture's header first, so that only the bytes of the images that
  // its tiles leave alone are read. Its refusal waits until the images are
  // loaded: a refusal of an image comes first, whatever the picture holds.
  std::string refusal;
  bool picture_ok =
      StartTileConversionOfFile(argv[3], picture_source, tile_size, offset, both_halves, conversion, refusal);
  // Every image starts from its file; a file that doesn't exist starts as
  // zeros. A file that exists but can't be read whole, or holds more than an
  // image, is refused: writing it back would destroy it or cut off its tail.
  RomImageSet* roms = LoadRomImagesForChange(rom_names, picture_ok ? TilesChange(conversion) : RomImageChange{});
  if (roms == nullptr) return FinishRun(1);
  if (!picture_ok || !FinishTileConversion(conversion, *roms, refusal)) {
    PrintMessage("%s", refusal.c_str());
    return FinishRun(1);
  }
  offset = conversion.next_offset;
  if (!WriteOutputs(conversion.info, palette_name, rom_names, *roms)) return FinishRun(1);
  PrintMessage("Next Offset = %d", offset);
  return FinishRun(0);
}

// SpriteCut: cuts a sprite sheet into the board's objects: the frames'
// 16 x 16 blocks in the four graphics ROM images, the palettes they use, and
// every frame's object entries in the Frames file.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "console.h"
#include "decimal.h"
#include "file_input.h"
#include "file_output.h"
#include "aseprite_sheet.h"
#include "options.h"
#include "output_is_input.h"
#include "sprite_cut.h"

namespace {

constexpr const char* kUsage =
    "Command syntax is: SpriteCut [options] Offset Sheet Rom1 Rom2 Rom3 Rom4 Palettes Frames\n";
constexpr ProgramHelp kHelp = {"SpriteCut", kUsage};

enum OptionIndex {
  kFrame, kFrames, kAseprite, kOrigin, kLayout, kPaletteBase, kNoFlip, kTransparent, kPaletteRows, kOptionCount
};
constexpr OptionDefinition kOptions[kOptionCount] = {
    {"frame", "WxH", "frames are a grid of W x H-pixel cells (default: the whole sheet is one frame)"},
    {"frames", "N", "only the first N frames of the grid"},
    {"aseprite", "FILE", "frames, durations and tags from an Aseprite JSON sprite-sheet description"},
    {"origin", "X,Y", "the point of every frame that entries are placed from (default 0,0)"},
    {"layout", "blocks|tiles", "few entries of many blocks (the default), or one entry a block and the fewest codes"},
    {"palette-base", "N", "palette numbers in attributes start at N, 0 to 31 (default 0)"},
    {"no-flip", nullptr, "share only identical blocks, never flipped ones"},
    {"transparent", "RRGGBB", "this colour (hex, optional #) is transparent"},
    {"palette-rows", nullptr, "indexed picture in 16-colour rows: index i is pen i mod 16 of palette i / 16"},
};
constexpr const char* kLayouts[] = {"blocks", "tiles", nullptr};

[[noreturn]] void PrintUsageAndExit() {
  PrintMessage("%s", kUsage);
  std::exit(FinishRun(1));
}

// Two numbers (ParseNumber) separated by one character, "32x48" or "-8,16".
bool ParsePair(const char* text, char separator, int32_t& first, int32_t& second) {
  const char* split = std::strchr(text, separator);
  if (split == nullptr) return false;
  const std::string left(text, static_cast<size_t>(split - text));
  return ParseNumber(left.c_str(), first) && ParseNumber(split + 1, second);
}

bool TakeSettings(const ParsedOptions& options, SpriteSettings& settings) {
  const char* const* values = options.values;
  if (values[kAseprite] != nullptr && (values[kFrame] != nullptr || values[kFrames] != nullptr)) {
    PrintMessage("--frame and --frames don't go together with --aseprite: the Aseprite file names the frames.\n");
    return false;
  }
  if (values[kFrame] != nullptr) {
    if (!ParsePair(values[kFrame], 'x', settings.frame_width, settings.frame_height) || settings.frame_width < 1 ||
        settings.frame_height < 1 || settings.frame_width > kMaxSheetWidth || settings.frame_height > kMaxSheetWidth) {
      PrintMessage("--frame must be a width and a height in pixels, WxH such as 32x48 (1 to 32768 each), not \"%s\".\n",
                   values[kFrame]);
      return false;
    }
  }
  if (values[kFrames] != nullptr) {
    if (values[kFrame] == nullptr) {
      PrintMessage("--frames needs --frame: it counts the frames of a grid.\n");
      return false;
    }
    if (!ParseOptionNumber("frames", values[kFrames], 1, INT32_MAX, settings.frame_count)) return false;
  }
  if (values[kOrigin] != nullptr && !ParsePair(values[kOrigin], ',', settings.origin_x, settings.origin_y)) {
    PrintMessage("--origin must be two whole numbers X,Y in pixels such as 16,32, not \"%s\".\n", values[kOrigin]);
    return false;
  }
  if (values[kLayout] != nullptr) {
    size_t layout = 0;
    if (!ParseOptionChoice("layout", values[kLayout], kLayouts, layout)) return false;
    settings.layout = layout == 0 ? SpriteLayout::kBlocks : SpriteLayout::kTiles;
  }
  return TakeColourOptions(values[kPaletteBase], values[kNoFlip], values[kTransparent], values[kPaletteRows],
                           settings.colours);
}

bool TakeOffset(const char* text, SpriteSettings& settings) {
  if (!ParseNumberArgument("Offset", text, INT32_MIN, settings.offset)) return false;
  if (settings.offset < 0 || settings.offset > static_cast<int32_t>(kRomImageSize)) {
    PrintMessage("Offset must be from 0 to 524288, not %d.\n", settings.offset);
    return false;
  }
  if (settings.offset % 32 != 0) {
    PrintMessage("Offset %d is not a multiple of 32, the bytes a sprite code takes in each image.\n", settings.offset);
    return false;
  }
  return true;
}

// The ROM images, Palettes and Frames: none may be an empty name.
bool CheckOutputNames(char* const* names) {
  constexpr const char* kWords[6] = {"Rom1", "Rom2", "Rom3", "Rom4", "Palettes", "Frames"};
  for (int i = 0; i < 6; ++i) {
    if (names[i][0] == '\0') {
      PrintMessage("%s has an empty file name.\n", kWords[i]);
      return false;
    }
  }
  return true;
}

bool LoadRomImages(char* const* names, RomImageSet& roms) {
  for (int i = 0; i < 4; ++i) {
    if (!LoadRomImageFile(names[i], roms.rom[i], true)) return false;
  }
  return true;
}

// The frames of --aseprite, read whole.
bool ReadAsepriteFile(const char* name, const SpriteSettings& settings, AsepriteSheet& sheet) {
  ByteSource source;
  if (OpenFileSource(name, source) != OpenResult::kOpened) {
    PrintMessage("Unable to open %s: %s.\n", name, std::strerror(source.error));
    return false;
  }
  if (source.size > kMaxAsepriteBytes) {
    PrintMessage("%s is %llu bytes; SpriteCut reads Aseprite files of up to %zu.\n", name,
                 static_cast<unsigned long long>(source.size), kMaxAsepriteBytes);
    return false;
  }
  std::vector<uint8_t> text(static_cast<size_t>(source.size));
  if (ReadSourceAt(source, 0, text.data(), text.size()) != text.size()) {
    PrintMessage("Unable to read %s: %s.\n", name, std::strerror(source.error != 0 ? source.error : EIO));
    return false;
  }
  std::string refusal;
  if (ReadAsepriteSheet(text.data(), text.size(), name, settings.origin_x, settings.origin_y, sheet, refusal)) return true;
  PrintMessage("%s", refusal.c_str());
  return false;
}

bool CutSheet(const char* name, const SpriteSettings& settings, RomImageSet& roms, SpriteResult& result) {
  ByteSource source;
  if (OpenFileSource(name, source) != OpenResult::kOpened) {
    PrintMessage("Unable to open %s: %s.\n", name, std::strerror(source.error));
    return false;
  }
  std::string refusal;
  if (CutSprites(source, name, settings, roms, result, refusal)) return true;
  PrintMessage("%s", refusal.c_str());
  return false;
}

// Rom1 to Rom4, Palettes and Frames, all or none.
bool WriteOutputs(char* const* names, const RomImageSet& roms, const SpriteResult& result) {
  OutputFile files[6];
  for (int i = 0; i < 4; ++i) files[i] = {names[i], roms.rom[i], kRomImageSize};
  files[4] = {names[4], result.palette_file.data(), result.palette_file.size()};
  files[5] = {names[5], result.frames_file.data(), result.frames_file.size()};
  OutputFailure failure;
  if (ReplaceFiles(files, 6, failure)) return true;
  const char* format = failure.step == OutputStep::kSyncFolder ? kFolderSyncFailureMessage : "Unable to write %s: %s.\n";
  PrintMessage(format, files[failure.index].path, DescribeOutputError(failure));
  return false;
}

const char* Plural(uint32_t count) { return count == 1 ? "" : "s"; }

void PrintSummary(const char* name, const SpriteResult& result) {
  PrintMessage("%s: %u frame%s, %u entr%s (at most %u a frame), %u code%s, %u palette%s\n", name, result.frames,
               Plural(result.frames), result.entries, result.entries == 1 ? "y" : "ies", result.most_entries,
               result.codes, Plural(result.codes), result.palettes, Plural(result.palettes));
  PrintMessage("Next Offset = %d\n", result.next_offset);
}

}  // namespace

int main(int argc, char** argv) {
  ParsedOptions options;
  int exit_status = 0;
  if (!TakeOptions(argc, argv, 1, kOptions, kOptionCount, kHelp, options, exit_status)) return FinishRun(exit_status);
  if (argc != 9) PrintUsageAndExit();
  SpriteSettings settings;
  if (!TakeSettings(options, settings) || !TakeOffset(argv[1], settings)) return FinishRun(1);
  char* const* output_names = argv + 3;
  if (!CheckOutputNames(output_names)) return FinishRun(1);
  const char* aseprite_name = options.values[kAseprite] != nullptr ? options.values[kAseprite] : "";
  const RunFile files[] = {{"Sheet", argv[2], FileRole::kInput},          {"Aseprite file", aseprite_name, FileRole::kInput},
                           {"Rom1", output_names[0], FileRole::kRewritten}, {"Rom2", output_names[1], FileRole::kRewritten},
                           {"Rom3", output_names[2], FileRole::kRewritten}, {"Rom4", output_names[3], FileRole::kRewritten},
                           {"Palettes", output_names[4], FileRole::kOutput}, {"Frames", output_names[5], FileRole::kOutput}};
  if (std::string overwrite = FindOutputThatIsAnInput(files, std::size(files)); !overwrite.empty()) {
    PrintMessage("%s", overwrite.c_str());
    return FinishRun(1);
  }
  // Runs that share these images take turns from here to the last rename.
  const char* outputs[6] = {output_names[0], output_names[1], output_names[2],
                            output_names[3], output_names[4], output_names[5]};
  LockOutputs(outputs, 6);
  AsepriteSheet aseprite;
  if (options.values[kAseprite] != nullptr) {
    if (!ReadAsepriteFile(options.values[kAseprite], settings, aseprite)) return FinishRun(1);
    settings.listed_frames = &aseprite.frames;
  }
  auto roms = std::make_unique<RomImageSet>();
  if (!LoadRomImages(output_names, *roms)) return FinishRun(1);
  SpriteResult result;
  if (!CutSheet(argv[2], settings, *roms, result) || !WriteOutputs(output_names, *roms, result)) return FinishRun(1);
  PrintSummary(argv[2], result);
  return FinishRun(0);
}

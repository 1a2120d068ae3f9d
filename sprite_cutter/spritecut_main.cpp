// SpriteCut: cuts a sprite sheet into the board's objects: the frames'
// 16 x 16 blocks in the four graphics ROM images, the palettes they use, and
// every frame's object entries in the Frames file.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "sprite_cutter/aseprite_sheet.h"
#include "common/build_files.h"
#include "common/console.h"
#include "common/decimal.h"
#include "common/file_input.h"
#include "common/file_output.h"
#include "common/huge_pages.h"
#include "common/options.h"
#include "common/output_is_input.h"
#include "sprite_cutter/sprite_cut.h"
#include "common/work_memory.h"

namespace {

constexpr const char* kUsage =
    "Command syntax is: SpriteCut [options] Offset Sheet Rom1 Rom2 Rom3 Rom4 Palettes Frames\n";
constexpr ProgramHelp kHelp = {"SpriteCut", kUsage};

enum OptionIndex {
  kFrame, kFrames, kAseprite, kOrigin, kLayout, kPaletteBase, kNoFlip, kTransparent, kPaletteRows,
  kFit, kDither, kSymbols, kName, kDepfile, kOptionCount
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
    {"fit", "K", "a sheet whose blocks don't fit in K palettes (1 to 32 - palette base) is redrawn in K"},
    {"dither", "none|ordered|diffusion", "how --fit places a redrawn block's colours (default none)"},
    kSymbolsOption,
    kNameOption,
    kDepfileOption,
};
constexpr const char* kLayouts[] = {"blocks", "tiles", nullptr};

// --fit and --dither, after --palette-base and --palette-rows.
bool TakeFitSettings(const ParsedOptions& options, SpriteSettings& settings, std::string& refusal) {
  FitOptions fit;
  if (!TakeFitOptions(options.values[kFit], options.values[kDither], settings.colours.palette_rows,
                      settings.colours.palette_base, "sheet", "the objects have", fit, refusal)) {
    return false;
  }
  settings.fit_palettes = fit.palettes;
  settings.dither = fit.dither;
  return true;
}

// Two numbers (ParseNumber) separated by one character, "32x48" or "-8,16".
bool ParsePair(const char* text, char separator, int32_t& first, int32_t& second) {
  const char* split = std::strchr(text, separator);
  if (split == nullptr) return false;
  const std::string left(text, static_cast<size_t>(split - text));
  return ParseNumber(left.c_str(), first) && ParseNumber(split + 1, second);
}

bool TakeSettings(const ParsedOptions& options, SpriteSettings& settings, std::string& refusal) {
  const char* const* values = options.values;
  if (values[kAseprite] != nullptr && (values[kFrame] != nullptr || values[kFrames] != nullptr)) {
    refusal = "--frame and --frames don't go together with --aseprite: the Aseprite file names the frames.\n";
    return false;
  }
  if (values[kFrame] != nullptr) {
    if (!ParsePair(values[kFrame], 'x', settings.frame_width, settings.frame_height) || settings.frame_width < 1 ||
        settings.frame_height < 1 || settings.frame_width > kMaxSheetWidth || settings.frame_height > kMaxSheetWidth) {
      refusal = FormatText(
          "--frame must be a width and a height in pixels, WxH such as 32x48 (1 to 32768 each), not \"%s\".\n",
          values[kFrame]);
      return false;
    }
  }
  if (values[kFrames] != nullptr) {
    if (values[kFrame] == nullptr) {
      refusal = "--frames needs --frame: it counts the frames of a grid.\n";
      return false;
    }
    if (!ParseOptionNumber("frames", values[kFrames], 1, INT32_MAX, settings.frame_count, refusal)) return false;
  }
  if (values[kOrigin] != nullptr && !ParsePair(values[kOrigin], ',', settings.origin_x, settings.origin_y)) {
    refusal = FormatText("--origin must be two whole numbers X,Y in pixels such as 16,32, not \"%s\".\n", values[kOrigin]);
    return false;
  }
  if (values[kLayout] != nullptr) {
    size_t layout = 0;
    if (!ParseOptionChoice("layout", values[kLayout], kLayouts, layout, refusal)) return false;
    settings.layout = layout == 0 ? SpriteLayout::kBlocks : SpriteLayout::kTiles;
  }
  return TakeColourOptions(values[kPaletteBase], values[kNoFlip], values[kTransparent], values[kPaletteRows],
                           settings.colours, refusal) &&
         TakeFitSettings(options, settings, refusal);
}

bool TakeOffset(const char* text, SpriteSettings& settings, std::string& refusal) {
  return ParseNumberArgument("Offset", text, INT32_MIN, settings.offset, refusal) &&
         CheckCodeOffset(settings.offset, kSpriteCodeStride, "a sprite code", refusal);
}

// The ROM images, Palettes and Frames: none may be an empty name.
bool CheckOutputNames(char* const* names) {
  constexpr const char* kWords[6] = {"Rom1", "Rom2", "Rom3", "Rom4", "Palettes", "Frames"};
  const std::string refusal = EmptyFileNameRefusal(names, kWords, 6);
  return refusal.empty() || PrintRefusal(refusal);
}

bool LoadRomImages(char* const* names, RomImageSet& roms) {
  std::string refusal;
  return LoadRomImageFiles(names, roms, true, refusal) || PrintRefusal(refusal);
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
  return ReadAsepriteSheet(text.data(), text.size(), name, settings.origin_x, settings.origin_y, sheet, refusal) ||
         PrintRefusal(refusal);
}

bool CutSheet(const char* name, const SpriteSettings& settings, RomImageSet& roms, SpriteResult& result) {
  SpriteWorkspacePointer workspace = MakeSpriteWorkspace();
  if (workspace == nullptr) {
    PrintMessage("Unable to allocate memory.\n");
    return false;
  }
  ByteSource source;
  if (OpenFileSource(name, source) != OpenResult::kOpened) {
    PrintMessage("Unable to open %s: %s.\n", name, std::strerror(source.error));
    return false;
  }
  std::string refusal;
  return CutSprites(source, name, settings, roms, *workspace, result, refusal) || PrintRefusal(refusal);
}

// A tag's direction as a number for the symbols: forward 0, reverse 1,
// pingpong 2, pingpong_reverse 3.
uint64_t DirectionNumber(const std::string& direction) {
  if (direction == "reverse") return 1;
  if (direction == "pingpong") return 2;
  if (direction == "pingpong_reverse") return 3;
  return 0;
}

// What the cut placed, for --symbols; the sheet (and the Aseprite file) is
// what it read.
bool MakeSpriteBuildFiles(const BuildFileSettings& build_settings, const char* sheet, const char* aseprite,
                          const SpriteSettings& settings, const std::vector<SpriteTag>& tags, const SpriteResult& result,
                          char* const* names, BuildFiles& made) {
  std::vector<Symbol> symbols;
  AddHexSymbol(symbols, "OFFSET", static_cast<uint64_t>(settings.offset));
  AddHexSymbol(symbols, "NEXT_OFFSET", static_cast<uint64_t>(result.next_offset));
  AddHexSymbol(symbols, "FIRST_CODE", static_cast<uint64_t>(FirstCodeAt(settings.offset, kSpriteCodeStride)));
  AddDecimalSymbol(symbols, "CODES", result.codes);
  AddDecimalSymbol(symbols, "FRAMES", result.frames);
  AddDecimalSymbol(symbols, "ENTRIES", result.entries);
  AddDecimalSymbol(symbols, "MOST_ENTRIES", result.most_entries);
  AddDecimalSymbol(symbols, "PALETTES", result.palettes);
  AddDecimalSymbol(symbols, "PALETTE_BASE", settings.colours.palette_base);
  AddDecimalSymbol(symbols, "FRAMES_BYTES", result.frames_file.size());
  AddDecimalSymbol(symbols, "PALETTE_BYTES", result.palette_file.size());
  for (const SpriteTag& tag : tags) {
    AddDecimalSymbol(symbols, "TAG_" + tag.name + "_FIRST", tag.from);
    AddDecimalSymbol(symbols, "TAG_" + tag.name + "_FRAMES", tag.to - tag.from + 1);
    AddDecimalSymbol(symbols, "TAG_" + tag.name + "_DIRECTION", DirectionNumber(tag.direction));
  }
  std::vector<std::string> read = {sheet};
  if (aseprite[0] != '\0') read.push_back(aseprite);
  std::string refusal;
  return MakeBuildFiles(build_settings, "SpriteCut", sheet, symbols, read, names, 6, made, refusal) ||
         PrintRefusal(refusal);
}

// Rom1 to Rom4, Palettes and Frames, then the symbols and dependency files
// asked for, all or none.
bool WriteOutputs(char* const* names, const RomImageSet& roms, const SpriteResult& result,
                  const BuildFiles& build_files) {
  OutputFile files[8];
  for (int i = 0; i < 4; ++i) files[i] = {names[i], roms.rom[i], kRomImageSize};
  files[4] = {names[4], result.palette_file.data(), result.palette_file.size()};
  files[5] = {names[5], result.frames_file.data(), result.frames_file.size()};
  const size_t count = AddBuildFiles(build_files, files, 6);
  OutputFailure failure;
  return ReplaceFiles(files, count, failure) || PrintRefusal(WriteFailureMessage(files[failure.index].path, failure));
}

const char* Plural(uint32_t count) { return count == 1 ? "" : "s"; }

void PrintSummary(const char* name, const SpriteResult& result) {
  PrintMessage("%s: %u frame%s, %u entr%s (at most %u a frame), %u code%s, %u palette%s%s\n", name, result.frames,
               Plural(result.frames), result.entries, result.entries == 1 ? "y" : "ies", result.most_entries,
               result.codes, Plural(result.codes), result.palettes, Plural(result.palettes),
               result.fitted ? " (colours fitted)" : "");
  PrintMessage("Next Offset = %d\n", result.next_offset);
}

}  // namespace

int main(int argc, char** argv) {
  ParsedOptions options;
  int exit_status = 0;
  if (!TakeOptions(argc, argv, 1, kOptions, kOptionCount, kHelp, options, exit_status)) return FinishRun(exit_status);
  if (argc != 9) PrintUsageAndExit(kUsage, 1);
  SpriteSettings settings;
  std::string refusal;
  if (!TakeSettings(options, settings, refusal) || !TakeOffset(argv[1], settings, refusal)) {
    PrintRefusal(refusal);
    return FinishRun(1);
  }
  BuildFileSettings build_settings;
  std::string build_refusal;
  if (!TakeBuildFileSettings(options.values[kSymbols], options.values[kName], options.values[kDepfile], argv[2],
                             build_settings, build_refusal)) {
    PrintRefusal(build_refusal);
    return FinishRun(1);
  }
  char* const* output_names = argv + 3;
  if (!CheckOutputNames(output_names)) return FinishRun(1);
  const char* aseprite_name = options.values[kAseprite] != nullptr ? options.values[kAseprite] : "";
  RunFile files[10] = {{"Sheet", argv[2], FileRole::kInput},           {"Aseprite file", aseprite_name, FileRole::kInput},
                       {"Rom1", output_names[0], FileRole::kRewritten}, {"Rom2", output_names[1], FileRole::kRewritten},
                       {"Rom3", output_names[2], FileRole::kRewritten}, {"Rom4", output_names[3], FileRole::kRewritten},
                       {"Palettes", output_names[4], FileRole::kOutput}, {"Frames", output_names[5], FileRole::kOutput}};
  const size_t file_count = AddBuildFileRunFiles(build_settings, files, 8);
  if (std::string overwrite = FindOutputThatIsAnInput(files, file_count); !overwrite.empty()) {
    PrintMessage("%s", overwrite.c_str());
    return FinishRun(1);
  }
  // Runs that share these images take turns from here to the last rename.
  const char* outputs[8] = {output_names[0], output_names[1], output_names[2],
                            output_names[3], output_names[4], output_names[5]};
  LockOutputs(outputs, AddBuildFilePaths(build_settings, outputs, 6));
  AsepriteSheet aseprite;
  if (aseprite_name[0] != '\0') {
    if (!ReadAsepriteFile(aseprite_name, settings, aseprite)) return FinishRun(1);
    settings.listed_frames = &aseprite.frames;
  }
  WorkspacePointer<RomImageSet> roms = MakeWorkspace<RomImageSet>();
  if (roms == nullptr) {
    PrintMessage("Unable to allocate memory.\n");
    return FinishRun(1);
  }
  PreferHugePages(roms.get(), sizeof *roms);
  if (!LoadRomImages(output_names, *roms)) return FinishRun(1);
  SpriteResult result;
  BuildFiles build_files;
  if (!CutSheet(argv[2], settings, *roms, result) ||
      !MakeSpriteBuildFiles(build_settings, argv[2], aseprite_name, settings, aseprite.tags, result, output_names,
                            build_files) ||
      !WriteOutputs(output_names, *roms, result, build_files)) {
    return FinishRun(1);
  }
  PrintSummary(argv[2], result);
  return FinishRun(0);
}

// SpriteCut: cuts a sprite sheet into the board's objects: the frames'
// 16 x 16 blocks in the four graphics ROM images, the palettes they use, and
// every frame's object entries in the Frames file.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "board/ffight_board.h"
#include "board/tile_codes.h"
#include "sprite_cutter/aseprite_sheet.h"
#include "common/build_files.h"
#include "common/console.h"
#include "common/decimal.h"
#include "common/file_input.h"
#include "common/file_output.h"
#include "common/huge_pages.h"
#include "common/options.h"
#include "common/run_files.h"
#include "sprite_cutter/sprite_cut.h"
#include "common/work_memory.h"
#include "cutter/cut_run.h"

namespace {

// Runs one cut from the command line to the exit status. Options and arguments become a
// SpriteSettings, an optional frame list is read, the four ROM images are loaded into memory, the
// sheet is cut into them, and the outputs are written last. The steps return false on failure, and
// main then ends the run with status 1 before any later step starts. The settings, the images and
// the result belong to main and are passed down by reference, so the steps share no other state.
constexpr const char* kUsage =
    "Command syntax is: SpriteCut [options] Offset Sheet Rom1 Rom2 Rom3 Rom4 Palettes Frames\n";
constexpr ProgramHelp kHelp = {"SpriteCut", kUsage};

// These values index both kOptions and ParsedOptions::values, so the order here and the order of
// the table's rows must change together. The order from kSymbols on matters too: main hands
// TakeBuildFileOptions a pointer that starts at that element.
enum OptionIndex {
  kFrame, kFrames, kAseprite, kOrigin, kLayout, kPaletteBase, kNoFlip, kTransparent, kPaletteRows,
  kFit, kDither, kSymbols, kName, kDepfile, kBoard, kOptionCount
};
// One row for each OptionIndex value, in the same order. A null second field marks an option that
// takes no value. A row left out would still compile, because the array's size comes from
// kOptionCount and the remaining rows would be zeroed.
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
    kBoardOption,
};
// TakeSettings takes index 0 as blocks and any other index as tiles, so a third name added before
// the closing null would also be cut as tiles until that test is changed.
constexpr const char* kLayouts[] = {"blocks", "tiles", nullptr};

// The run's files, by their index in argv after the options. No output may
// be the sheet or the Aseprite file, nor Palettes, Frames (or the symbols or
// dependency file) a ROM image; the images are read and written back by
// design.
enum FileIndex { kSheetFile, kAsepriteFile, kRom1File, kPalettesFile = kRom1File + 4, kFramesFile };
// Rows stand in FileIndex order, while position is the index in argv once the options are gone.
// The two differ: Sheet is row 0 but argv[2], after Offset, and Rom1 is row 2 but argv[3], since
// the Aseprite file in row 1 comes from an option and has no position.
constexpr FileRow kFileRows[] = {
    {.word = "Sheet", .position = 2, .empty = EmptyName::kAsGiven},
    {.word = "Aseprite file", .option = kAseprite, .empty = EmptyName::kNoFile},
    {.word = "Rom1", .position = 3, .role = FileRole::kRewritten, .size = kRomImageSize, .rom_image = true},
    {.word = "Rom2", .position = 4, .role = FileRole::kRewritten, .size = kRomImageSize, .rom_image = true},
    {.word = "Rom3", .position = 5, .role = FileRole::kRewritten, .size = kRomImageSize, .rom_image = true},
    {.word = "Rom4", .position = 6, .role = FileRole::kRewritten, .size = kRomImageSize, .rom_image = true},
    {.word = "Palettes", .position = 7, .role = FileRole::kOutput},
    {.word = "Frames", .position = 8, .role = FileRole::kOutput},
};
constexpr ProgramFiles kFiles =
    DescribeFiles(kFileRows, "the ROM images come after the sheet",
                  "SpriteCut [options] Offset Sheet Rom1 Rom2 Rom3 Rom4 Palettes Frames");

// Two numbers (ParseNumber) separated by one character, "32x48" or "-8,16".
bool ParsePair(const char* text, char separator, int32_t& first, int32_t& second) {
  // Splits at the first separator: "-8,16" gives "-8" and "16". The left half is copied because
  // ParseNumber needs a string that ends there, while the right half already ends with the text
  // itself. When only the second number is bad, first may already be set, so callers must drop
  // both on false.
  const char* split = std::strchr(text, separator);
  if (split == nullptr) return false;
  const std::string left(text, static_cast<size_t>(split - text));
  return ParseNumber(left.c_str(), first) && ParseNumber(split + 1, second);
}

// An option that was not given has a null value and leaves its setting at the default. The first
// failing check fills refusal and stops, so settings can be partly filled on false and must not be
// used then.
bool TakeSettings(const ParsedOptions& options, SpriteSettings& settings, std::string& refusal) {
  const char* const* values = options.values;
  // Tested before the rest so that --frames with --aseprite gets this refusal and not the later
  // one asking for --frame.
  if (values[kAseprite] != nullptr && (values[kFrame] != nullptr || values[kFrames] != nullptr)) {
    refusal = "--frame and --frames don't go together with --aseprite: the Aseprite file names the frames.\n";
    return false;
  }
  if (values[kFrame] != nullptr) {
    // The range tests run only once both numbers have parsed. Width and height share the one
    // limit, kMaxSheetWidth; the refusal below writes that limit out as a number, so the two must
    // be kept in step.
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
  // Unlike --frame, the pair has no range test here, so an origin of 0 or a negative one such as
  // -8,16 is accepted.
  if (values[kOrigin] != nullptr && !ParsePair(values[kOrigin], ',', settings.origin_x, settings.origin_y)) {
    refusal = FormatText("--origin must be two whole numbers X,Y in pixels such as 16,32, not \"%s\".\n", values[kOrigin]);
    return false;
  }
  if (values[kLayout] != nullptr) {
    size_t layout = 0;
    if (!ParseOptionChoice("layout", values[kLayout], kLayouts, layout, refusal)) return false;
    settings.layout = layout == 0 ? SpriteLayout::kBlocks : SpriteLayout::kTiles;
  }
  // --fit and --dither after --palette-base and --palette-rows.
  return TakeColourOptions(values[kPaletteBase], values[kNoFlip], values[kTransparent], values[kPaletteRows],
                           settings.colours, refusal) &&
         TakeFitOptions(values[kFit], values[kDither], settings.colours.palette_rows, settings.colours.palette_base,
                        "sheet", "the objects have", settings.fit, refusal);
}

// The offset is checked against the code stride as well as the image size, because main later
// divides it by that stride to get the first code.
bool TakeOffset(const char* text, SpriteSettings& settings, std::string& refusal) {
  return ParseNumberArgument("Offset", text, 0, static_cast<int32_t>(kRomImageSize), settings.offset, refusal) &&
         CheckCodeOffset(settings.offset, kSpriteCodeStride, "a sprite code", refusal);
}

// The frames of --aseprite, read whole.
bool ReadAsepriteFile(const char* name, const SpriteSettings& settings, AsepriteSheet& sheet) {
  ByteSource source;
  if (OpenFileSource(name, source) != OpenResult::kOpened) {
    PrintMessage("Unable to open %s: %s.\n", name, std::strerror(source.error));
    return false;
  }
  // The size is tested before the buffer is allocated, so an oversized file is refused without
  // taking memory for it.
  if (source.size > kMaxAsepriteBytes) {
    PrintMessage("%s is %llu bytes; SpriteCut reads Aseprite files of up to %zu.\n", name,
                 static_cast<unsigned long long>(source.size), kMaxAsepriteBytes);
    return false;
  }
  std::vector<uint8_t> text(static_cast<size_t>(source.size));
  // A short read counts as a failure even when the system reported no error. EIO then stands in
  // for the 0, for which strerror would describe a success.
  if (ReadSourceAt(source, 0, text.data(), text.size()) != text.size()) {
    PrintMessage("Unable to read %s: %s.\n", name, std::strerror(source.error != 0 ? source.error : EIO));
    return false;
  }
  std::string refusal;
  // The origin is passed in, so TakeSettings must have run before this. PrintRefusal is reached
  // only when the parse fails, and its return value is then the function's.
  return ReadAsepriteSheet(text.data(), text.size(), name, settings.origin_x, settings.origin_y, sheet, refusal) ||
         PrintRefusal(refusal);
}

// Changes only the images in memory; nothing is written to disk here. The workspace is released on
// every return, so nothing in result may point into it.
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

// Zero takes the plural as well: "0 frames", "1 frame", "2 frames".
const char* Plural(uint32_t count) { return count == 1 ? "" : "s"; }

void PrintSummary(const char* name, const SpriteResult& result) {
  PrintMessage("%s: %u frame%s, %u entr%s (at most %u a frame), %u code%s, %u palette%s%s\n", name, result.frames,
               Plural(result.frames), result.entries, result.entries == 1 ? "y" : "ies", result.most_entries,
               result.codes, Plural(result.codes), result.palettes, Plural(result.palettes),
               result.fitted ? " (colours fitted)" : "");
  PrintNextOffset(result.next_offset, "\n");
}

// A tag's direction as a number for the symbols: forward 0, reverse 1,
// pingpong 2, pingpong_reverse 3.
uint64_t DirectionNumber(const std::string& direction) {
  // Any other text, including "forward" and an empty direction, falls through to 0.
  if (direction == "reverse") return 1;
  if (direction == "pingpong") return 2;
  if (direction == "pingpong_reverse") return 3;
  return 0;
}

// What the cut placed, for --symbols; the sheet (and the Aseprite file) is
// what it read.
bool MakeSpriteBuildFiles(const BuildFileSettings& build_settings, const char* sheet, const char* aseprite,
                          const SpriteSettings& settings, const std::vector<SpriteTag>& tags, const SpriteResult& result,
                          const RunFiles& files, BuildFiles& made) {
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
    // Both ends of a tag are included, hence the 1: a tag from frame 4 to frame 7 has 4 frames.
    // Without --aseprite the tag list is empty and no TAG_ symbols are added.
    AddDecimalSymbol(symbols, "TAG_" + tag.name + "_FRAMES", tag.to - tag.from + 1);
    AddDecimalSymbol(symbols, "TAG_" + tag.name + "_DIRECTION", DirectionNumber(tag.direction));
  }
  std::vector<std::string> read = {sheet};
  // An empty name means --aseprite was not given, and then the sheet is the only file listed as
  // read.
  if (aseprite[0] != '\0') read.push_back(aseprite);
  return MakeRunBuildFiles(files, build_settings, "SpriteCut", sheet, symbols, read, made);
}

}  // namespace

int main(int argc, char** argv) {
  ParsedOptions options;
  int exit_status = 0;
  if (!TakeOptionsFirst(argc, argv, kOptions, kHelp, kFiles.syntax, options, exit_status)) return FinishRun(exit_status);
  // The program's name and its eight arguments, counted after the options have been taken out.
  if (argc != 9) PrintUsageAndExit(kUsage, 1);
  SpriteSettings settings;
  std::string refusal;
  const BoardDescription* board = nullptr;
  // Everything that can be judged from the command line alone is checked here, before any file is
  // opened. The chain stops at the first refusal, so only that one is reported.
  if (!TakeSettings(options, settings, refusal) || !TakeOffset(argv[1], settings, refusal) ||
      !TakeBoardOption(options.values[kBoard], board, refusal)) {
    return RefuseRun(refusal);
  }
  BuildFileSettings build_settings;
  if (!TakeBuildFileOptions(options.values + kSymbols, argv[2], build_settings)) return FinishRun(1);
  RunFiles files;
  if (!TakeRunFiles(kFiles, argc, argv, options, build_settings, files)) return FinishRun(1);
  const char* aseprite_name = RunFilePath(files, kAsepriteFile);
  AsepriteSheet aseprite;
  if (aseprite_name[0] != '\0') {
    if (!ReadAsepriteFile(aseprite_name, settings, aseprite)) return FinishRun(1);
    // Settings keeps a pointer to these frames, not a copy. The sheet is therefore declared in
    // main, where it outlives the cut, and its frames must not be changed or moved before CutSheet
    // returns.
    settings.listed_frames = &aseprite.frames;
  }
  WorkspacePointer<RomImageSet> roms = MakeWorkspace<RomImageSet>();
  if (roms == nullptr) {
    PrintMessage("Unable to allocate memory.\n");
    return FinishRun(1);
  }
  // Asked for before the images are loaded, so the request is in place when their memory is
  // filled.
  PreferHugePages(roms.get(), sizeof *roms);
  if (!LoadCutRomImages(files, kRom1File, *roms)) return FinishRun(1);
  SpriteResult result;
  BuildFiles build_files;
  // The order matters: the symbols need the finished result, and the outputs are written only
  // after both the cut and the build files have succeeded. A sheet that is refused thus ends the
  // run with WriteCutOutputs never called.
  if (!CutSheet(argv[2], settings, *roms, result) ||
      !MakeSpriteBuildFiles(build_settings, argv[2], aseprite_name, settings, aseprite.tags, result, files,
                            build_files) ||
      !WriteCutOutputs(files, kRom1File, *roms, result.palette_file, result.frames_file, build_files)) {
    return FinishRun(1);
  }
  // Comes after the outputs are written and does not alter the exit status, so codes outside the
  // board's layers are reported but the run still succeeds. Both offsets are divided by the stride
  // to turn them into code numbers.
  PrintWarning(CodesOutsideLayersWarning(board, 16, static_cast<uint32_t>(settings.offset / kSpriteCodeStride),
                                         static_cast<uint32_t>(result.next_offset / kSpriteCodeStride), true, false));
  PrintSummary(argv[2], result);
  return FinishRun(0);
}

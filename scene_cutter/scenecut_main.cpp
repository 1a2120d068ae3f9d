// SceneCut: cuts a whole scene picture into its distinct tiles in the four
// graphics ROM images, the palettes they use and the scroll layer's entries
// (tile code and attribute) for every cell.
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "console.h"
#include "decimal.h"
#include "file_input.h"
#include "file_output.h"
#include "huge_pages.h"
#include "options.h"
#include "output_is_input.h"
#include "scene_cut.h"

namespace {

// Static storage: 2 MiB that lives for the whole run.
alignas(kHugePageSize) RomImageSet roms;


constexpr const char* kUsage =
    "Command syntax is: SceneCut [options] TileSize Offset Picture Rom1 Rom2 Rom3 Rom4 Palettes Map\n";
constexpr ProgramHelp kHelp = {"SceneCut", kUsage};

enum OptionIndex { kFormat, kPaletteBase, kNoFlip, kTransparent, kPaletteRows, kOptionCount };
constexpr OptionDefinition kOptions[kOptionCount] = {
    {"format", "pages|entries", "the Map as 64 x 64-cell pages of tilemap RAM (the default), or one entry a cell"},
    {"palette-base", "N", "palette numbers in attributes start at N, 0 to 31 (default 0)"},
    {"no-flip", nullptr, "share only identical tiles, never flipped ones"},
    {"transparent", "RRGGBB", "this colour (hex, optional #) is transparent"},
    {"palette-rows", nullptr, "indexed picture in 16-colour rows: index i is pen i mod 16 of palette i / 16"},
};
constexpr const char* kFormats[] = {"pages", "entries", nullptr};

[[noreturn]] void PrintUsageAndExit() {
  PrintMessage("%s", kUsage);
  std::exit(FinishRun(1));
}

bool TakeSettings(const ParsedOptions& options, SceneSettings& settings) {
  const char* const* values = options.values;
  if (values[kFormat] != nullptr) {
    size_t format = 0;
    if (!ParseOptionChoice("format", values[kFormat], kFormats, format)) return false;
    settings.format = format == 0 ? MapFormat::kPages : MapFormat::kEntries;
  }
  return TakeColourOptions(values[kPaletteBase], values[kNoFlip], values[kTransparent], values[kPaletteRows],
                           settings.colours);
}

bool TakeTileSizeAndOffset(char** argv, SceneSettings& settings) {
  if (!ParseTileSizeArgument(argv[1], settings.tile_size) ||
      !ParseNumberArgument("Offset", argv[2], INT32_MIN, settings.offset)) {
    return false;
  }
  const int32_t stride = TileStride(settings.tile_size);
  if (settings.offset < 0 || settings.offset > static_cast<int32_t>(kRomImageSize)) {
    PrintMessage("Offset must be from 0 to 524288, not %d.\n", settings.offset);
    return false;
  }
  if (settings.offset % stride != 0) {
    PrintMessage("Offset %d is not a multiple of %d, the bytes a %d x %d tile takes in each image.\n",
                 settings.offset, stride, settings.tile_size, settings.tile_size);
    return false;
  }
  return true;
}

// The ROM images, Palettes and Map: none may be an empty name.
bool CheckOutputNames(char* const* names) {
  constexpr const char* kWords[6] = {"Rom1", "Rom2", "Rom3", "Rom4", "Palettes", "Map"};
  for (int i = 0; i < 6; ++i) {
    if (names[i][0] == '\0') {
      PrintMessage("%s has an empty file name.\n", kWords[i]);
      return false;
    }
  }
  return true;
}

bool LoadRomImages(char* const* names) {
  for (int i = 0; i < 4; ++i) {
    if (!LoadRomImageFile(names[i], roms.rom[i], true)) return false;
  }
  return true;
}

bool CutPicture(const char* name, const SceneSettings& settings, SceneResult& result) {
  ByteSource source;
  if (OpenFileSource(name, source) != OpenResult::kOpened) {
    PrintMessage("Unable to open %s: %s.\n", name, std::strerror(source.error));
    return false;
  }
  std::string refusal;
  if (CutScene(source, name, settings, roms, result, refusal)) return true;
  PrintMessage("%s", refusal.c_str());
  return false;
}

// Rom1 to Rom4, Palettes and Map, all or none.
bool WriteOutputs(char* const* names, const SceneResult& result) {
  OutputFile files[6];
  for (int i = 0; i < 4; ++i) files[i] = {names[i], roms.rom[i], kRomImageSize};
  files[4] = {names[4], result.palette_file.data(), result.palette_file.size()};
  files[5] = {names[5], result.map_file.data(), result.map_file.size()};
  OutputFailure failure;
  if (ReplaceFiles(files, 6, failure)) return true;
  const char* format = failure.step == OutputStep::kSyncFolder ? kFolderSyncFailureMessage : "Unable to write %s: %s.\n";
  PrintMessage(format, files[failure.index].path, DescribeOutputError(failure));
  return false;
}

const char* Plural(uint32_t count) { return count == 1 ? "" : "s"; }

void PrintSummary(const char* name, const SceneSettings& settings, const SceneResult& result) {
  PrintMessage("%s: %d x %d cells, %u tile%s", name, result.columns, result.rows, result.tiles, Plural(result.tiles));
  if (settings.tile_size == 8) PrintMessage(" in %u code%s", result.codes, Plural(result.codes));
  PrintMessage(", %u palette%s\n", result.palettes, Plural(result.palettes));
  PrintMessage("Next Offset = %d\n", result.next_offset);
}

}  // namespace

int main(int argc, char** argv) {
  PreferHugePages(&roms, sizeof roms);
  ParsedOptions options;
  int exit_status = 0;
  if (!TakeOptions(argc, argv, 1, kOptions, kOptionCount, kHelp, options, exit_status)) return FinishRun(exit_status);
  if (argc != 10) PrintUsageAndExit();
  SceneSettings settings;
  if (!TakeSettings(options, settings) || !TakeTileSizeAndOffset(argv, settings)) return FinishRun(1);
  char* const* output_names = argv + 4;
  if (!CheckOutputNames(output_names)) return FinishRun(1);
  const RunFile files[] = {{"Picture", argv[3], FileRole::kInput},         {"Rom1", output_names[0], FileRole::kRewritten},
                           {"Rom2", output_names[1], FileRole::kRewritten}, {"Rom3", output_names[2], FileRole::kRewritten},
                           {"Rom4", output_names[3], FileRole::kRewritten}, {"Palettes", output_names[4], FileRole::kOutput},
                           {"Map", output_names[5], FileRole::kOutput}};
  if (std::string overwrite = FindOutputThatIsAnInput(files, std::size(files)); !overwrite.empty()) {
    PrintMessage("%s", overwrite.c_str());
    return FinishRun(1);
  }
  // Runs that share these images take turns from here to the last rename.
  const char* outputs[6] = {output_names[0], output_names[1], output_names[2],
                            output_names[3], output_names[4], output_names[5]};
  LockOutputs(outputs, 6);
  if (!LoadRomImages(output_names)) return FinishRun(1);
  SceneResult result;
  if (!CutPicture(argv[3], settings, result) || !WriteOutputs(output_names, result)) return FinishRun(1);
  PrintSummary(argv[3], settings, result);
  return FinishRun(0);
}

// RomSet: a game's whole ROM set from one manifest: every scene, map, sprite
// sheet and sound cut into the board's code ranges and sample ROMs, the
// program split, the assets' data beside it, one symbols header for all.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "common/build_files.h"
#include "common/console.h"
#include "common/file_input.h"
#include "common/file_output.h"
#include "common/options.h"
#include "common/output_is_input.h"
#include "common/run_files.h"
#include "rom_set/manifest.h"
#include "rom_set/report.h"
#include "rom_set/rom_set.h"

namespace {

constexpr const char* kUsage = "Command syntax is: RomSet [options] Manifest [Folder]\n";
constexpr ProgramHelp kHelp = {"RomSet", kUsage};

// The order matches the rows of kOptions, because options.values and kOptions are both read by
// these indexes. A new option needs its place in both lists, before kOptionCount.
enum OptionIndex { kSymbols, kDepfile, kData, kReport, kOptionCount };
constexpr OptionDefinition kOptions[kOptionCount] = {
    {"symbols", "FILE", "write the whole set's symbols: a C header if FILE ends in .h, else GNU as .equ lines"},
    kDepfileOption,
    {"data", "DIR", "also write each asset's data as files in DIR (NAME.pages, NAME.pal, NAME.frames, ...)"},
    {"report", "FILE", "write an HTML page of the set: its ROM map, scenes, sprites, palettes, sounds, symbols"},
};

// The run's files, by their index in argv after the options: the set's own
// files, and the data files, are added in the two folders when the run
// knows them.
enum FileIndex { kManifestFile, kFolderRow, kDataRow, kReportFile };
// Rows stand in the order of FileIndex: RunFilePath and the outputs array in WriteOutputs are
// indexed by it. The symbols and dependency files have no row, since they reach TakeRunFiles
// through BuildFileSettings.
constexpr FileRow kFileRows[] = {
    {.word = "Manifest", .position = 1},
    {.word = "Folder", .position = 2, .role = FileRole::kOutput, .empty = EmptyName::kNoFile, .folder = true},
    // An option not given names no file; one given empty is refused first.
    {.word = "--data", .option = kData, .role = FileRole::kOutput, .empty = EmptyName::kNoFile, .folder = true},
    {.word = "--report", .option = kReport, .role = FileRole::kOutput, .empty = EmptyName::kNoFile},
};
constexpr ProgramFiles kFiles = DescribeFiles(kFileRows, "", "RomSet [options] Manifest [Folder]");

// The files the run adds: the set's and the data's, with their bytes.
struct AddedOutputs {
  // paths[i] names the file that holds contents[i], so both vectors grow together. Other steps
  // keep raw pointers into them, so neither may change once those pointers are taken.
  std::vector<std::string> paths;
  std::vector<std::vector<uint8_t>> contents;
};

bool ReadManifestFile(const char* path, Manifest& manifest) {
  // One byte more than the limit, so that a manifest just over it can still load and be refused by
  // the size check after the switch.
  std::vector<uint8_t> text(kMaxManifestBytes + 1);
  size_t size = 0;
  int error = 0;
  switch (LoadFile(path, text.data(), text.size(), size, error)) {
    case LoadResult::kLoaded:
      break;
    case LoadResult::kMissing:
      return PrintRefusal(FormatText("Unable to open %s: %s.\n", path, std::strerror(ENOENT)));
    case LoadResult::kTooLarge:
      return PrintRefusal(FormatText("%s is larger than %zu bytes; RomSet reads manifests of up to %zu.\n", path,
                                     kMaxManifestBytes, kMaxManifestBytes));
    case LoadResult::kFailed:
      return PrintRefusal(FormatText("Unable to read %s: %s.\n", path, std::strerror(error)));
  }
  if (size > kMaxManifestBytes) {
    return PrintRefusal(FormatText("%s is larger than %zu bytes; RomSet reads manifests of up to %zu.\n", path,
                                   kMaxManifestBytes, kMaxManifestBytes));
  }
  std::string refusal;
  // The refusal is printed only when ReadManifest fails; PrintRefusal's result then becomes the
  // failure returned here.
  return ReadManifest(reinterpret_cast<const char*>(text.data()), size, path, manifest, refusal) ||
         PrintRefusal(refusal);
}

// Joins with exactly one slash where the folder lacks it: "out" and "hero.pal" give
// "out/hero.pal", and so does "out/". An empty folder leaves the name as it is.
std::string InFolder(const char* folder, const std::string& name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + name;
}

// An empty path means that the folder was not asked for, so its files are left out. With neither
// folder given, added stays empty and the run still checks the manifest and builds the set.
void ListAddedOutputs(const Manifest& manifest, const RomSetResult& result, const RunFiles& files,
                      AddedOutputs& added) {
  const char* folder = RunFilePath(files, kFolderRow);
  if (folder[0] != '\0') ListSetFiles(manifest, result, folder, added.paths, added.contents);
  const char* data_folder = RunFilePath(files, kDataRow);
  if (data_folder[0] == '\0') return;
  for (const AssetData& data : result.data) {
    added.paths.push_back(InFolder(data_folder, data.asset + "." + data.extension));
    added.contents.push_back(data.bytes);
  }
}

// No file the run adds may be one it read, nor one of its other outputs'.
bool CheckAddedOutputs(const RomSetResult& result, const AddedOutputs& added, const RunFiles& files) {
  // Starts from a copy of the command line's files, then adds what the build read as inputs and
  // what it will write as outputs. The entries borrow their path strings from result and added,
  // which outlive the check.
  std::vector<RunFile> checked = files.files;
  for (const std::string& path : result.read_files) checked.push_back({"input", path.c_str(), FileRole::kInput});
  for (const std::string& path : added.paths) checked.push_back({path.c_str(), path.c_str(), FileRole::kOutput});
  std::vector<RunFile> plain;
  for (const RunFile& file : checked) {
    // A file not given has an empty path and is no file to compare, so it is dropped here.
    if (file.path[0] != '\0') plain.push_back(file);
  }
  std::string refusal;
  return CheckNoOutputIsAnInput(plain.data(), plain.size(), refusal) || PrintRefusal(refusal);
}

bool WriteOutputs(const RunFiles& files, const std::string& report, const AddedOutputs& added,
                  const BuildFiles& build_files) {
  std::vector<OutputFile> extra;
  for (size_t i = 0; i < added.paths.size(); ++i) {
    extra.push_back({added.paths[i].c_str(), added.contents[i].data(), added.contents[i].size()});
  }
  // The 1 keeps a place for the report whether or not one was asked for: 12 added files and 2
  // build files count as 15. The check comes before anything is written.
  if (extra.size() + build_files.count + 1 > kMaxOutputFiles) {
    return PrintRefusal(FormatText("The run would write %zu files; RomSet writes at most %zu in one run.\n",
                                   extra.size() + build_files.count + 1, kMaxOutputFiles));
  }
  // One slot for each row of kFileRows. Only the report gets bytes here; the folders' files travel
  // in extra instead.
  RunOutput outputs[std::size(kFileRows)];
  outputs[kReportFile] = {reinterpret_cast<const uint8_t*>(report.data()), report.size()};
  return WriteRunFiles(files, outputs, build_files, extra.data(), extra.size());
}

void PrintSummary(const Manifest& manifest, const RomSetResult& result, const char* folder) {
  for (size_t layer = 0; layer < kBoardLayers; ++layer) {
    const LayerCodeRange& range = manifest.board->ranges[layer];
    const uint32_t first = FirstOffsetOfRange(range), end = EndOffsetOfRange(range);
    // A layer with nothing placed has a used_end of 0; raising it to the range's start gives 0
    // used instead of an unsigned wrap. With a range from 0x1000 to 0x3000 and a used_end of
    // 0x1800, the line shows 2048 of 8192 bytes used, 6144 free.
    const uint32_t used = std::max(result.used_end[layer], first) - first;
    PrintMessage("%s: %u of %u bytes used, %u free\n", range.name, used, end - first, end - first - used);
  }
  PrintMessage("data: %u bytes from 0x%X\n", result.data_bytes, manifest.board->upper_program_start);
  if (folder != nullptr) PrintMessage("%s: the %s set\n", folder, manifest.board->name);
}

}  // namespace

// Builds the set, the report and the build files in memory and checks the output paths before
// WriteOutputs is called, so a refusal on the way there leaves the outputs unwritten. Each refusal
// ends the run with status 1.
int main(int argc, char** argv) {
  ParsedOptions options;
  int exit_status = 0;
  if (!TakeOptions(argc, argv, 1, kOptions, kOptionCount, kHelp, options, exit_status)) return FinishRun(exit_status);
  // argv now holds the program's name, the manifest and perhaps the folder, hence 2 or 3.
  if (argc != 2 && argc != 3) PrintUsageAndExit(kUsage, 1);
  BuildFileSettings build;
  build.symbols_path = options.values[kSymbols];
  build.depfile_path = options.values[kDepfile];
  // A null value is an option not given, an empty one an option given without a name. The file
  // rows take an empty name as no file, so without this check an empty --report would have its
  // page made and then written nowhere.
  for (int option : {kSymbols, kDepfile, kData, kReport}) {
    const char* value = options.values[option];
    if (value != nullptr && value[0] == '\0') {
      PrintRefusal(FormatText("--%s has an empty %s name.\n", kOptions[option].name, option == kData ? "folder" : "file"));
      return FinishRun(1);
    }
  }
  if (argc == 3 && argv[2][0] == '\0') {
    PrintRefusal("Folder has an empty folder name.\n");
    return FinishRun(1);
  }
  RunFiles files;
  if (!TakeRunFiles(kFiles, argc, argv, options, build, files)) return FinishRun(1);
  Manifest manifest;
  if (!ReadManifestFile(argv[1], manifest)) return FinishRun(1);
  const char* folder = RunFilePath(files, kFolderRow);
  RomSetResult result;
  std::string refusal;
  // Only a run with a Folder needs the program images, so both calls get the same flag. The
  // manifest's files are checked first, and a failure there skips the build and keeps its own
  // refusal.
  if (!CheckManifestFiles(manifest, folder[0] != '\0', refusal) ||
      !BuildRomSet(manifest, folder[0] != '\0', result, refusal)) {
    PrintRefusal(refusal);
    return FinishRun(1);
  }
  std::string report;
  if (options.values[kReport] != nullptr && !MakeReport(manifest, result, report, refusal)) {
    PrintRefusal(refusal);
    return FinishRun(1);
  }
  AddedOutputs added;
  ListAddedOutputs(manifest, result, files, added);
  if (!CheckAddedOutputs(result, added, files)) return FinishRun(1);
  // These pointers go into added.paths, which is complete by now; adding a path later could move
  // the strings and leave the pointers dangling.
  std::vector<const char*> targets = RunOutputPaths(files);
  for (const std::string& path : added.paths) targets.push_back(path.c_str());
  BuildFiles build_files;
  if (!MakeBuildFiles(build, "RomSet", argv[1], result.symbols, result.read_files, targets.data(), targets.size(),
                      build_files, refusal)) {
    PrintRefusal(refusal);
    return FinishRun(1);
  }
  if (!WriteOutputs(files, report, added, build_files)) return FinishRun(1);
  PrintSummary(manifest, result, folder[0] != '\0' ? folder : nullptr);
  return FinishRun(0);
}

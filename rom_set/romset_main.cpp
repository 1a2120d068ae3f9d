// RomSet: a game's whole ROM set from one manifest: every scene, map, sprite
// sheet and sound cut into the board's code ranges and sample ROMs, the
// program split, the assets' data beside it, one symbols header for all.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "common/build_files.h"
#include "common/console.h"
#include "common/file_input.h"
#include "common/file_output.h"
#include "common/options.h"
#include "common/output_is_input.h"
#include "rom_set/manifest.h"
#include "rom_set/report.h"
#include "rom_set/rom_set.h"

namespace {

constexpr const char* kUsage = "Command syntax is: RomSet [options] Manifest [Folder]\n";
constexpr ProgramHelp kHelp = {"RomSet", kUsage};

enum OptionIndex { kSymbols, kDepfile, kData, kReport, kOptionCount };
constexpr OptionDefinition kOptions[kOptionCount] = {
    {"symbols", "FILE", "write the whole set's symbols: a C header if FILE ends in .h, else GNU as .equ lines"},
    kDepfileOption,
    {"data", "DIR", "also write each asset's data as files in DIR (NAME.pages, NAME.pal, NAME.frames, ...)"},
    {"report", "FILE", "write an HTML page of the set: its ROM map, scenes, sprites, palettes, sounds, symbols"},
};

// The run's outputs as paths, and their contents where the run made them.
struct RunOutputs {
  std::vector<std::string> paths;
  std::vector<std::vector<uint8_t>> contents;
};

bool ReadManifestFile(const char* path, Manifest& manifest) {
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
  return ReadManifest(reinterpret_cast<const char*>(text.data()), size, path, manifest, refusal) ||
         PrintRefusal(refusal);
}

std::string InFolder(const char* folder, const std::string& name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + name;
}

// Every file the run writes but the symbols and dependency files.
void ListOutputs(const Manifest& manifest, const RomSetResult& result, const char* const* values, const char* folder,
                 const std::string& report, RunOutputs& outputs) {
  if (folder != nullptr) ListSetFiles(manifest, result, folder, outputs.paths, outputs.contents);
  if (values[kData] != nullptr) {
    for (const AssetData& data : result.data) {
      outputs.paths.push_back(InFolder(values[kData], data.asset + "." + data.extension));
      outputs.contents.push_back(data.bytes);
    }
  }
  if (values[kReport] != nullptr) {
    outputs.paths.push_back(values[kReport]);
    outputs.contents.emplace_back(report.begin(), report.end());
  }
}

// No output may be a file the run read.
bool CheckOutputsAreNoInputs(const RomSetResult& result, const RunOutputs& outputs, const BuildFileSettings& build) {
  std::vector<RunFile> files;
  for (const std::string& path : result.read_files) files.push_back({path.c_str(), path.c_str(), FileRole::kInput});
  for (const std::string& path : outputs.paths) files.push_back({path.c_str(), path.c_str(), FileRole::kOutput});
  const size_t listed = files.size();
  files.resize(listed + 2);
  files.resize(AddBuildFileRunFiles(build, files.data(), listed));
  std::string refusal;
  return CheckNoOutputIsAnInput(files.data(), files.size(), refusal) || PrintRefusal(refusal);
}

// The folders the outputs go into that don't exist yet are made, and taken
// away again when the run fails: a failed run leaves nothing new.
struct MadeFolders {
  std::vector<std::string> paths;
};

// The folder and any missing folders above it, as mkdir -p makes them.
bool MakeFolder(const char* path, MadeFolders& made) {
  if (path == nullptr) return true;
  const std::string whole = path;
  for (size_t end = whole.find('/', 1); ; end = whole.find('/', end + 1)) {
    const std::string part = whole.substr(0, end);
    struct stat status;
    if (stat(part.c_str(), &status) == 0) {
      if (!S_ISDIR(status.st_mode)) return PrintRefusal(FormatText("%s is not a folder.\n", part.c_str()));
    } else if (mkdir(part.c_str(), 0777) == 0) {
      made.paths.push_back(part);
    } else if (errno != EEXIST) {  // another run may have made it meanwhile
      return PrintRefusal(FormatText("Unable to make the folder %s: %s.\n", part.c_str(), std::strerror(errno)));
    }
    if (end == std::string::npos) return true;
  }
}

void RemoveMadeFolders(const MadeFolders& made) {
  for (auto it = made.paths.rbegin(); it != made.paths.rend(); ++it) rmdir(it->c_str());
}

bool WriteOutputs(const RunOutputs& outputs, const BuildFiles& build_files) {
  std::vector<OutputFile> files;
  for (size_t i = 0; i < outputs.paths.size(); ++i) {
    files.push_back({outputs.paths[i].c_str(), outputs.contents[i].data(), outputs.contents[i].size()});
  }
  const size_t count = files.size();
  files.resize(count + 2);
  files.resize(AddBuildFiles(build_files, files.data(), count));
  if (files.size() > kMaxOutputFiles) {
    return PrintRefusal(FormatText("The run would write %zu files; RomSet writes at most %zu in one run.\n",
                                   files.size(), kMaxOutputFiles));
  }
  std::vector<const char*> paths;
  for (const OutputFile& file : files) paths.push_back(file.path);
  LockOutputs(paths.data(), paths.size());
  OutputFailure failure;
  return ReplaceFiles(files.data(), files.size(), failure) ||
         PrintRefusal(WriteFailureMessage(files[failure.index].path, failure));
}

void PrintSummary(const Manifest& manifest, const RomSetResult& result, const char* folder) {
  for (size_t layer = 0; layer < kBoardLayers; ++layer) {
    const LayerCodeRange& range = manifest.board->ranges[layer];
    const uint32_t first = FirstOffsetOfRange(range), end = EndOffsetOfRange(range);
    const uint32_t used = std::max(result.used_end[layer], first) - first;
    PrintMessage("%s: %u of %u bytes used, %u free\n", range.name, used, end - first, end - first - used);
  }
  PrintMessage("data: %u bytes from 0x%X\n", result.data_bytes, manifest.board->upper_program_start);
  if (folder != nullptr) PrintMessage("%s: the %s set\n", folder, manifest.board->name);
}

}  // namespace

int main(int argc, char** argv) {
  ParsedOptions options;
  int exit_status = 0;
  if (!TakeOptions(argc, argv, 1, kOptions, kOptionCount, kHelp, options, exit_status)) return FinishRun(exit_status);
  if (argc != 2 && argc != 3) PrintUsageAndExit(kUsage, 1);
  const char* const* values = options.values;
  const char* folder = argc == 3 ? argv[2] : nullptr;
  const char* const names[] = {values[kSymbols], values[kDepfile], values[kData], values[kReport], argv[1], folder};
  for (const char* name : names) {
    if (name != nullptr && name[0] == '\0') {
      PrintRefusal("A file or folder name is empty.\n");
      return FinishRun(1);
    }
  }
  BuildFileSettings build;
  build.symbols_path = values[kSymbols];
  build.depfile_path = values[kDepfile];
  Manifest manifest;
  if (!ReadManifestFile(argv[1], manifest)) return FinishRun(1);
  RomSetResult result;
  std::string refusal;
  if (!BuildRomSet(manifest, folder != nullptr, result, refusal)) return RefuseRun(refusal);
  std::string report;
  if (values[kReport] != nullptr && !MakeReport(manifest, result, report, refusal)) return RefuseRun(refusal);
  RunOutputs outputs;
  ListOutputs(manifest, result, values, folder, report, outputs);
  if (!CheckOutputsAreNoInputs(result, outputs, build)) return FinishRun(1);
  std::vector<const char*> targets;
  for (const std::string& path : outputs.paths) targets.push_back(path.c_str());
  BuildFiles build_files;
  if (!MakeBuildFiles(build, "RomSet", argv[1], result.symbols, result.read_files, targets.data(), targets.size(),
                      build_files, refusal)) {
    return RefuseRun(refusal);
  }
  MadeFolders made;
  if (!MakeFolder(folder, made) || !MakeFolder(values[kData], made) || !WriteOutputs(outputs, build_files)) {
    RemoveMadeFolders(made);
    return FinishRun(1);
  }
  PrintSummary(manifest, result, folder);
  return FinishRun(0);
}

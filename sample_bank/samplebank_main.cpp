// SampleBank: sound files into the OKI MSM6295's two sample ROM images: each
// sound resampled to the chip's rate, encoded as 4-bit ADPCM by a search over
// the chip's decoder, and entered in the phrase table.
#include <string>
#include <vector>

#include "common/build_files.h"
#include "common/console.h"
#include "common/file_output.h"
#include "common/options.h"
#include "common/run_files.h"
#include "sample_bank/bank_options.h"
#include "sample_bank/sample_bank.h"

namespace {

constexpr const char* kUsage = "Command syntax is: SampleBank [options] Rom1 Rom2 Sound1 [Sound2 ...]\n";
constexpr ProgramHelp kHelp = {"SampleBank", kUsage};

enum OptionIndex { kRate, kNormalize, kGain, kTrim, kFast, kPreview, kSymbols, kName, kDepfile, kOptionCount };
constexpr OptionDefinition kOptions[kOptionCount] = {
    kRateOption,    kNormalizeOption, kGainOption, kTrimOption,    kFastOption,
    kPreviewOption, kSymbolsOption,   kNameOption, kDepfileOption,
};

// The run's files, by their index in argv after the options. Neither image,
// nor the symbols or dependency file, may be one of the sounds; the previews
// go into a folder of their own, made with them.
enum FileIndex { kRom1File, kRom2File, kSoundFiles, kPreviewFolder };
constexpr FileRow kFileRows[] = {
    {.word = "Rom1", .position = 1, .role = FileRole::kOutput, .size = kRomSize, .rom_image = true},
    {.word = "Rom2", .position = 2, .role = FileRole::kOutput, .size = kRomSize, .rom_image = true},
    {.word = "Sound", .position = 3, .empty = EmptyName::kAsGiven, .repeats = true},
    {.word = "--preview", .option = kPreview, .role = FileRole::kOutput, .folder = true},
};
constexpr ProgramFiles kFiles = DescribeFiles(kFileRows, "the ROM images come before the sounds",
                                              "SampleBank [options] Rom1 Rom2 Sound1 [Sound2 ...]");

bool CheckSoundCount(int sounds) {
  if (static_cast<size_t>(sounds) <= kMostPhrases) return true;
  PrintMessage("%d sounds are more than the %zu phrases the chip plays.\n", sounds, kMostPhrases);
  return false;
}

// A symbol per phrase from its file's name (NAME_JUMP for jump.wav), the
// phrase count and the bytes used; every sound is read.
bool MakeSampleBankBuildFiles(const BuildFileSettings& build_settings, char* const* sounds, size_t count, size_t used,
                              const RunFiles& files, BuildFiles& made) {
  std::vector<Symbol> symbols;
  std::vector<std::string> read_files;
  for (size_t i = 0; i < count; ++i) {
    AddDecimalSymbol(symbols, SymbolNameFromPath(sounds[i]), i + 1);
    read_files.push_back(sounds[i]);
  }
  AddDecimalSymbol(symbols, "PHRASES", count);
  AddDecimalSymbol(symbols, "BYTES", used);
  return MakeRunBuildFiles(files, build_settings, "SampleBank", sounds[0], symbols, read_files, made);
}

// Every output in one ReplaceFiles call, all or none: the two ROM images,
// the symbols and dependency files that describe them, then the previews in
// their folder.
bool WriteOutputs(const RunFiles& files, const uint8_t* bank, const BuildFiles& build_files,
                  const std::vector<std::vector<uint8_t>>& wavs, const std::vector<std::string>& paths) {
  static_assert(2 + 2 + kMostPhrases <= kMaxOutputFiles, "one ReplaceFiles call takes every output of a run");
  RunOutput outputs[std::size(kFileRows)];
  outputs[kRom1File] = {bank};
  outputs[kRom2File] = {bank + kRomSize};
  std::vector<OutputFile> previews;
  for (size_t i = 0; i < wavs.size(); ++i) previews.push_back({paths[i].c_str(), wavs[i].data(), wavs[i].size()});
  return WriteRunFiles(files, outputs, build_files, previews.data(), previews.size());
}

void PrintReports(char* const* names, const std::vector<PhraseReport>& reports, size_t used, const BankSettings& settings) {
  for (size_t i = 0; i < reports.size(); ++i) PrintMessage("%s", DescribePhrase(names[i], reports[i], settings.chip_rate).c_str());
  PrintMessage("%zu phrase%s, %zu of %zu bytes\n", reports.size(), reports.size() == 1 ? "" : "s", used, kBankCapacity);
}

}  // namespace

int main(int argc, char** argv) {
  ParsedOptions options;
  int exit_status = 0;
  if (!TakeOptionsFirst(argc, argv, kOptions, kHelp, kFiles.syntax, options, exit_status)) return FinishRun(exit_status);
  if (argc < 4) PrintUsageAndExit(kUsage, 1);
  BankSettings settings;
  char* const* sounds = argv + 3;
  const int sound_count = argc - 3;
  const char* const* values = options.values;
  BuildFileSettings build_settings;
  if (!TakeBankSettings(values[kRate], values[kNormalize], values[kGain], values[kTrim], settings) ||
      !CheckSoundCount(sound_count)) {
    return FinishRun(1);
  }
  if (values[kFast] != nullptr) settings.encoder = kFastEncoder;
  // Without --name the symbols are named after their own file (sounds.h:
  // SOUNDS_H, SOUNDS_JUMP), not after whichever sound comes first.
  if (!TakeBuildFileOptions(values + kSymbols, values[kSymbols], build_settings)) return FinishRun(1);
  RunFiles files;
  if (!TakeRunFiles(kFiles, argc, argv, options, build_settings, files)) return FinishRun(1);
  std::vector<uint8_t> bank(kBankSize);
  std::vector<PhraseReport> reports;
  BankWork work;
  size_t used = 0;
  std::string refusal;
  if (!BuildBank(sounds, static_cast<size_t>(sound_count), settings, bank.data(), work, reports, used, refusal)) {
    return RefuseRun(refusal);
  }
  BuildFiles build_files;
  if (!MakeSampleBankBuildFiles(build_settings, sounds, reports.size(), used, files, build_files)) return FinishRun(1);
  const char* preview = values[kPreview];
  std::vector<std::vector<uint8_t>> wavs;
  std::vector<std::string> preview_paths;
  if (preview != nullptr && !MakePreviews(preview, sounds, reports, bank.data(), settings, wavs, preview_paths)) {
    return FinishRun(1);
  }
  if (!WriteOutputs(files, bank.data(), build_files, wavs, preview_paths)) return FinishRun(1);
  PrintReports(sounds, reports, used, settings);
  return FinishRun(0);
}

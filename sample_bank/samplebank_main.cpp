// SampleBank: sound files into the OKI MSM6295's two sample ROM images: each
// sound resampled to the chip's rate, encoded as 4-bit ADPCM by a search over
// the chip's decoder, and entered in the phrase table.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/build_files.h"
#include "common/console.h"
#include "common/file_output.h"
#include "sample_bank/oki_adpcm.h"
#include "common/options.h"
#include "common/run_files.h"
#include "sample_bank/preview.h"
#include "sample_bank/sample_bank.h"

namespace {

constexpr const char* kUsage = "Command syntax is: SampleBank [options] Rom1 Rom2 Sound1 [Sound2 ...]\n";
constexpr ProgramHelp kHelp = {"SampleBank", kUsage};

enum OptionIndex { kRate, kNormalize, kGain, kTrim, kPreview, kSymbols, kName, kDepfile, kOptionCount };
constexpr OptionDefinition kOptions[kOptionCount] = {
    {"rate", "7575|6060", "the chip's rate: 7575 (1 MHz / 132, pin 7 high, the default) or 6060 (1 MHz / 165)"},
    {"normalize", nullptr, "each sound's peak to 2047 (without it full scale of the file is full scale of the chip)"},
    {"gain", "DB", "a gain in dB, -96 to 96, applied to every sound (not with --normalize)"},
    {"trim", nullptr, "leading and trailing silence (below -60 dBFS) cut"},
    {"preview", "DIR", "also write each phrase as the chip plays it, DIR/NNN-name.wav"},
    kSymbolsOption,
    kNameOption,
    kDepfileOption,
};
constexpr const char* kRates[] = {"7575", "6060", nullptr};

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

bool ParseGain(const char* text, double& gain) {
  char* end = nullptr;
  errno = 0;
  const double decibels = std::strtod(text, &end);
  if (text[0] == '\0' || *end != '\0' || errno != 0 || !std::isfinite(decibels) || decibels < -96 || decibels > 96 ||
      text[0] == ' ') {
    PrintMessage("--gain must be a number of dB from -96 to 96, not \"%s\".\n", text);
    return false;
  }
  gain = std::pow(10.0, decibels / 20.0);
  return true;
}

bool TakeSettings(const ParsedOptions& options, BankSettings& settings) {
  const char* const* values = options.values;
  if (values[kRate] != nullptr) {
    size_t rate = 0;
    std::string refusal;
    if (!ParseOptionChoice("rate", values[kRate], kRates, rate, refusal)) return PrintRefusal(refusal);
    settings.chip_rate = rate == 0 ? kRatePin7High : kRatePin7Low;
    settings.rate_name = rate == 0 ? 7575 : 6060;
  }
  settings.normalize = values[kNormalize] != nullptr;
  settings.trim = values[kTrim] != nullptr;
  if (values[kGain] != nullptr) {
    if (settings.normalize) {
      PrintMessage("--gain and --normalize don't go together: --normalize sets each sound's level itself.\n");
      return false;
    }
    if (!ParseGain(values[kGain], settings.gain)) return false;
  }
  return true;
}

bool CheckSoundCount(int sounds) {
  if (static_cast<size_t>(sounds) <= kMostPhrases) return true;
  PrintMessage("%d sounds are more than the %zu phrases the chip plays.\n", sounds, kMostPhrases);
  return false;
}

// Each phrase as the chip plays it, made in memory (wavs and paths, one a
// phrase), so that the previews land with the ROM images, all or none.
bool MakePreviews(const char* folder, char* const* names, const std::vector<PhraseReport>& reports, const uint8_t* bank,
                  const BankSettings& settings, std::vector<std::vector<uint8_t>>& wavs, std::vector<std::string>& paths) {
  const int rate = static_cast<int>(std::lround(settings.chip_rate));
  std::vector<int16_t> played;
  wavs.resize(reports.size());
  paths.resize(reports.size());
  for (size_t i = 0; i < reports.size(); ++i) {
    const PhraseReport& report = reports[i];
    uint32_t start = 0, end = 0;
    ReadPhraseEntry(bank, report.phrase, start, end);
    played.resize(2 * report.bytes);
    PlayPhraseBytes(bank + start, report.bytes, played.data());
    std::string refusal;
    paths[i] = PreviewName(folder, report.phrase, names[i]);
    if (!MakePreviewWav(played.data(), played.size(), rate, paths[i].c_str(), wavs[i], refusal)) {
      return PrintRefusal(refusal);
    }
  }
  return true;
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
  const std::vector<const char*> outputs = RunOutputPaths(files);
  std::string refusal;
  return MakeBuildFiles(build_settings, "SampleBank", sounds[0], symbols, read_files, outputs.data(), outputs.size(),
                        made, refusal) ||
         PrintRefusal(refusal);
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
  if (!TakeOptions(argc, argv, 1, kOptions, kOptionCount, kHelp, options, exit_status)) return FinishRun(exit_status);
  if (argc < 4) PrintUsageAndExit(kUsage, 1);
  BankSettings settings;
  char* const* sounds = argv + 3;
  const int sound_count = argc - 3;
  const char* const* values = options.values;
  BuildFileSettings build_settings;
  std::string build_refusal;
  if (!TakeSettings(options, settings) || !CheckSoundCount(sound_count)) return FinishRun(1);
  if (!TakeBuildFileSettings(values[kSymbols], values[kName], values[kDepfile], sounds[0], build_settings,
                             build_refusal)) {
    PrintRefusal(build_refusal);
    return FinishRun(1);
  }
  RunFiles files;
  if (!TakeRunFiles(kFiles, argc, argv, options, build_settings, files)) return FinishRun(1);
  std::vector<uint8_t> bank(kBankSize);
  std::vector<PhraseReport> reports;
  BankWork work;
  size_t used = 0;
  std::string refusal;
  if (!BuildBank(sounds, static_cast<size_t>(sound_count), settings, bank.data(), work, reports, used, refusal)) {
    PrintMessage("%s", refusal.c_str());
    return FinishRun(1);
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

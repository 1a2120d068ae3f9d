// SongBank: songs (VGM files of a YM2151 and an OKI MSM6295, as trackers
// export them) and sounds into the board's sound ROM and sample ROMs: the
// sound driver, the songs' streams, their samples and the sounds.
#include <iterator>
#include <string>
#include <vector>

#include "common/build_files.h"
#include "common/console.h"
#include "common/file_output.h"
#include "common/options.h"
#include "common/run_files.h"
#include "sample_bank/bank_options.h"
#include "song_bank/song_bank.h"

namespace {

constexpr const char* kUsage = "Command syntax is: SongBank [options] SoundRom Rom1 Rom2 Item1 [Item2 ...]\n";
constexpr ProgramHelp kHelp = {"SongBank", kUsage};

enum OptionIndex { kRate, kNormalize, kGain, kTrim, kPreview, kSymbols, kName, kDepfile, kOptionCount };
constexpr OptionDefinition kOptions[kOptionCount] = {
    kRateOption, kNormalizeOption, kGainOption, kTrimOption, kPreviewOption, kSymbolsOption, kNameOption, kDepfileOption,
};

// The run's files, by their index in argv after the options. No output may
// be one of the items; the previews go into a folder of their own.
enum FileIndex { kSoundRomFile, kRom1File, kRom2File, kItemFiles, kPreviewFolder };
constexpr FileRow kFileRows[] = {
    {.word = "SoundRom", .position = 1, .role = FileRole::kOutput, .size = kSoundRomSize, .rom_image = true},
    {.word = "Rom1", .position = 2, .role = FileRole::kOutput, .size = kRomSize, .rom_image = true},
    {.word = "Rom2", .position = 3, .role = FileRole::kOutput, .size = kRomSize, .rom_image = true},
    {.word = "Item", .position = 4, .empty = EmptyName::kAsGiven, .repeats = true},
    {.word = "--preview", .option = kPreview, .role = FileRole::kOutput, .folder = true},
};
constexpr ProgramFiles kFiles = DescribeFiles(kFileRows, "the ROM images come before the songs and sounds",
                                              "SongBank [options] SoundRom Rom1 Rom2 Item1 [Item2 ...]");

// SONGS_THEME = 0x81 for theme.vgm, the first song; SOUNDS_FIGHT = 0x02 for
// fight.wav, the second sound; the stop commands, the counts and the bytes.
bool MakeSongBankBuildFiles(const BuildFileSettings& build_settings, char* const* items, int count,
                            const std::vector<const char*>& songs, const std::vector<const char*>& sounds,
                            const SoundSide& side, const RunFiles& files, BuildFiles& made) {
  std::vector<Symbol> symbols;
  for (size_t i = 0; i < songs.size(); ++i) AddHexSymbol(symbols, "SONGS_" + SymbolNameFromPath(songs[i]), 0x81 + i);
  for (size_t i = 0; i < sounds.size(); ++i) AddHexSymbol(symbols, "SOUNDS_" + SymbolNameFromPath(sounds[i]), 1 + i);
  AddHexSymbol(symbols, "STOP_ALL", 0x00);
  AddHexSymbol(symbols, "STOP_SONG", 0x80);
  AddDecimalSymbol(symbols, "SONG_COUNT", songs.size());
  AddDecimalSymbol(symbols, "SOUND_COUNT", sounds.size());
  AddDecimalSymbol(symbols, "SOUND_ROM_BYTES", side.rom_used);
  AddDecimalSymbol(symbols, "SAMPLE_BYTES", side.samples_used);
  std::vector<std::string> read_files(items, items + count);
  return MakeRunBuildFiles(files, build_settings, "SongBank", items[0], symbols, read_files, made);
}

// Every output at once, all or none: the three ROM images, the symbols and
// dependency files that describe them, then the previews in their folder.
bool WriteOutputs(const RunFiles& files, const SoundSide& side, const BuildFiles& build_files,
                  const std::vector<std::vector<uint8_t>>& wavs, const std::vector<std::string>& paths) {
  static_assert(3 + 2 + kMostSounds <= kMaxOutputFiles, "one write takes every output of a run");
  RunOutput outputs[std::size(kFileRows)];
  outputs[kSoundRomFile] = {side.sound_rom.data()};
  outputs[kRom1File] = {side.bank.data()};
  outputs[kRom2File] = {side.bank.data() + kRomSize};
  std::vector<OutputFile> previews;
  for (size_t i = 0; i < wavs.size(); ++i) previews.push_back({paths[i].c_str(), wavs[i].data(), wavs[i].size()});
  return WriteRunFiles(files, outputs, build_files, previews.data(), previews.size());
}

void PrintReports(const std::vector<const char*>& songs, const std::vector<const char*>& sounds, const SoundSide& side,
                  const BankSettings& settings) {
  for (size_t i = 0; i < songs.size(); ++i) PrintMessage("%s", DescribeSong(songs[i], i + 1, side.songs[i]).c_str());
  for (size_t i = 0; i < sounds.size(); ++i) {
    PrintMessage("%s", DescribePhrase(sounds[i], side.sounds[i], settings.chip_rate).c_str());
  }
  PrintMessage("%zu song%s, %zu sound%s; sound ROM %zu of %zu bytes, samples %zu of %zu bytes\n", songs.size(),
               songs.size() == 1 ? "" : "s", sounds.size(), sounds.size() == 1 ? "" : "s", side.rom_used, kSoundRomSize,
               side.samples_used, kBankCapacity);
}

}  // namespace

int main(int argc, char** argv) {
  ParsedOptions options;
  int exit_status = 0;
  if (!TakeOptions(argc, argv, 1, kOptions, kOptionCount, kHelp, options, exit_status)) return FinishRun(exit_status);
  if (argc < 5) PrintUsageAndExit(kUsage, 1);
  char* const* items = argv + 4;
  const int item_count = argc - 4;
  const char* const* values = options.values;
  BankSettings settings;
  if (!TakeBankSettings(values[kRate], values[kNormalize], values[kGain], values[kTrim], settings)) return FinishRun(1);
  BuildFileSettings build_settings;
  if (!TakeBuildFileOptions(values + kSymbols, items[0], build_settings)) return FinishRun(1);
  if (values[kName] == nullptr) build_settings.name.clear();  // SONGS_... and SOUNDS_... as they are
  RunFiles files;
  if (!TakeRunFiles(kFiles, argc, argv, options, build_settings, files)) return FinishRun(1);
  std::vector<const char*> songs, sounds;
  for (int i = 0; i < item_count; ++i) (IsSongFile(items[i]) ? songs : sounds).push_back(items[i]);
  SoundSide side;
  std::string refusal;
  if (!BuildSoundSide(songs, sounds, settings, side, refusal)) return RefuseRun(refusal);
  BuildFiles build_files;
  if (!MakeSongBankBuildFiles(build_settings, items, item_count, songs, sounds, side, files, build_files)) {
    return FinishRun(1);
  }
  std::vector<std::vector<uint8_t>> wavs;
  std::vector<std::string> preview_paths;
  if (values[kPreview] != nullptr &&
      !MakePreviews(values[kPreview], sounds.data(), side.sounds, side.bank.data(), settings, wavs, preview_paths)) {
    return FinishRun(1);
  }
  if (!WriteOutputs(files, side, build_files, wavs, preview_paths)) return FinishRun(1);
  PrintReports(songs, sounds, side, settings);
  return FinishRun(0);
}

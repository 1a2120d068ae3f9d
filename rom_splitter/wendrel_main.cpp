// Wendrel: splits a program image into the odd-byte and even-byte ROM images
// of its two 256 KiB banks.
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <memory>
#include <new>

#include "common/argument_warnings.h"
#include "common/build_files.h"
#include "common/console.h"
#include "common/file_input.h"
#include "common/file_output.h"
#include "common/options.h"
#include "common/output_is_input.h"
#include "rom_splitter/program_splitter.h"

namespace {

constexpr ProgramHelp kHelp = {
    "Wendrel", "Command syntax is: Wendrel [options] Infile OddRom1 EvenRom1 OddRom2 EvenRom2\n"};

enum OptionIndex { kSymbols, kName, kDepfile, kOptionCount };
constexpr OptionDefinition kOptions[kOptionCount] = {kSymbolsOption, kNameOption, kDepfileOption};

// Without its arguments Wendrel shows its usage and ends with status 0.
constexpr const char* kUsage = "Command syntax is: Wendrel Infile OddRom1 EvenRom1 OddRom2 EvenRom2\n";

std::unique_ptr<uint8_t[]> AllocateZeroed(size_t size) {
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]());
}

// The whole program image in a block of its own size.
std::unique_ptr<uint8_t[]> ReadProgramImage(const char* path, size_t& size) {
  ByteSource source;
  switch (OpenFileSource(path, source)) {
    case OpenResult::kOpened:
      break;
    case OpenResult::kMissing:
      PrintMessage("Unable to open %s\n", path);
      return nullptr;
    case OpenResult::kFailed:
      if (source.error == EISDIR) {
        PrintMessage("Unable to read %s: %s\n", path, std::strerror(source.error));
      } else {
        PrintMessage("Unable to open %s\n", path);
      }
      return nullptr;
  }
  if (source.size == 0) {
    PrintMessage("%s is an invalid file.\n", path);
    return nullptr;
  }
  if (source.size > kMaxProgramImageSize) {
    PrintMessage("%s is larger than 524288 bytes, the most that a program image may hold.\n", path);
    return nullptr;
  }
  size = static_cast<size_t>(source.size);
  std::unique_ptr<uint8_t[]> image(new (std::nothrow) uint8_t[size]);
  if (!image) {
    PrintMessage("Unable to allocate memory.");
    return nullptr;
  }
  if (ReadSourceAt(source, 0, image.get(), size) != size) {
    PrintMessage("Unable to read %s: %s\n", path, std::strerror(source.error != 0 ? source.error : EIO));
    return nullptr;
  }
  return image;
}

// What the run placed, for --symbols; the program image is what it read.
bool MakeWendrelBuildFiles(const BuildFileSettings& settings, const char* infile, size_t size, char* const* names,
                           BuildFiles& made) {
  std::vector<Symbol> symbols;
  AddDecimalSymbol(symbols, "PROGRAM_BYTES", size);
  std::string refusal;
  return MakeBuildFiles(settings, "Wendrel", infile, symbols, {infile}, names, 4, made, refusal) ||
         PrintRefusal(refusal);
}

// OddRom1, OddRom2, EvenRom1, EvenRom2 in that order, then the symbols and
// dependency files asked for, all or none.
bool WriteSplitRomImages(char* const* names, const uint8_t* odd, const uint8_t* even, const BuildFiles& build_files) {
  const char* odd_rom1 = names[0];
  const char* even_rom1 = names[1];
  const char* odd_rom2 = names[2];
  const char* even_rom2 = names[3];
  OutputFile files[6] = {{odd_rom1, odd, kSplitRomImageSize},
                         {odd_rom2, odd + kSplitRomImageSize, kSplitRomImageSize},
                         {even_rom1, even, kSplitRomImageSize},
                         {even_rom2, even + kSplitRomImageSize, kSplitRomImageSize}};
  const size_t count = AddBuildFiles(build_files, files, 4);
  OutputFailure failure;
  if (ReplaceFiles(files, count, failure)) return true;
  // Wendrel's own line for a file it can't write; a failed folder sync is
  // told as every program tells it.
  if (failure.step == OutputStep::kSyncFolder) return PrintRefusal(WriteFailureMessage(files[failure.index].path, failure));
  PrintMessage("Unable to create %s\n", files[failure.index].path);
  return false;
}

// No split image (nor the symbols or dependency file) may be the program image.
bool CheckOutputsAreNoInputs(char* const* argv, const BuildFileSettings& build_settings) {
  RunFile files[7] = {{"Infile", argv[1], FileRole::kInput},    {"OddRom1", argv[2], FileRole::kOutput},
                      {"EvenRom1", argv[3], FileRole::kOutput}, {"OddRom2", argv[4], FileRole::kOutput},
                      {"EvenRom2", argv[5], FileRole::kOutput}};
  const std::string overwrite = FindOutputThatIsAnInput(files, AddBuildFileRunFiles(build_settings, files, 5));
  return overwrite.empty() || PrintRefusal(overwrite);
}

}  // namespace

int main(int argc, char** argv) {
  ParsedOptions options;
  int exit_status = 0;
  if (!TakeOptions(argc, argv, 1, kOptions, kOptionCount, kHelp, options, exit_status)) return FinishRun(exit_status);
  if (argc < 6) PrintUsageAndExit(kUsage, 0);
  PrintWarning(IgnoredArgumentsWarning("Wendrel", argc, argv, 6));
  BuildFileSettings build_settings;
  std::string build_refusal;
  if (!TakeBuildFileSettings(options.values[kSymbols], options.values[kName], options.values[kDepfile], argv[1],
                             build_settings, build_refusal)) {
    PrintRefusal(build_refusal);
    return FinishRun(1);
  }
  if (!CheckOutputsAreNoInputs(argv, build_settings)) return FinishRun(1);
  size_t size = 0;
  std::unique_ptr<uint8_t[]> image = ReadProgramImage(argv[1], size);
  if (!image) return FinishRun(1);
  std::unique_ptr<uint8_t[]> odd = AllocateZeroed(kSplitBlockSize);
  std::unique_ptr<uint8_t[]> even = odd ? AllocateZeroed(kSplitBlockSize) : nullptr;
  if (!even) {
    PrintMessage("Unable to allocate memory.");
    return FinishRun(1);
  }
  SplitOddEven(image.get(), size, odd.get(), even.get());
  BuildFiles build_files;
  if (!MakeWendrelBuildFiles(build_settings, argv[1], size, argv + 2, build_files) ||
      !WriteSplitRomImages(argv + 2, odd.get(), even.get(), build_files)) {
    return FinishRun(1);
  }
  return FinishRun(0);
}

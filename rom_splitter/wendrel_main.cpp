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
#include "common/run_files.h"
#include "rom_splitter/program_splitter.h"

namespace {

constexpr ProgramHelp kHelp = {
    "Wendrel", "Command syntax is: Wendrel [options] Infile OddRom1 EvenRom1 OddRom2 EvenRom2\n"};

enum OptionIndex { kSymbols, kName, kDepfile, kOptionCount };
constexpr OptionDefinition kOptions[kOptionCount] = {kSymbolsOption, kNameOption, kDepfileOption};

// Without its arguments Wendrel shows its usage and ends with status 0.
constexpr const char* kUsage = "Command syntax is: Wendrel Infile OddRom1 EvenRom1 OddRom2 EvenRom2\n";

// The run's files, by their index in argv after the options: no split image
// (nor the symbols or dependency file) may be the program image. A name
// that opens nothing is told in Wendrel's own lines; the images are written
// odd before even.
enum FileIndex { kInfile, kOddRom1File, kEvenRom1File, kOddRom2File, kEvenRom2File };
constexpr FileRow kFileRows[] = {
    {.word = "Infile", .position = 1, .empty = EmptyName::kAsGiven},
    {.word = "OddRom1", .position = 2, .role = FileRole::kOutput, .size = kSplitRomImageSize, .rom_image = true,
     .empty = EmptyName::kAsGiven},
    {.word = "EvenRom1", .position = 3, .role = FileRole::kOutput, .size = kSplitRomImageSize, .rom_image = true,
     .empty = EmptyName::kAsGiven},
    {.word = "OddRom2", .position = 4, .role = FileRole::kOutput, .size = kSplitRomImageSize, .rom_image = true,
     .empty = EmptyName::kAsGiven},
    {.word = "EvenRom2", .position = 5, .role = FileRole::kOutput, .size = kSplitRomImageSize, .rom_image = true,
     .empty = EmptyName::kAsGiven},
};
constexpr uint8_t kWriteOrder[] = {kOddRom1File, kOddRom2File, kEvenRom1File, kEvenRom2File, std::size(kFileRows)};
constexpr ProgramFiles kFiles =
    DescribeFiles(kFileRows, "the split ROM images come after the program image",
                  "Wendrel [options] Infile OddRom1 EvenRom1 OddRom2 EvenRom2", kWriteOrder, "Unable to create %s\n");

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
    PrintMessage("%s is larger than %zu bytes, the most that a program image may hold.\n", path, kMaxProgramImageSize);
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
bool MakeWendrelBuildFiles(const BuildFileSettings& settings, const char* infile, size_t size, const RunFiles& files,
                           BuildFiles& made) {
  std::vector<Symbol> symbols;
  AddDecimalSymbol(symbols, "PROGRAM_BYTES", size);
  return MakeRunBuildFiles(files, settings, "Wendrel", infile, symbols, {infile}, made);
}

// OddRom1, OddRom2, EvenRom1, EvenRom2 in that order, then the symbols and
// dependency files asked for, all or none. Wendrel's own line tells of a
// file it can't write; a failed folder sync is told as every program tells it.
bool WriteSplitRomImages(const RunFiles& files, const uint8_t* odd, const uint8_t* even, const BuildFiles& build_files) {
  RunOutput outputs[std::size(kFileRows)];
  outputs[kOddRom1File] = {odd};
  outputs[kEvenRom1File] = {even};
  outputs[kOddRom2File] = {odd + kSplitRomImageSize};
  outputs[kEvenRom2File] = {even + kSplitRomImageSize};
  return WriteRunFiles(files, outputs, build_files);
}

}  // namespace

int main(int argc, char** argv) {
  ParsedOptions options;
  int exit_status = 0;
  if (!TakeOptions(argc, argv, 1, kOptions, kOptionCount, kHelp, options, exit_status)) return FinishRun(exit_status);
  if (argc < 6) PrintUsageAndExit(kUsage, 0);
  WarnOfIgnoredArguments("Wendrel", argc, argv, 6);
  BuildFileSettings build_settings;
  if (!TakeBuildFileOptions(options.values + kSymbols, argv[1], build_settings)) return FinishRun(1);
  RunFiles files;
  if (!TakeRunFiles(kFiles, argc, argv, options, build_settings, files)) return FinishRun(1);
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
  if (!MakeWendrelBuildFiles(build_settings, argv[1], size, files, build_files) ||
      !WriteSplitRomImages(files, odd.get(), even.get(), build_files)) {
    return FinishRun(1);
  }
  return FinishRun(0);
}

// Wendrel: splits a program image into the odd-byte and even-byte ROM images
// of its two 256 KiB banks.
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <memory>
#include <new>

#include "argument_warnings.h"
#include "console.h"
#include "file_input.h"
#include "file_output.h"
#include "options.h"
#include "output_is_input.h"
#include "program_splitter.h"

namespace {

constexpr ProgramHelp kHelp = {
    "Wendrel", "Command syntax is: Wendrel [options] Infile OddRom1 EvenRom1 OddRom2 EvenRom2\n"};

[[noreturn]] void PrintUsageAndExit() {
  PrintMessage("Command syntax is: Wendrel Infile OddRom1 EvenRom1 OddRom2 EvenRom2\n");
  std::exit(FinishRun(0));
}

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

// OddRom1, OddRom2, EvenRom1, EvenRom2 in that order, all or none.
bool WriteSplitRomImages(char* const* names, const uint8_t* odd, const uint8_t* even) {
  const char* odd_rom1 = names[0];
  const char* even_rom1 = names[1];
  const char* odd_rom2 = names[2];
  const char* even_rom2 = names[3];
  OutputFile files[4] = {{odd_rom1, odd, kSplitRomImageSize},
                         {odd_rom2, odd + kSplitRomImageSize, kSplitRomImageSize},
                         {even_rom1, even, kSplitRomImageSize},
                         {even_rom2, even + kSplitRomImageSize, kSplitRomImageSize}};
  OutputFailure failure;
  if (ReplaceFiles(files, 4, failure)) return true;
  if (failure.step == OutputStep::kSyncFolder) {
    PrintMessage(kFolderSyncFailureMessage, files[failure.index].path, DescribeOutputError(failure));
  } else {
    PrintMessage("Unable to create %s\n", files[failure.index].path);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  ParsedOptions options;
  int exit_status = 0;
  if (!TakeOptions(argc, argv, 1, nullptr, 0, kHelp, options, exit_status)) return FinishRun(exit_status);
  if (argc < 6) PrintUsageAndExit();
  PrintWarning(IgnoredArgumentsWarning("Wendrel", argc, argv, 6));
  const RunFile files[] = {{"Infile", argv[1], FileRole::kInput},    {"OddRom1", argv[2], FileRole::kOutput},
                           {"EvenRom1", argv[3], FileRole::kOutput}, {"OddRom2", argv[4], FileRole::kOutput},
                           {"EvenRom2", argv[5], FileRole::kOutput}};
  if (std::string overwrite = FindOutputThatIsAnInput(files, std::size(files)); !overwrite.empty()) {
    PrintMessage("%s", overwrite.c_str());
    return FinishRun(1);
  }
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
  if (!WriteSplitRomImages(argv + 2, odd.get(), even.get())) return FinishRun(1);
  return FinishRun(0);
}

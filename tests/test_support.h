#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Whether AddressSanitizer is built in (gcc says so with a macro, clang with
// __has_feature): its own memory would count in a run's peak.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes.
struct TempFolder {
  std::string path;
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// A tmpfs of the given size mounted on a fresh folder, for as long as the
// object lives. Needs root; mounted is false where it can't be had.
struct SmallDisk {
  TempFolder folder;
  bool mounted = false;
  std::string why_not;
  explicit SmallDisk(size_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool MakeReadOnly();
};

// A program on the PATH or in /usr/games (where Debian puts mame, off root's
// PATH); "" when there is none.
std::string FindProgram(const std::string& name);

// Skips the test where one of the programs is missing from PATH (or
// /usr/games), but never in CI, which installs them all.
#define REQUIRE_PROGRAMS(...)                                                                             \
  do {                                                                                                    \
    for (const char* required_program : {__VA_ARGS__}) {                                                  \
      if (!FindProgram(required_program).empty()) continue;                                               \
      if (std::getenv("CI")) FAIL() << "CI lacks " << required_program << " (bash tools/install-deps.sh test)"; \
      GTEST_SKIP() << "missing: " << required_program;                                                    \
    }                                                                                                     \
  } while (false)

bool FileExists(const std::string& path);
Bytes ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const Bytes& bytes);
// The names in a folder, sorted, without "." and "..".
std::vector<std::string> FolderEntries(const std::string& path);

struct RunResult {
  int exit_status = -1;  // -1 when the program did not exit normally
  std::string output;    // what it wrote to standard output
};

// Runs a program as a user would, in folder cwd (empty: the current one).
RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& cwd = "");

// A program started and not yet waited for, so that several can run at once.
struct StartedProgram {
  int pid = -1;
  int output = -1;  // read end of its standard output
  int errors = -1;  // read end of its standard error
};
StartedProgram StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& cwd = "");
// One line of its standard error, without the line break ("" at its end).
std::string ReadErrorLine(StartedProgram& started);
// Reads its standard output to the end and waits for it.
RunResult FinishProgram(StartedProgram& started);

// A run with the whole of its standard error too, read to its end before
// its standard output (the runs that use this print little).
struct FullRun {
  RunResult result;
  std::string errors;
};
FullRun RunProgramWithErrors(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& cwd);

Bytes HexBytes(const char* hex);  // "0A 05 01" -> bytes; spaces ignored
inline Bytes operator*(const Bytes& a, size_t times) {
  Bytes repeated;
  for (size_t i = 0; i < times; ++i) repeated.insert(repeated.end(), a.begin(), a.end());
  return repeated;
}
inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A deterministic byte sequence for filling files with recognisable content.
Bytes PatternBytes(size_t size, uint32_t seed);

// A Zorvant map file: the header with the size and tile file name (the bytes
// no program reads hold noise), then 20-byte cells whose first two bytes are
// the tile number, little-endian.
Bytes MapFile(int32_t width, int32_t height, const std::string& tile_file, const std::vector<uint16_t>& tiles);
// A Zorvant tile file's 6-byte header and two bytes of tiles.
Bytes TileFile(uint16_t first, uint16_t width, uint16_t height);

// A PCX file put together field by field.
struct PcxFields {
  uint8_t manufacturer = 0x0A;
  uint8_t version = 5;
  uint8_t encoding = 1;
  uint8_t bits_per_pixel = 8;
  uint16_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  uint8_t planes = 1;
  uint16_t bytes_per_line = 0;
  Bytes header_palette;  // up to 48 bytes at header offset 16
};
Bytes MakePcx(const PcxFields& fields, const Bytes& image_data, const Bytes& trailing_palette = {});

// A 256-colour PCX of the given pixels, run-length encoded the plain way
// (runs of up to 63, and single bytes of 0xC0 or more as runs of 1).
Bytes MakeIndexedPcx(int width, int height, const Bytes& pixels, const Bytes& palette768);

struct PpmPicture {
  int width = 0, height = 0;
  Bytes rgb;  // 3 bytes a pixel
};
PpmPicture ReadPpm(const std::string& path);

// For EXPECT_TRUE: two pictures of width pixels a row, bytes_per_pixel bytes
// a pixel (indices 1, RGBA 4). A failure names the first pixel that differs,
// its bytes in both, and how many pixels differ.
testing::AssertionResult SamePicture(const Bytes& got, const Bytes& expected, size_t width, size_t bytes_per_pixel = 1);
// The same for files: the first byte that differs, and how many do.
testing::AssertionResult SameBytes(const Bytes& got, const Bytes& expected);

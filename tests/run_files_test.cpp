// The shared run skeleton: what a file's first bytes say it is, and a small
// program's table run through the checks and the writer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "common/file_signatures.h"
#include "common/run_files.h"
#include "tests/test_support.h"

namespace {

const char* FormatOfFile(const std::string& path) {
  Bytes bytes = ReadBytes(path);
  if (bytes.size() > kSignatureBytes) bytes.resize(kSignatureBytes);
  return KnownFormatOf(bytes.data(), bytes.size());
}

const char* FormatOfText(const std::string& text) {
  return KnownFormatOf(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string Told(const char* format) { return format == nullptr ? "(none)" : format; }

// Files that other programs wrote, as users keep them beside their images.
TEST(KnownFormatOf, TellsThePicturesSoundsAndTextsUsersHave) {
  const std::string fixtures = FIXTURE_DIR;
  const struct {
    const char* file;
    const char* format;
  } kFiles[] = {
      {"/png/pillow_8bit.png", "a PNG picture"},
      {"/pcx/imagemagick_13x5.pcx", "a PCX picture"},
      {"/pcx/ppmtopcx_8bit_13x5.pcx", "a PCX picture"},
      {"/sound/wav8_8000.wav", "a WAV sound"},
      {"/sound/tone.flac", "a FLAC sound"},
      {"/sound/tone.ogg", "an Ogg sound"},
      {"/aseprite/hash.json", "JSON text"},
      {"/tiled/empty_infinite__csv.json", "JSON text"},
      {"/tiled/empty_infinite__csv.tmx", "XML text"},
      {"/aseprite/README", nullptr},  // plain text
      {"/sound/tone.aiff", nullptr},  // no sound a ROM image is mistaken for
  };
  for (const auto& file : kFiles) EXPECT_EQ(Told(FormatOfFile(fixtures + file.file)), Told(file.format)) << file.file;
}

TEST(KnownFormatOf, TellsTomlTextAndJsonArraysApart) {
  EXPECT_EQ(Told(FormatOfText("# The set\n\n[set]\nname = \"ffight\"\n")), "TOML text");
  EXPECT_EQ(Told(FormatOfText("board = \"ffight\"\n")), "TOML text");
  EXPECT_EQ(Told(FormatOfText("[[sounds]]\nfile = \"a.wav\"\n")), "TOML text");
  EXPECT_EQ(Told(FormatOfText(" [ {\"a\": 1} ]")), "JSON text");
  EXPECT_EQ(Told(FormatOfText("[1, 2]")), "JSON text");
  EXPECT_EQ(Told(FormatOfText("\xEF\xBB\xBF{}")), "JSON text");
  EXPECT_EQ(Told(FormatOfText("<?xml version=\"1.0\"?>")), "XML text");
  EXPECT_EQ(Told(FormatOfText("Hello, world.\n")), "(none)");
  EXPECT_EQ(Told(FormatOfText("# only a comment\n")), "(none)");
}

// What a ROM image holds is taken as it is: zeros, random bytes, tiles,
// sample data, even when its first byte happens to be a text's.
TEST(KnownFormatOf, TakesWhatAnImageHolds) {
  const Bytes zeros(kSignatureBytes, 0);
  EXPECT_EQ(KnownFormatOf(zeros.data(), zeros.size()), nullptr);
  EXPECT_EQ(KnownFormatOf(zeros.data(), 0), nullptr);
  for (uint32_t seed = 1; seed < 200; ++seed) {
    const Bytes noise = PatternBytes(kSignatureBytes, seed);
    EXPECT_EQ(KnownFormatOf(noise.data(), noise.size()), nullptr) << seed;
  }
  Bytes tiles = HexBytes("7B 0A 00 3C 7E FF 81 81");  // '{' and a line break, then plane bytes
  EXPECT_EQ(KnownFormatOf(tiles.data(), tiles.size()), nullptr);
  Bytes pcx_like = HexBytes("0A 05 01 03 00 00");  // 3 bits a pixel: no PCX picture
  EXPECT_EQ(KnownFormatOf(pcx_like.data(), pcx_like.size()), nullptr);
}

// A small program: a picture in, a ROM image read and written back, a
// fixed-size output, an optional one, and a folder for files it adds.
enum { kPicture, kRom, kTable, kNotes, kFolder };
constexpr FileRow kRows[] = {
    {.word = "Picture", .position = 1},
    {.word = "Rom", .position = 2, .role = FileRole::kRewritten, .size = 4, .rom_image = true},
    {.word = "Table", .position = 3, .role = FileRole::kOutput},
    {.word = "Notes", .position = 4, .role = FileRole::kOutput, .empty = EmptyName::kNoFile},
    {.word = "--into", .option = 0, .role = FileRole::kOutput, .folder = true},
};
constexpr ProgramFiles kProgramFiles = DescribeFiles(kRows, "the image comes after the picture", "Test Picture Rom Table [Notes]");

struct Taken {
  bool taken = false;
  std::string printed;
};

// argv[0] is the program; into, when not nullptr, is --into's value. The
// names point into arguments, which the caller keeps.
Taken TakeFiles(std::vector<std::string>& arguments, const char* into, RunFiles& files) {
  arguments.insert(arguments.begin(), "Test");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  ParsedOptions options;
  options.values[0] = into;
  testing::internal::CaptureStdout();
  Taken run;
  run.taken = TakeRunFiles(kProgramFiles, static_cast<int>(argv.size()), argv.data(), options, {}, files);
  run.printed = testing::internal::GetCapturedStdout();
  return run;
}

class RunFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path);
    WriteBytes("pic.png", ReadBytes(std::string(FIXTURE_DIR) + "/png/pillow_8bit.png"));
  }
  void TearDown() override { std::filesystem::current_path(previous_); }
  TempFolder folder_;
  std::filesystem::path previous_;
};

TEST_F(RunFilesTest, EveryRowIsChecked) {
  RunFiles files;
  const struct {
    std::vector<std::string> arguments;
    const char* printed;
  } kRefused[] = {
      {{"pic.png", "", "t"}, "Rom has an empty file name.\n"},
      {{"pic.png", "rom", ""}, "Table has an empty file name.\n"},
      {{"pic.png", "rom", "pic.png"}, "Table pic.png is the same file as Picture pic.png; an output must not overwrite an input.\n"},
      {{"pic.png", "pic.png", "t"}, "Rom pic.png is the same file as Picture pic.png; an output must not overwrite an input.\n"},
      {{"pic.png", "./pic.png", "t"}, "Rom ./pic.png is the same file as Picture pic.png; an output must not overwrite an input.\n"},
  };
  for (const auto& refused : kRefused) {
    std::vector<std::string> arguments = refused.arguments;
    const Taken run = TakeFiles(arguments, nullptr, files);
    EXPECT_FALSE(run.taken);
    EXPECT_EQ(run.printed, refused.printed);
  }
  WriteBytes("other.png", ReadBytes("pic.png"));
  std::vector<std::string> arguments = {"pic.png", "other.png", "t"};
  Taken run = TakeFiles(arguments, nullptr, files);
  EXPECT_FALSE(run.taken);
  EXPECT_EQ(run.printed,
            "Rom other.png holds a PNG picture, not a ROM image; the image comes after the picture: Test Picture Rom Table [Notes]\n");
  arguments = {"pic.png", "rom", "t", ""};
  run = TakeFiles(arguments, "", files);
  EXPECT_EQ(run.printed, "--into has an empty folder name.\n");
  // An empty Notes is no file, and so is an --into not given.
  arguments = {"pic.png", "rom", "t", ""};
  run = TakeFiles(arguments, nullptr, files);
  EXPECT_TRUE(run.taken) << run.printed;
  EXPECT_EQ(RunOutputPaths(files), (std::vector<const char*>{RunFilePath(files, kRom), RunFilePath(files, kTable)}));
  EXPECT_STREQ(RunFilePath(files, kFolder), "");
}

TEST_F(RunFilesTest, TheFolderComesWithTheFilesOrNotAtAll) {
  const uint8_t rom[4] = {1, 2, 3, 4};
  const uint8_t table[2] = {5, 6};
  const uint8_t added_bytes[1] = {7};
  RunOutput outputs[std::size(kRows)];
  outputs[kRom] = {rom};
  outputs[kTable] = {table, 2};
  const OutputFile added = {"into/added", added_bytes, 1};
  RunFiles files;
  // A Table that can't be written: nothing is, and no folder is left.
  std::vector<std::string> arguments = {"pic.png", "rom", "missing/t"};
  ASSERT_TRUE(TakeFiles(arguments, "into", files).taken);
  testing::internal::CaptureStdout();
  bool written = WriteRunFiles(files, outputs, BuildFiles{}, &added, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to write missing/t: No such file or directory.\n");
  EXPECT_FALSE(written);
  EXPECT_EQ(FolderEntries(folder_.path), (std::vector<std::string>{"pic.png"}));
  // A folder that was there stays, empty.
  mkdir("into", 0777);
  testing::internal::CaptureStdout();
  written = WriteRunFiles(files, outputs, BuildFiles{}, &added, 1);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(written);
  EXPECT_TRUE(std::filesystem::is_directory("into"));
  rmdir("into");

  arguments = {"pic.png", "rom", "t"};
  ASSERT_TRUE(TakeFiles(arguments, "into", files).taken);
  EXPECT_TRUE(WriteRunFiles(files, outputs, BuildFiles{}, &added, 1));
  EXPECT_TRUE(SameBytes(ReadBytes("rom"), Bytes(rom, rom + 4)));
  EXPECT_TRUE(SameBytes(ReadBytes("t"), Bytes(table, table + 2)));
  EXPECT_TRUE(SameBytes(ReadBytes("into/added"), Bytes(added_bytes, added_bytes + 1)));
}

}  // namespace

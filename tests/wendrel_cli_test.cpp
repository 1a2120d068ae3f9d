// Wendrel run as a user runs it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/test_support.h"

namespace {

// Bytes in one output image: two of them hold a bank of 262144 bytes, and four hold the largest
// image of 524288.
constexpr size_t kSplit = 131072;
const std::string kUsage = "Command syntax is: Wendrel Infile OddRom1 EvenRom1 OddRom2 EvenRom2\n";
const std::vector<std::string> kOutputs = {"odd1", "even1", "odd2", "even2"};

RunResult Wendrel(const TempFolder& folder, const std::vector<std::string>& arguments) {
  return RunProgram(WENDREL_PATH, arguments, folder.path);
}

// The infile followed by the four output names, in the order of the usage line: odd before even in
// each pair.
std::vector<std::string> Arguments(const std::string& infile) {
  std::vector<std::string> arguments = {infile};
  arguments.insert(arguments.end(), kOutputs.begin(), kOutputs.end());
  return arguments;
}

// Expected split images, built by walking the image byte by byte.
struct Split {
  Bytes odd1, even1, odd2, even2;
};
// The bank picks the pair, the parity of the position picks odd or even, and half the position
// within the bank is the place in the output. Byte 262147 is in bank 1 at 3, so it goes to
// odd2[1]. The image may hold at most 524288 bytes, as there are just two banks.
Split ExpectedSplit(const Bytes& image) {
  // Zeros from the start, so what a short image doesn't reach is already the expected filling.
  Split split{Bytes(kSplit, 0), Bytes(kSplit, 0), Bytes(kSplit, 0), Bytes(kSplit, 0)};
  for (size_t i = 0; i < image.size(); ++i) {
    size_t bank = i / 262144, within = i % 262144;
    Bytes& target = bank == 0 ? (i % 2 ? split.odd1 : split.even1) : (i % 2 ? split.odd2 : split.even2);
    target[within / 2] = image[i];
  }
  return split;
}

struct SplitCase {
  const char* name;
  Bytes image;
};

// The sizes sit on both sides of the edges: a single byte leaves even the first odd image all
// zeros, and 262145 bytes put just one byte, an even one, into the second pair.
TEST(Wendrel, SplitsEachBankIntoItsOddAndEvenBytes) {
  const SplitCase cases[] = {
      {"four bytes", HexBytes("11 22 33 44")},
      {"one byte", HexBytes("5A")},
      {"odd size", PatternBytes(1001, 1)},
      {"exactly one bank", PatternBytes(262144, 2)},
      {"one byte into the second bank", PatternBytes(262145, 3)},
      {"the largest image", PatternBytes(524288, 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    WriteBytes(folder / "prog.bin", c.image);
    RunResult run = Wendrel(folder, Arguments("prog.bin"));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, "");
    Split expected = ExpectedSplit(c.image);
    Split got{ReadBytes(folder / "odd1"), ReadBytes(folder / "even1"), ReadBytes(folder / "odd2"),
              ReadBytes(folder / "even2")};
    EXPECT_TRUE(SameBytes(got.odd1, expected.odd1)) << "OddRom1";
    EXPECT_TRUE(SameBytes(got.even1, expected.even1)) << "EvenRom1";
    EXPECT_TRUE(SameBytes(got.odd2, expected.odd2)) << "OddRom2";
    EXPECT_TRUE(SameBytes(got.even2, expected.even2)) << "EvenRom2";
    // Joined back, the four give the image, zero-filled to 524288 bytes.
    Bytes joined;
    // Interleaves even before odd, bank by bank. This checks the outputs without ExpectedSplit, so
    // a mistake shared by it and the program would still show.
    for (size_t k = 0; k < 2 * kSplit; ++k) {
      const Bytes& even = k < kSplit ? got.even1 : got.even2;
      const Bytes& odd = k < kSplit ? got.odd1 : got.odd2;
      joined.push_back(even[k % kSplit]);
      joined.push_back(odd[k % kSplit]);
    }
    Bytes padded = c.image;
    padded.resize(524288, 0);
    EXPECT_TRUE(SameBytes(joined, padded)) << "joined back";
  }
}

TEST(Wendrel, SplitsTheFourByteImageAsHandWritten) {
  TempFolder folder;
  WriteBytes(folder / "prog.bin", HexBytes("11 22 33 44"));
  ASSERT_EQ(Wendrel(folder, Arguments("prog.bin")).exit_status, 0);
  // The literal bytes here don't depend on ExpectedSplit: positions 0 and 2 are even, 1 and 3 odd.
  EXPECT_TRUE(SameBytes(ReadBytes(folder / "even1"), HexBytes("11 33") + Bytes(kSplit - 2, 0)));
  EXPECT_TRUE(SameBytes(ReadBytes(folder / "odd1"), HexBytes("22 44") + Bytes(kSplit - 2, 0)));
  EXPECT_TRUE(SameBytes(ReadBytes(folder / "odd2"), Bytes(kSplit, 0)));
  EXPECT_TRUE(SameBytes(ReadBytes(folder / "even2"), Bytes(kSplit, 0)));
}

TEST(Wendrel, TheLargestImagePutsItsSecondBankInTheSecondPair) {
  TempFolder folder;
  Bytes image = PatternBytes(524288, 8);
  // Marks the edges of the second bank. 262144 is its first even byte and 262145 its first odd
  // one, both at place 0; 524287 is 262143 within the bank, and half of that is 131071, the last
  // place of odd2.
  image[262144] = 0xA1;
  image[262145] = 0xB2;
  image[524287] = 0xC3;
  WriteBytes(folder / "prog.bin", image);
  ASSERT_EQ(Wendrel(folder, Arguments("prog.bin")).exit_status, 0);
  EXPECT_EQ(ReadBytes(folder / "even2")[0], 0xA1);
  EXPECT_EQ(ReadBytes(folder / "odd2")[0], 0xB2);
  EXPECT_EQ(ReadBytes(folder / "odd2")[kSplit - 1], 0xC3);
}

TEST(Wendrel, ANameGivenTwiceHoldsTheLaterImage) {
  TempFolder folder;
  WriteBytes(folder / "prog.bin", HexBytes("11 22 33 44"));
  // The same name stands for OddRom1 and EvenRom1. The even bytes 11 33 must remain, as EvenRom1
  // comes later. The sixth argument is surplus and must not become a file.
  RunResult run = Wendrel(folder, {"prog.bin", "same", "same", "odd2", "even2", "ignored"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(SameBytes(ReadBytes(folder / "same"), HexBytes("11 33") + Bytes(kSplit - 2, 0)));
  EXPECT_FALSE(FileExists(folder / "ignored"));
}

TEST(Wendrel, PrintsTheUsageWithFewerThanFiveArgumentsAndExitsZero) {
  TempFolder folder;
  // One output name is missing. prog.bin is never written, so an empty folder afterwards shows
  // that nothing was created.
  RunResult run = Wendrel(folder, {"prog.bin", "odd1", "even1", "odd2"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, kUsage);
  EXPECT_TRUE(FolderEntries(folder.path).empty());
}

// The refusals (no program image, an empty one, one byte too large, a
// folder, an output in a folder that doesn't exist or that is a folder) are
// case folders in tests/cases/Wendrel/.

TEST(Wendrel, TakesFileNamesOfAnyLength) {
  TempFolder folder;
  // With its ending the name has 224 characters, still below the usual file system limit of 255.
  // The name ending in 2 is EvenRom1, which gets byte 0.
  std::string name(220, 'w');
  WriteBytes(folder / (name + ".bin"), HexBytes("01 02"));
  RunResult run = Wendrel(folder, {name + ".bin", name + "1", name + "2", name + "3", name + "4"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(SameBytes(ReadBytes(folder / (name + "2")), HexBytes("01") + Bytes(kSplit - 1, 0)));
}

}  // namespace

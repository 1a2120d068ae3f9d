// The files the cutters write and TileView reads (board/frames_file.h,
// board/palettes_file.h) against bytes written out by hand.
#include <gtest/gtest.h>

#include <string>

#include "board/frames_file.h"
#include "board/palettes_file.h"
#include "test_support.h"

namespace {

// Two frames: the first of entries 0 and 1, shown 3 video frames; the second
// of none, shown 70000, which the file holds as 65535.
FramesFile TwoFrames() {
  FramesFile table;
  table.frames = {{0, 2, 3}, {2, 0, 70000}};
  table.entries = {{-8, 300, 0x21FE, 0x1125}, {0, -1, 0x0010, 0x0020}};
  return table;
}

const char* const kTwoFramesHex =
    "0002"
    "0000 0002 0003"
    "0002 0000 FFFF"
    "FFF8 012C 21FE 1125"
    "0000 FFFF 0010 0020";

TEST(FramesFile, CountRecordsThenEntries) {
  Bytes bytes;
  StoreFramesFile(TwoFrames(), bytes);
  EXPECT_TRUE(SameBytes(bytes, HexBytes(kTwoFramesHex)));
}

TEST(FramesFile, ReadBackAsWritten) {
  const Bytes bytes = HexBytes(kTwoFramesHex);
  FramesFile table;
  std::string refusal;
  ASSERT_TRUE(ParseFramesFile(bytes.data(), bytes.size(), "f", table, refusal)) << refusal;
  ASSERT_EQ(table.frames.size(), 2u);
  EXPECT_EQ(table.frames[0].first, 0u);
  EXPECT_EQ(table.frames[0].count, 2u);
  EXPECT_EQ(table.frames[0].duration, 3u);
  EXPECT_EQ(table.frames[1].first, 2u);
  EXPECT_EQ(table.frames[1].duration, 65535u);
  ASSERT_EQ(table.entries.size(), 2u);
  EXPECT_EQ(table.entries[0].x, -8);
  EXPECT_EQ(table.entries[0].y, 300);
  EXPECT_EQ(table.entries[1].y, -1);
  EXPECT_EQ(table.entries[1].attribute, 0x0020);
  // No frames at all is a file too.
  const Bytes empty = HexBytes("0000");
  ASSERT_TRUE(ParseFramesFile(empty.data(), empty.size(), "f", table, refusal)) << refusal;
  EXPECT_TRUE(table.frames.empty());
  EXPECT_TRUE(table.entries.empty());
}

TEST(FramesFile, RefusesWhatIsNoWholeFile) {
  struct Case {
    const char* hex;
    const char* refusal;
  };
  const Case cases[] = {
      {"01", "Frames file f holds 1 bytes; a Frames file holds 2 to 917492.\n"},
      {"0001 0000 0001",
       "Frames file f holds 6 bytes, not the 8 of 1 frame records and whole entries of 8.\n"},
      {"0001 0000 0001 0001 FFF8 012C 21FE",
       "Frames file f holds 14 bytes, not the 8 of 1 frame records and whole entries of 8.\n"},
      // Entries 1 and 2 of a file of two: one past the end.
      {"0001 0001 0002 0001 FFF8 012C 21FE 1125 0000 0000 0000 0000",
       "Frame 0 of frames file f has entries 1 to 3, past the 2 the file holds.\n"},
  };
  for (const Case& c : cases) {
    const Bytes bytes = HexBytes(c.hex);
    FramesFile table;
    std::string refusal;
    EXPECT_FALSE(ParseFramesFile(bytes.data(), bytes.size(), "f", table, refusal)) << c.hex;
    EXPECT_EQ(refusal, c.refusal);
  }
}

TEST(PalettesFile, WordsOfEachPaletteInTurn) {
  Bytes file;
  StartPalettesFile(2, file);
  SetPalettesFileWord(file, 0, 0, 0xF123);
  SetPalettesFileWord(file, 1, 15, 0xFABC);
  EXPECT_TRUE(SameBytes(file, HexBytes("F123") + Bytes(60, 0) + HexBytes("FABC")));
}

TEST(PalettesFile, HoldsWholePalettesAndGivesTheFirst32) {
  TempFolder folder;
  // 33 palettes, palette p's words all p: the count is all of them, the
  // words the first 32.
  Bytes many;
  for (uint8_t p = 0; p < 33; ++p) many.insert(many.end(), kPaletteBytes, p);
  WriteBytes(folder / "many", many);
  PalettesFile file;
  std::string refusal;
  ASSERT_TRUE(LoadPalettesFile((folder / "many").c_str(), file, refusal)) << refusal;
  EXPECT_EQ(file.count, 33u);
  EXPECT_TRUE(SameBytes(Bytes(file.words, file.words + sizeof file.words), Bytes(many.begin(), many.end() - 32)));

  WriteBytes(folder / "short", Bytes(33, 0));
  EXPECT_FALSE(LoadPalettesFile((folder / "short").c_str(), file, refusal));
  EXPECT_EQ(refusal, "Palette file " + (folder / "short") + " holds 33 bytes, not a whole number of 32-byte palettes.\n");
  WriteBytes(folder / "empty", Bytes());
  EXPECT_FALSE(LoadPalettesFile((folder / "empty").c_str(), file, refusal));
  EXPECT_EQ(refusal, "Palette file " + (folder / "empty") + " is empty.\n");
}

}  // namespace

// The board's formats of common/ against values worked by hand from the
// board's rules.
#include <gtest/gtest.h>

#include <vector>

#include "board/object_entry.h"
#include "board/palette_word.h"
#include "board/scroll_layout.h"
#include "board/tile_layout.h"

namespace {

TEST(PaletteWord, WhatTheBoardShowsForAWord) {
  struct Case {
    uint16_t word;
    BoardColour shown;
  };
  // n x 0x11 x (0x0F + 2b) / 0x2D: full brightness gives n x 17, brightness
  // 0 a third of it, brightness 7 8 x 17 x 29 / 45 = 87.6, cut to 87.
  const Case cases[] = {
      {0xFF00, {255, 0, 0}}, {0xF0F0, {0, 255, 0}},   {0xF00F, {0, 0, 255}},   {0xF123, {17, 34, 51}},
      {0x0FFF, {85, 85, 85}}, {0x7888, {87, 87, 87}}, {0x0000, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const BoardColour shown = ColourOfPaletteWord(c.word);
    EXPECT_EQ(shown.red, c.shown.red) << std::hex << c.word;
    EXPECT_EQ(shown.green, c.shown.green) << std::hex << c.word;
    EXPECT_EQ(shown.blue, c.shown.blue) << std::hex << c.word;
  }
  const uint8_t words[32] = {0xFF, 0x00, 0xF1, 0x23};
  BoardColour colours[16];
  BoardColours(words, colours);
  EXPECT_EQ(colours[0].red, 255);
  EXPECT_EQ(colours[1].blue, 51);
  EXPECT_EQ(colours[15].red, 0);
}

TEST(PaletteWord, TheWordNearestAColour) {
  // (c + 8) / 17 a component: 8 rounds down to 0, 9 up to 1.
  EXPECT_EQ(NearestBoardColour(255, 128, 0), 0xF80);
  EXPECT_EQ(NearestBoardColour(8, 9, 246), 0x01E);
  EXPECT_EQ(PaletteWordOf(0x123), 0xF123);
  // 6-bit components keep their top four bits.
  EXPECT_EQ(PaletteWordOf6Bit(63, 32, 3), 0xFF80);
  uint8_t bytes[2];
  StorePaletteWord(bytes, 0xF1A2);
  EXPECT_EQ(bytes[0], 0xF1);
  EXPECT_EQ(bytes[1], 0xA2);
  EXPECT_EQ(LoadPaletteWord(bytes), 0xF1A2);
}

TEST(TileLayout, RowSlotsImagesAndHalves) {
  EXPECT_EQ(RowSlotBytes(8), 2u);
  EXPECT_EQ(RowSlotBytes(16), 2u);
  EXPECT_EQ(RowSlotBytes(32), 4u);
  EXPECT_EQ(TileStride(8), 16);
  EXPECT_EQ(TileStride(16), 32);
  EXPECT_EQ(TileStride(32), 128);
  EXPECT_EQ(LowPlanesImage(false), kRom2);
  EXPECT_EQ(HighPlanesImage(false), kRom4);
  EXPECT_EQ(LowPlanesImage(true), kRom1);
  EXPECT_EQ(HighPlanesImage(true), kRom3);
  EXPECT_TRUE(ShowsLeftHalf(0));
  EXPECT_FALSE(ShowsLeftHalf(63));
  EXPECT_EQ(EightByEightHalfOfColumn(5), 1u);
}

TEST(MapFormat, FileBytesOfEachFormat) {
  EXPECT_EQ(MapFileBytes(MapFormat::kCodes, 3, 2), 12u);
  EXPECT_EQ(MapFileBytes(MapFormat::kEntries, 3, 2), 24u);
  EXPECT_EQ(MapFileBytes(MapFormat::kPages, 3, 2), 16384u);
  EXPECT_EQ(MapFileBytes(MapFormat::kPages, 65, 64), 2 * 16384u);
  EXPECT_EQ(MapFileBytes(MapFormat::kPages, 0, 0), 0u);
}

// A 2 x 1 map in a scroll1 page: its two cells at scan indices 0 and 32
// (column 1 starts the next 32 rows' run), every other cell the empty
// page's, odd columns from the odd entry.
TEST(PageWriter, CellsWhereTheScanOrderSaysAndTheRestFromTheEmptyPage) {
  PageScan scan;
  MakePageScan(8, scan);
  std::vector<uint8_t> empty(kPageBytes), page(kPageBytes);
  FillPageByColumn({0x0100, 0x0001}, {0x0200, 0x0002}, scan, empty.data());
  const ScrollEntry entries[2] = {{0x1234, 0x0045}, {0x5678, 0x0060}};
  MakePage(entries, 2, 1, scan, 0, 0, empty.data(), page.data());
  const uint8_t expected_first[4] = {0x12, 0x34, 0x00, 0x45};
  const uint8_t expected_second[4] = {0x56, 0x78, 0x00, 0x60};
  EXPECT_EQ(std::vector<uint8_t>(page.begin(), page.begin() + 4), std::vector<uint8_t>(expected_first, expected_first + 4));
  EXPECT_EQ(std::vector<uint8_t>(page.begin() + 4 * 32, page.begin() + 4 * 32 + 4),
            std::vector<uint8_t>(expected_second, expected_second + 4));
  // Cell (0, 1), scan index 1: an even column's padding.
  EXPECT_EQ(LoadEntry(page.data() + 4).code, 0x0100);
  // Cell (3, 0), scan index 3 x 32: an odd column's.
  EXPECT_EQ(LoadEntry(page.data() + 4 * 96).code, 0x0200);
  EXPECT_EQ(LoadEntry(page.data() + 4 * 96).attribute, 0x0002);
}

// The object entry: the attribute worked bit by bit, the block codes of a
// 3 x 2 entry at 0x0E (its row of 16 wraps after 0x0F back to 0x00), the
// flips' mirroring, the end marker and the four words.
TEST(ObjectEntry, AttributeFieldsBothWays) {
  struct Case {
    uint32_t palette;
    bool flip_x, flip_y;
    uint32_t across, down;
    uint16_t attribute;
  };
  const Case cases[] = {
      {0, false, false, 1, 1, 0x0000},   {31, false, false, 1, 1, 0x001F}, {5, true, false, 2, 2, 0x1125},
      {3, false, true, 3, 2, 0x1243},    {1, true, true, 16, 15, 0xEF61},  {2, false, false, 15, 16, 0xFE02},
      {33, false, false, 1, 1, 0x0001},  // palette bits beyond 0-4 dropped
  };
  for (const Case& c : cases) {
    const uint16_t attribute = MakeObjectAttribute(c.palette, c.flip_x, c.flip_y, c.across, c.down);
    EXPECT_EQ(attribute, c.attribute) << std::hex << c.attribute;
    EXPECT_EQ(ObjectPaletteOf(attribute), c.palette & 0x1F);
    EXPECT_EQ(ObjectFlipsX(attribute), c.flip_x);
    EXPECT_EQ(ObjectFlipsY(attribute), c.flip_y);
    EXPECT_EQ(ObjectAcrossOf(attribute), c.across);
    EXPECT_EQ(ObjectDownOf(attribute), c.down);
    EXPECT_FALSE(EndsObjectList(attribute)) << std::hex << c.attribute;
  }
  // 16 x 16 blocks would be 0xFF in the high byte: the list's end.
  EXPECT_TRUE(EndsObjectList(0xFF00));
  EXPECT_TRUE(EndsObjectList(0xFF7F));
  EXPECT_FALSE(EndsObjectList(0xFE00));
  EXPECT_FALSE(EndsObjectList(0xEF00));
  EXPECT_EQ(MostObjectRows(16), 15u);
  EXPECT_EQ(MostObjectRows(15), 16u);
  EXPECT_EQ(MostObjectRows(1), 16u);
}

TEST(ObjectEntry, BlockCodesWrapInTheirRowOf16) {
  // A 3 x 2 entry at 0x0E: 0x0E 0x0F 0x00, then 0x1E 0x1F 0x10.
  const uint32_t expected[2][3] = {{0x0E, 0x0F, 0x00}, {0x1E, 0x1F, 0x10}};
  for (uint32_t cy = 0; cy < 2; ++cy) {
    for (uint32_t cx = 0; cx < 3; ++cx) EXPECT_EQ(ObjectBlockCode(0x0E, cx, cy), expected[cy][cx]) << cx << "," << cy;
  }
  // Away from the wrap, a row of codes; the entry's code anywhere in its row.
  EXPECT_EQ(ObjectBlockCode(0x1230, 2, 1), 0x1242u);
  EXPECT_EQ(ObjectBlockCode(0x1235, 15, 0), 0x1234u);
  EXPECT_EQ(ObjectBlockCode(0x3FFF, 1, 0), 0x3FF0u);
  // A flip mirrors the whole entry: of 3 columns, column 0 lands at 2.
  EXPECT_EQ(ObjectBlockPlace(0, 3, true), 2u);
  EXPECT_EQ(ObjectBlockPlace(2, 3, true), 0u);
  EXPECT_EQ(ObjectBlockPlace(1, 3, false), 1u);
  // A frame mirrored at run time: X becomes -X - 16 nx.
  EXPECT_EQ(MirroredObjectPlace(-8, 2), -24);
  EXPECT_EQ(MirroredObjectPlace(0, 1), -16);
  EXPECT_EQ(MirroredObjectPlace(-16, 1), 0);
}

TEST(ObjectEntry, FourBigEndianWords) {
  ObjectEntry entry;
  entry.x = -8, entry.y = 300, entry.code = 0x21FE, entry.attribute = 0x1125;
  uint8_t bytes[kObjectEntryBytes];
  StoreObjectEntry(bytes, entry);
  const uint8_t expected[kObjectEntryBytes] = {0xFF, 0xF8, 0x01, 0x2C, 0x21, 0xFE, 0x11, 0x25};
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), std::vector<uint8_t>(expected, expected + 8));
  const ObjectEntry back = LoadObjectEntry(expected);
  EXPECT_EQ(back.x, -8);
  EXPECT_EQ(back.y, 300);
  EXPECT_EQ(back.code, 0x21FE);
  EXPECT_EQ(back.attribute, 0x1125);
}

}  // namespace

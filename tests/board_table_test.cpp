// The ffight table against what MAME itself lists for the driver, and its code
// ranges against the Offsets the example program checks (layer_data.s).
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "board/ffight_board.h"
#include "tests/test_support.h"

namespace {

TEST(FfightTable, ListsEveryFileMameListsAtItsSize) {
  const std::string mame = FindProgram("mame");
  if (mame.empty()) {
    if (std::getenv("CI")) FAIL() << "CI lacks mame (bash tools/install-deps.sh test)";
    GTEST_SKIP() << "missing: mame";
  }
  TempFolder home;
  RunResult listed = RunProgram(mame, {"-noreadconfig", "-listroms", "ffight"}, home.path);
  ASSERT_EQ(listed.exit_status, 0) << listed.output;
  std::istringstream lines(listed.output);
  std::string line;
  std::vector<std::string> expected;
  bool in_list = false;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string name, size;
    words >> name >> size;
    if (in_list && !name.empty()) expected.push_back(name + " " + size);
    if (name == "Name") in_list = true;
  }
  const BoardDescription* board = FindBoard("ffight");
  ASSERT_NE(board, nullptr);
  std::vector<std::string> table;
  for (size_t i = 0; i < board->file_count; ++i) {
    table.push_back(std::string(board->files[i].name) + " " + std::to_string(board->files[i].size));
  }
  std::sort(expected.begin(), expected.end());
  std::sort(table.begin(), table.end());
  EXPECT_EQ(table, expected);
}

TEST(FfightTable, RangesAreTheMappersOffsets) {
  const BoardDescription* board = FindBoard("ffight");
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(FindBoard("sf2"), nullptr);
  struct Expected {
    BoardLayer layer;
    const char* name;
    uint32_t first_offset, end_offset;
  };
  // Written from the mapper's description: codes 0x0000-0x21FF of objects,
  // 0x4400-0x4BFF of scroll1, 0x3000-0x3FFF of scroll2, 0x0980-0x0BFF of scroll3.
  const Expected expected[] = {{BoardLayer::kObjects, "objects", 0x00000, 0x44000},
                               {BoardLayer::kScroll1, "scroll1", 0x44000, 0x4C000},
                               {BoardLayer::kScroll2, "scroll2", 0x60000, 0x80000},
                               {BoardLayer::kScroll3, "scroll3", 0x4C000, 0x60000}};
  for (const Expected& e : expected) {
    const LayerCodeRange& range = RangeOfLayer(*board, e.layer);
    EXPECT_STREQ(range.name, e.name);
    EXPECT_EQ(FirstOffsetOfRange(range), e.first_offset) << e.name;
    EXPECT_EQ(EndOffsetOfRange(range), e.end_offset) << e.name;
  }
  // Each role's images are there, in the order the tools name them.
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_NE(FindRomFile(*board, RomRole::kGraphics, i), nullptr);
    EXPECT_NE(FindRomFile(*board, RomRole::kProgram, i), nullptr);
  }
  EXPECT_STREQ(FindRomFile(*board, RomRole::kGraphics, 0)->name, "ff-1m.3a");
  EXPECT_STREQ(FindRomFile(*board, RomRole::kSamples, 1)->name, "ff_19.12c");
  EXPECT_EQ(FindRomFile(*board, RomRole::kSamples, 2), nullptr);
}

}  // namespace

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
  REQUIRE_PROGRAMS("mame");
  const std::string mame = FindProgram("mame");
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

struct RangeCase {
  const char* program;
  std::vector<std::string> arguments;
  const char* warning;  // its whole standard error
};

// SceneCut (the scroll layer of its tile size), SpriteCut (objects) and
// Kelvane (every layer of its tile size) warn on standard error when the
// codes they write lie outside the layer's range on the ffight board; their
// outputs are those of the run with --board none, which doesn't warn.
TEST(FfightTable, ProgramsWarnOfCodesOutsideTheirLayer) {
  const RangeCase cases[] = {
      {SCENECUT_PATH, {"16", "0", "scene.png", "r1", "r2", "r3", "r4", "p.pal", "p.map"},
       "Codes 0x0000-0x002D lie outside scroll2's 0x3000-0x3FFF on the ffight board, where it shows nothing; "
       "Offsets 0x60000-0x7FFFF (393216 on) lie inside (--board none: no warning).\n"},
      {SCENECUT_PATH, {"16", "0x60000", "scene.png", "r1", "r2", "r3", "r4", "p.pal", "p.map"}, ""},
      // Codes that begin below scroll2's first: the scene's 46 tiles.
      {SCENECUT_PATH, {"16", "0x5FC00", "scene.png", "r1", "r2", "r3", "r4", "p.pal", "p.map"},
       "Codes 0x2FE0-0x300D lie outside scroll2's 0x3000-0x3FFF on the ffight board, where it shows nothing; "
       "Offsets 0x60000-0x7FFFF (393216 on) lie inside (--board none: no warning).\n"},
      {SPRITECUT_PATH, {"--frame", "16x16", "0x44000", "sprite.png", "r1", "r2", "r3", "r4", "s.pal", "s.frames"},
       "Codes 0x2200-0x221A lie outside objects' 0x0000-0x21FF on the ffight board, where it shows nothing; "
       "Offsets 0x00000-0x43FFF (0 on) lie inside (--board none: no warning).\n"},
      {SPRITECUT_PATH, {"--frame", "16x16", "0", "sprite.png", "r1", "r2", "r3", "r4", "s.pal", "s.frames"}, ""},
      {KELVANE_PATH, {"16", "0", "ship.pcx", "r1", "r2", "r3", "r4"}, ""},
      {KELVANE_PATH, {"16", "393216", "ship.pcx", "r1", "r2", "r3", "r4"}, ""},
      {KELVANE_PATH, {"16", "294912", "ship.pcx", "r1", "r2", "r3", "r4"},
       "Codes 0x2400-0x2403 lie outside objects' 0x0000-0x21FF and scroll2's 0x3000-0x3FFF on the ffight board, "
       "where it shows nothing; Offsets 0x00000-0x43FFF (0 on) or 0x60000-0x7FFFF (393216 on) lie inside (--board "
       "none: no warning).\n"},
      {KELVANE_PATH, {"8", "0", "tiles.pcx", "r1", "r2", "r3", "r4"},
       "Codes 0x0000-0x000F lie outside scroll1's 0x4400-0x4BFF on the ffight board, where it shows nothing; "
       "Offsets 0x44000-0x4BFFF (278528 on) lie inside (--board none: no warning).\n"},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.arguments[1]);
    TempFolder warned, plain;
    for (const char* name : {"scene.png", "sprite.png", "ship.pcx", "tiles.pcx"}) {
      WriteBytes(warned / name, ReadBytes(EXAMPLES_DIR "/" + std::string(name)));
      WriteBytes(plain / name, ReadBytes(EXAMPLES_DIR "/" + std::string(name)));
    }
    std::vector<std::string> quiet = c.arguments;
    quiet.insert(quiet.begin(), {"--board", "none"});
    FullRun run = RunProgramWithErrors(c.program, c.arguments, warned.path);
    FullRun silent = RunProgramWithErrors(c.program, quiet, plain.path);
    EXPECT_EQ(run.result.exit_status, 0) << run.result.output;
    EXPECT_EQ(run.errors, c.warning);
    EXPECT_EQ(silent.errors, "");
    EXPECT_EQ(run.result.output, silent.result.output);
    for (const std::string& name : FolderEntries(plain.path)) {
      EXPECT_TRUE(SameBytes(ReadBytes(warned / name), ReadBytes(plain / name))) << name;
    }
  }
  RunResult refused = RunProgram(SCENECUT_PATH, {"--board", "sf2", "16", "0", "scene.png", "r1", "r2", "r3", "r4",
                                                 "p.pal", "p.map"});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(refused.output, "--board must be ffight or none, not \"sf2\".\n");
}

}  // namespace

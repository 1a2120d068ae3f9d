// Osmarek run as a user runs it, on map files made by a small builder.
#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

#include "tests/test_support.h"

namespace {

const std::string kBanner = "Zorvant to CPS-1 map converter.\n";
// 288 characters, the whole name field, with no zero byte.
const std::string kLongTileName = std::string(150, 'a') + "/" + std::string(137, 'b');

RunResult Osmarek(const TempFolder& folder, const std::vector<std::string>& arguments) {
  return RunProgram(OSMAREK_PATH, arguments, folder.path);
}

// The conversions (each tile size and Offset, truncation toward zero, codes
// wrapping at 65536, cells in file order, an empty map, a tile file name that
// fills the header, an argument past the last ignored) are case folders in
// tests/cases/Osmarek/.

TEST(Osmarek, PrintsTheUsageWithFewerThanThreeArguments) {
  TempFolder folder;
  for (std::vector<std::string> arguments : {std::vector<std::string>{}, {"0", "level.map"}}) {
    RunResult run = Osmarek(folder, arguments);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, kBanner + "Command syntax is: Osmarek Offset Infile Outfile\n");
  }
  EXPECT_TRUE(FolderEntries(folder.path).empty());
}

TEST(Osmarek, FindsTheTileFileBesideTheMapFile) {
  TempFolder folder;
  mkdir((folder / "maps").c_str(), 0755);
  WriteBytes(folder / "maps/level.map", MapFile(1, 1, "t.til", {1}));
  WriteBytes(folder / "maps/t.til", TileFile(0, 16, 16));
  RunResult run = Osmarek(folder, {"64", "maps/level.map", "level.bin"});
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_TRUE(SameBytes(ReadBytes(folder / "level.bin"), HexBytes("00 03")));
  // One in the current folder comes first.
  WriteBytes(folder / "t.til", TileFile(0, 8, 8));
  run = Osmarek(folder, {"64", "maps/level.map", "level.bin"});
  EXPECT_TRUE(SameBytes(ReadBytes(folder / "level.bin"), HexBytes("00 05")));
}

TEST(Osmarek, ConvertsAMapOfMoreThanSixteenThousandCells) {
  TempFolder folder;
  std::vector<uint16_t> tiles;
  Bytes expected;
  for (int i = 0; i < 1024 * 1024; ++i) {
    uint16_t tile = static_cast<uint16_t>(i * 7);
    tiles.push_back(tile);
    uint16_t code = static_cast<uint16_t>(tile + 10);
    expected.push_back(static_cast<uint8_t>(code >> 8));
    expected.push_back(static_cast<uint8_t>(code));
  }
  WriteBytes(folder / "big.map", MapFile(1024, 1024, "t.til", tiles));
  WriteBytes(folder / "t.til", TileFile(0, 16, 16));
  RunResult run = Osmarek(folder, {"320", "big.map", "big.bin"});
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_TRUE(SameBytes(ReadBytes(folder / "big.bin"), expected));
}

// Pages of 16384 bytes, each entry empty, with the given entries put at the
// given byte offsets (worked out by hand from the layer's scan order).
Bytes PagesWith(size_t pages, const char* empty_hex, const std::vector<std::pair<size_t, const char*>>& placed) {
  Bytes bytes = HexBytes(empty_hex) * (pages * 4096);
  for (const auto& [at, hex] : placed) {
    Bytes entry = HexBytes(hex);
    std::copy(entry.begin(), entry.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return bytes;
}

// A Zorvant map says nothing but tile numbers: every entry gets --palette,
// no flip and group 0.
TEST(Osmarek, WritesTheEntriesAndPagesOfAZorvantMapWithOnePalette) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    Bytes map;
    Bytes tile_file;
    Bytes expected;
  } cases[] = {
      {"entries, 16 x 16, palette 7", {"--format", "entries", "--palette", "7", "64", "level.map", "out.bin"},
       MapFile(2, 2, "t.til", {0, 1, 2, 0x1234}), TileFile(0, 16, 16),
       HexBytes("0002 0007  0003 0007  0004 0007  1236 0007")},
      {"entries of tiles that no layer shows, palette 0", {"--format", "entries", "144", "level.map", "out.bin"},
       MapFile(2, 1, "t.til", {1, 0xFFFF}), TileFile(0, 24, 24), HexBytes("0003 0000  0001 0000")},
      {"entries of an empty map", {"--format", "entries", "0", "level.map", "out.bin"}, MapFile(0, 3, "t.til", {}),
       TileFile(0, 8, 8), {}},
      // scroll1: index row % 32 + column * 32 (+ 2048 for rows 32 to 63).
      {"pages, 8 x 8, two across", {"--format", "pages", "--palette", "1", "32", "level.map", "out.bin"},
       MapFile(65, 2, "t.til", [] {
         std::vector<uint16_t> tiles(130, 0);
         tiles[0] = 1, tiles[1] = 2, tiles[64] = 3, tiles[65] = 4, tiles[129] = 5;
         return tiles;
       }()),
       TileFile(0, 8, 8),
       PagesWith(2, "0002 0001",
                 {{0, "0003 0001"}, {128, "0004 0001"}, {16384, "0005 0001"}, {4, "0006 0001"}, {16388, "0007 0001"}})},
      // scroll2: index row % 16 + column * 16 (+ 1024 for each strip of 16 rows).
      {"pages, 16 x 16", {"--format", "pages", "--palette", "31", "64", "level.map", "out.bin"},
       MapFile(2, 17, "t.til", [] {
         std::vector<uint16_t> tiles(34, 0);
         tiles[1] = 1, tiles[2] = 2, tiles[3] = 3, tiles[33] = 4;
         return tiles;
       }()),
       TileFile(0, 16, 16),
       PagesWith(1, "0002 001F", {{64, "0003 001F"}, {4, "0004 001F"}, {68, "0005 001F"}, {4096 + 64, "0006 001F"}})},
      // scroll3: index row % 8 + column * 8 (+ 512 for each strip of 8 rows).
      {"pages, 32 x 32, two down", {"--format", "pages", "128", "level.map", "out.bin"},
       MapFile(1, 65, "t.til", [] {
         std::vector<uint16_t> tiles(65, 0);
         tiles[1] = 1, tiles[8] = 2, tiles[64] = 3;
         return tiles;
       }()),
       TileFile(0, 32, 32), PagesWith(2, "0001 0000", {{4, "0002 0000"}, {2048, "0003 0000"}, {16384, "0004 0000"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    WriteBytes(folder / "level.map", c.map);
    WriteBytes(folder / "t.til", c.tile_file);
    RunResult run = Osmarek(folder, c.arguments);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(run.output, kBanner);
    EXPECT_TRUE(SameBytes(ReadBytes(folder / "out.bin"), c.expected));
  }
}

TEST(Osmarek, RefusesPagesOfTilesThatNoLayerShows) {
  for (const auto& [width, height] : {std::pair{24, 24}, {16, 8}, {64, 64}}) {
    TempFolder folder;
    WriteBytes(folder / "level.map", MapFile(1, 1, "t.til", {1}));
    WriteBytes(folder / "t.til", TileFile(0, static_cast<uint16_t>(width), static_cast<uint16_t>(height)));
    RunResult run = Osmarek(folder, {"--format", "pages", "0", "level.map", "out.bin"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, kBanner + "Tile file t.til gives tiles of " + std::to_string(width) + " x " +
                              std::to_string(height) +
                              " pixels; pages are made only for the 8 x 8, 16 x 16 and 32 x 32 tiles of scroll1, "
                              "scroll2 and scroll3.\n");
    EXPECT_FALSE(FileExists(folder / "out.bin"));
  }
}

// The refusals of a bad map file, tile file, Offset or tile map file are case
// folders in tests/cases/Osmarek/.

}  // namespace

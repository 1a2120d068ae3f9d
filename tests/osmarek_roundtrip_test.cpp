// The round trip of a map drawn in Tiled: its tileset pictures converted into
// the ROM images (by Kelvane; for 8 x 8 tiles into both halves of each code,
// by Kelvane --both-halves or by SceneCut), the map by Osmarek into pages, and
// the pages drawn by TileView as the board shows them, against the picture
// that Tiled's own tmxrasterizer renders of the map (every flip, palettes
// from properties).
#include <gtest/gtest.h>

#include "tests/test_support.h"
#include "tests/tileview_support.h"

namespace {

const std::string kRoundTrip = std::string(FIXTURE_DIR) + "/tiled/roundtrip/";

RunResult RunToSuccess(const std::string& program, const std::vector<std::string>& arguments, const TempFolder& folder) {
  RunResult run = RunProgram(program, arguments, folder.path);
  EXPECT_EQ(run.exit_status, 0) << program << ": " << run.output;
  return run;
}

// The picture that Tiled renders, against the top left of TileView's.
void ExpectSameAsTiled(const std::string& tiled_path, const std::string& board_path) {
  const DecodedPng tiled = DecodePng(tiled_path);
  const DecodedPng board = DecodePng(board_path);
  ASSERT_EQ(tiled.colour_type, PNG_COLOR_TYPE_RGBA);
  ASSERT_EQ(board.colour_type, PNG_COLOR_TYPE_RGBA);
  ASSERT_GT(tiled.width, 0u);
  ASSERT_GE(board.width, tiled.width);
  ASSERT_GE(board.height, tiled.height);
  size_t differing = 0;
  for (uint32_t y = 0; y < tiled.height; ++y) {
    for (uint32_t x = 0; x < tiled.width; ++x) {
      const uint8_t* want = &tiled.indices[4 * (y * tiled.width + x)];
      const uint8_t* got = &board.indices[4 * (y * board.width + x)];
      if (!std::equal(want, want + 4, got) && differing++ == 0) {
        ADD_FAILURE() << "first difference at pixel " << x << "," << y;
      }
    }
  }
  EXPECT_EQ(differing, 0u);
}

TEST(OsmarekRoundTrip, Scroll2OfKelvanesTilesShowsTheMapAsTiledDoes) {
  TempFolder folder;
  for (const char* name : {"roundtrip.tmx", "rt_b.tsx", "rt_a.png", "rt_b.png"}) {
    WriteBytes(folder / name, ReadBytes(kRoundTrip + name));
  }
  // Both tileset pictures into the images, one after the other: 4 tiles of
  // 16 x 16 each, so the second starts at Offset 128, as their GIDs follow.
  RunToSuccess(KELVANE_PATH, {"16", "0", "rt_a.png", "gfx1", "gfx2", "gfx3", "gfx4", "a.pal"}, folder);
  RunToSuccess(KELVANE_PATH, {"16", "128", "rt_b.png", "gfx1", "gfx2", "gfx3", "gfx4", "b.pal"}, folder);
  // The map's palettes: 2 for rt_a (its tileset's property) and 7 for its
  // tile 3 (the tile's own), both rt_a's colours; 5 for rt_b (the layer's).
  const Bytes a = ReadBytes(folder / "a.pal"), b = ReadBytes(folder / "b.pal");
  Bytes palettes = Bytes(32, 0) * 8;
  std::copy(a.begin(), a.end(), palettes.begin() + 2 * 32);
  std::copy(b.begin(), b.end(), palettes.begin() + 5 * 32);
  std::copy(a.begin(), a.end(), palettes.begin() + 7 * 32);
  WriteBytes(folder / "level.pal", palettes);
  RunToSuccess(OSMAREK_PATH, {"--format", "pages", "0", "roundtrip.tmx", "level.pages"}, folder);
  RunToSuccess(TILEVIEW_PATH, {"pages", "16", "1", "level.pages", "gfx1", "gfx2", "gfx3", "gfx4", "level.pal", "level.png"},
      folder);

  ExpectSameAsTiled(kRoundTrip + "roundtrip_tiled.png", folder / "level.png");
}

// scroll1 of the 8 x 8 tiles in the images, palette 3 from the tileset's
// property, against what Tiled shows.
void ExpectScroll1AsTiled(const TempFolder& folder) {
  // Cells of the page past the map need a palette that the file holds.
  RunToSuccess(OSMAREK_PATH, {"--format", "pages", "--palette", "3", "0", "roundtrip8.tmx", "level.pages"}, folder);
  RunToSuccess(TILEVIEW_PATH,
               {"--palette-base", "3", "pages", "8", "1", "level.pages", "gfx1", "gfx2", "gfx3", "gfx4", "level.pal",
                "level.png"},
               folder);
  ExpectSameAsTiled(kRoundTrip + "roundtrip8_tiled.png", folder / "level.png");
}

TEST(OsmarekRoundTrip, Scroll1OfKelvanesTilesInBothHalvesShowsTheMapAsTiledDoes) {
  TempFolder folder;
  for (const char* name : {"roundtrip8.tmx", "rt8.png"}) WriteBytes(folder / name, ReadBytes(kRoundTrip + name));
  RunToSuccess(KELVANE_PATH, {"--both-halves", "8", "0", "rt8.png", "gfx1", "gfx2", "gfx3", "gfx4", "level.pal"},
               folder);
  ExpectScroll1AsTiled(folder);
}

TEST(OsmarekRoundTrip, Scroll1OfSceneCutsTilesShowsTheMapAsTiledDoes) {
  TempFolder folder;
  for (const char* name : {"roundtrip8.tmx", "rt8_pairs.png"}) WriteBytes(folder / name, ReadBytes(kRoundTrip + name));
  // The tileset's tiles, each standing twice side by side, cut without
  // flips: an even and an odd column of the same tile make one code, which
  // holds it in both halves, so that the map's tile shows in any column.
  RunToSuccess(SCENECUT_PATH,
               {"--format", "entries", "--no-flip", "--palette-base", "3", "8", "0", "rt8_pairs.png", "gfx1", "gfx2",
                "gfx3", "gfx4", "level.pal", "cut.map"},
               folder);
  // Tile n of the tileset is code n, in palette 3, the tileset's property.
  ASSERT_TRUE(SameBytes(ReadBytes(folder / "cut.map"), HexBytes("0000 0003 0000 0003 0001 0003 0001 0003 "
                                                                "0002 0003 0002 0003 0003 0003 0003 0003")));
  ExpectScroll1AsTiled(folder);
}

}  // namespace

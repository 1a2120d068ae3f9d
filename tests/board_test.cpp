// ROM sets for MAME's ffight driver (the CPS-1 board with the S224B mapper),
// made by the tools and the start-up program in examples/, run in MAME
// headless: the screen MAME shows is compared pixel for pixel with the
// pictures the sets were made from, coloured as the board colours them.
//
// Each set is made by the test from pictures it draws: tiles converted by
// Kelvane at the layers' code ranges, pages put together entry by entry,
// palettes written word by word. The expected screen is worked out from the
// pictures and the cells alone (tests/board_screen.h); the sprite sheets'
// sets are in board_sprite_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <png.h>
#include <sys/stat.h>

#include "tests/board_screen.h"
#include "tests/mame_support.h"
#include "tests/oklab_error.h"
#include "board/scroll_layout.h"
#include "tests/test_support.h"
#include "tests/whole_picture.h"
#include "common/xorshift_random.h"

namespace {

// A layer's tiles from code `first` on; for 8 x 8 tiles both halves of each
// code, drawn apart.
std::vector<TileRow> LayerTiles(int layer, uint32_t first, int32_t count, uint32_t seed, uint32_t transparent_one_in) {
  std::vector<TileRow> tiles = {MakeTileRow(layer, first, count, seed, false, transparent_one_in)};
  if (kLayers[layer].tile_size == 8) tiles.push_back(MakeTileRow(layer, first, count, seed + 1, true, transparent_one_in));
  return tiles;
}

// One layer over the background: its tiles in every flip and three
// palettes, with code 0 (outside the range: nothing) and a code in the range
// where no tile was drawn (pen 0) among them.
LayerScene LayerAlone(int layer, int32_t count, uint32_t seed) {
  LayerScene scene;
  uint32_t first = kLayers[layer].first_code + 0x10;
  scene.tiles = LayerTiles(layer, first, count, seed, 9);
  std::vector<uint32_t> codes = CodeRange(first, static_cast<uint32_t>(count));
  codes.push_back(0);
  codes.push_back(first + static_cast<uint32_t>(count));
  scene.palettes = MakePalettes(3, seed);
  scene.cells = FillCells(layer, codes, 3);
  return scene;
}

// The layer alone over the background, for the table of cases below.
template <int kLayer, int32_t kTiles>
BoardScene OneLayer() {
  BoardScene scene = EmptyScene();
  scene.layers[kLayer] = LayerAlone(kLayer, kTiles, static_cast<uint32_t>(kLayer + 1));
  return scene;
}

// All three layers, each with transparent pixels and empty cells, so that
// every layer shows through the ones above it somewhere and the background
// through all three.
BoardScene ThreeLayersStacked() {
  BoardScene scene = EmptyScene();
  scene.background = 0xA5C3;
  for (int layer = 0; layer < 3; ++layer) {
    LayerScene& stacked = scene.layers[layer];
    uint32_t first = kLayers[layer].first_code + 0x21;
    uint32_t seed = 10u + static_cast<uint32_t>(layer);
    stacked.tiles = LayerTiles(layer, first, 6, seed * 2, 3);
    std::vector<uint32_t> codes = CodeRange(first, 6);
    codes.insert(codes.begin() + 2, 0);
    stacked.palettes = MakePalettes(2, seed);
    stacked.cells = FillCells(layer, codes, 2);
  }
  return scene;
}

// The first and last codes of each layer's range show their tiles; the
// codes just outside show nothing, though the images hold tiles there too
// (those of other layers' ranges, or drawn for the purpose). Each layer
// fills a band of the screen of its own.
BoardScene RangeEdges() {
  BoardScene scene = EmptyScene();
  scene.background = 0xF000;
  // scroll1's last eight codes fill the bytes of scroll3's code 0x97F, and
  // scroll2's first four the bytes of scroll3's 0xC00.
  scene.layers[0].tiles = {MakeTileRow(0, 0x4400, 2, 20), MakeTileRow(0, 0x4400, 2, 21, true),
                           MakeTileRow(0, 0x4BF8, 8, 22), MakeTileRow(0, 0x4BF8, 8, 23, true),
                           MakeTileRow(0, 0x43FF, 1, 24), MakeTileRow(0, 0x43FF, 1, 25, true)};
  scene.layers[1].tiles = {MakeTileRow(1, 0x3000, 4, 26), MakeTileRow(1, 0x3FFE, 2, 27)};
  scene.layers[2].tiles = {MakeTileRow(2, 0x0980, 2, 28), MakeTileRow(2, 0x0BFE, 2, 29)};
  const std::vector<uint32_t> edges[3] = {{0x43FF, 0x4400, 0x4401, 0x4BFE, 0x4BFF, 0x4C00},
                                          {0x2FFF, 0x3000, 0x3001, 0x3FFE, 0x3FFF},
                                          {0x097F, 0x0980, 0x0981, 0x0BFE, 0x0BFF, 0x0C00}};
  for (int layer = 0; layer < 3; ++layer) {
    LayerScene& band = scene.layers[layer];
    band.palettes = MakePalettes(1, 30u + static_cast<uint32_t>(layer));
    band.cells = FillCells(layer, edges[layer], 1);
    // Only the layer's own third of the screen, from the top: scroll1,
    // scroll2, scroll3.
    int32_t size = kLayers[layer].tile_size;
    for (int32_t row = 0; row < ScreenRows(layer); ++row) {
      for (int32_t column = 0; column < ScreenColumns(layer); ++column) {
        int32_t band_of_cell = row * size * 3 / kScreenHeight;
        if (band_of_cell != layer) band.cells[static_cast<size_t>(row * ScreenColumns(layer) + column)] = {};
      }
    }
  }
  return scene;
}

struct SceneCase {
  const char* name;
  BoardScene (*make)();
};
void PrintTo(const SceneCase& scene_case, std::ostream* out) { *out << scene_case.name; }

class BoardShows : public ::testing::TestWithParam<SceneCase> {};

TEST_P(BoardShows, ThePicturesTheSetWasMadeFrom) {
  REQUIRE_BOARD_PROGRAMS();
  BoardScene scene = GetParam().make();
  TempFolder folder;
  MakeSet(scene, folder);
  if (HasFatalFailure()) return;
  Screen screen;
  RunBoard(folder.path, screen);
  if (HasFatalFailure()) return;
  ExpectScreenShows(screen, scene);
}

INSTANTIATE_TEST_SUITE_P(Sets, BoardShows,
                         ::testing::Values(SceneCase{"Scroll1BothHalves", OneLayer<0, 11>},
                                           SceneCase{"Scroll2", OneLayer<1, 9>}, SceneCase{"Scroll3", OneLayer<2, 5>},
                                           SceneCase{"ThreeLayersStacked", ThreeLayersStacked},
                                           SceneCase{"RangeEdges", RangeEdges}),
                         [](const ::testing::TestParamInfo<SceneCase>& scene_case) { return scene_case.param.name; });

// The tiles of a picture, cut row of tiles by row of tiles as Kelvane cuts
// it, side by side; and its first 16 colours as palette words.
TileRow TilesOfPicture(const WholePicture& picture, int32_t size, uint32_t first_code, bool even_columns) {
  TileRow tiles;
  tiles.first_code = first_code;
  tiles.even_columns = even_columns;
  int32_t across = picture.width / size;
  tiles.count = across * (picture.height / size);
  tiles.pens.resize(static_cast<size_t>(tiles.count * size * size));
  for (int32_t y = 0; y < picture.height; ++y) {
    for (int32_t x = 0; x < picture.width; ++x) {
      int32_t tile = y / size * across + x / size;
      tiles.pens[static_cast<size_t>(y % size * size * tiles.count + tile * size + x % size)] =
          picture.PixelBuffer[static_cast<size_t>(y * picture.width + x)] & 15;
    }
  }
  return tiles;
}
std::vector<uint16_t> PaletteOfPicture(const WholePicture& picture) {
  std::vector<uint16_t> words;
  for (int i = 0; i < 16; ++i) {
    const uint8_t* colour = picture.source_palette + 3 * i;  // 6-bit components
    words.push_back(static_cast<uint16_t>(0xF000 | (colour[0] >> 2) << 8 | (colour[1] >> 2) << 4 | colour[2] >> 2));
  }
  return words;
}

// The frame's cells as examples/make_frame.sh draws the map: tile 1 the
// corner, 2 the top edge, 3 the left edge, each flipped for the other sides,
// two gems (tile 4) inside the top corners, every other cell tile 0 (all
// transparent); Osmarek counts the codes from 0x980.
std::vector<ScrollEntry> FrameCells() {
  std::vector<ScrollEntry> cells(12 * 7);
  auto put = [&](uint32_t column, uint32_t row, uint16_t tile, bool flip_x, bool flip_y) {
    cells[row * 12 + column] = {static_cast<uint16_t>(0x980 + tile), MakeAttribute(0, flip_x, flip_y, 0)};
  };
  for (uint32_t row = 0; row < 7; ++row) {
    for (uint32_t column = 0; column < 12; ++column) put(column, row, 0, false, false);
  }
  for (uint32_t column = 1; column < 11; ++column) {
    put(column, 0, 2, false, false);
    put(column, 6, 2, false, true);
  }
  for (uint32_t row = 1; row < 6; ++row) {
    put(0, row, 3, false, false);
    put(11, row, 3, true, false);
  }
  put(0, 0, 1, false, false);
  put(11, 0, 1, true, false);
  put(0, 6, 1, false, true);
  put(11, 6, 1, true, true);
  put(1, 1, 4, false, false);
  put(10, 1, 4, false, false);
  return cells;
}

// The example's sprites (examples/sprites.s, make_sprite.py) added to the
// scene: the hero walking right from x 24, a pixel a vertical blank, and the
// coin spinning at (304, 120), each frame 32 x 48 of sprite.png with its
// origin at the middle of its bottom edge. Which frame each shows after a
// second is found on the screen, and must be one of their runs.
void AddExampleSprites(const Screen& screen, Screen& sheet, BoardScene& scene) {
  std::string problem;
  ASSERT_TRUE(ReadPngPixels(EXAMPLES_DIR "/sprite.png", PNG_FORMAT_RGBA, sheet, problem)) << problem;
  auto sprite_frame = [&](int f, int32_t x, int32_t y) {
    return PlacedFrame{&sheet, f % 8 * 32, f / 8 * 48, 32, 48, 16, 48, x, y, f};
  };
  auto matches = [&](const PlacedFrame& placed) {
    BoardScene alone = scene;
    alone.sprites = {placed};
    for (int32_t y = std::max(placed.y - 48, 0); y < placed.y; ++y) {
      for (int32_t x = std::max(placed.x - 16, 0); x < std::min(placed.x + 16, kScreenWidth); ++x) {
        const uint8_t* shown = &screen.rgb[static_cast<size_t>(y * kScreenWidth + x) * 3];
        if (!(Rgb{shown[0], shown[1], shown[2]} == ExpectedAt(alone, x, y).colour)) return false;
      }
    }
    return true;
  };
  int coin = -1, hero = -1, hero_x = -1;
  for (int f = 12; f < 16 && coin < 0; ++f) coin = matches(sprite_frame(f, 304, 120)) ? f : -1;
  for (int f = 0; f < 12 && hero < 0; ++f) {
    for (int32_t x = 24; x <= 360 && hero < 0; ++x) {
      if (matches(sprite_frame(f, x, 167))) hero = f, hero_x = x;
    }
  }
  ASSERT_GE(coin, 12) << "no frame of the coin at (304, 120)";
  ASSERT_GE(hero, 0) << "no frame of the hero on the bricks";
  EXPECT_LT(hero, 6) << "after a second the hero walks right";
  EXPECT_GE(hero_x, 24 + 50) << "the hero walks a pixel a vertical blank";
  EXPECT_LE(hero_x, 24 + 70);
  scene.sprites = {sprite_frame(hero, hero_x, 167), sprite_frame(coin, 304, 120)};
}

// The example set on the board: the background, Scroll2 showing picture,
// the frame on Scroll3 and the example's sprites.
void ExpectExampleScreen(const std::string& rompath, const Screen& picture) {
  BoardScene scene = EmptyScene();
  scene.background = 0xF123;
  scene.layers[1].picture = picture;
  std::string problem;
  WholePicture frame_tiles;
  ASSERT_TRUE(ReadWholePicture(EXAMPLES_DIR "/frame_tiles.png", frame_tiles, problem)) << problem;
  LayerScene& frame = scene.layers[2];
  frame.tiles.push_back(TilesOfPicture(frame_tiles, 32, 0x980, false));
  frame.palettes = PaletteOfPicture(frame_tiles);
  frame.cells = FrameCells();
  Screen screen;
  RunBoard(rompath, screen);
  if (testing::Test::HasFatalFailure()) return;
  Screen sheet;
  AddExampleSprites(screen, sheet, scene);
  if (testing::Test::HasFatalFailure()) return;
  ExpectScreenShows(screen, scene);
}

// The example build's set: the scene on scroll2, its sky transparent over the
// background colour, and the frame on scroll3 above it, the scene showing
// through its transparent pixels and empty cells.
TEST(ExampleSet, TheBoardShowsTheSceneInItsFrame) {
  REQUIRE_BOARD_PROGRAMS();
  TempFolder out;
  RunResult built = RunProgram("/bin/bash", {EXAMPLES_DIR "/build_rom_set.sh", BUILD_DIR, out.path});
  ASSERT_EQ(built.exit_status, 0) << built.output;
  EXPECT_NE(built.output.find("mame ffight -rompath " + out.path + "\n"), std::string::npos) << built.output;

  Screen picture;
  std::string problem;
  ASSERT_TRUE(ReadPngPixels(EXAMPLES_DIR "/scene.png", PNG_FORMAT_RGBA, picture, problem)) << problem;
  ExpectExampleScreen(out.path, picture);
}

// The example changed: a larger scene (480 x 256, the picture moved by three
// cells across and two down, wrapping round), its tiles at another Offset
// (0x64000, code 0x3200) and its palettes from palette 5. The start-up
// program takes the new numbers from the symbols; the board shows the new
// scene in the frame.
TEST(ExampleSet, AChangedSceneIsShownAfterTheRebuild) {
  REQUIRE_BOARD_PROGRAMS();
  TempFolder examples;
  for (const std::string& name : FolderEntries(EXAMPLES_DIR)) {
    WriteBytes(examples / name, ReadBytes(EXAMPLES_DIR "/" + name));
  }
  Screen original, larger;
  std::string problem;
  ASSERT_TRUE(ReadPngPixels(EXAMPLES_DIR "/scene.png", PNG_FORMAT_RGBA, original, problem)) << problem;
  larger.width = 480;
  larger.height = 256;
  larger.rgb.resize(static_cast<size_t>(larger.width * larger.height) * 4);
  for (int32_t y = 0; y < larger.height; ++y) {
    for (int32_t x = 0; x < larger.width; ++x) {
      const int32_t from_x = (x + 48) % original.width, from_y = (y + 32) % original.height;
      for (size_t c = 0; c < 4; ++c) {
        larger.rgb[static_cast<size_t>(y * larger.width + x) * 4 + c] =
            original.rgb[static_cast<size_t>(from_y * original.width + from_x) * 4 + c];
      }
    }
  }
  ASSERT_TRUE(WritePngPixels(examples / "scene.png", larger));
  TempFolder out;
  RunResult built = RunProgram("/bin/sh", {"-c", "SCENE_OFFSET=409600 SCENE_PALETTE_BASE=5 SPRITE_PALETTE_BASE=3 exec bash \"$0\" \"$1\" \"$2\"",
                                           examples / "build_rom_set.sh", BUILD_DIR, out.path});
  ASSERT_EQ(built.exit_status, 0) << built.output;
  const Bytes symbols = ReadBytes(out / "scroll2.inc");
  const std::string text(symbols.begin(), symbols.end());
  for (const char* line : {"\t.equ\tSCROLL2_FIRST_CODE, 0x3200\n", "\t.equ\tSCROLL2_PALETTE_BASE, 5\n",
                           "\t.equ\tSCROLL2_CELLS_ACROSS, 30\n", "\t.equ\tSCROLL2_CELLS_DOWN, 16\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  }

  ExpectExampleScreen(out.path, larger);
}

// Each set, the main one and the title's, holds every file MAME lists for the
// driver, at its size, and nothing else.
TEST(ExampleSet, HoldsEveryFileMameListsAtItsSize) {
  REQUIRE_BOARD_PROGRAMS();
  TempFolder out;
  RunResult built = RunProgram("/bin/bash", {EXAMPLES_DIR "/build_rom_set.sh", BUILD_DIR, out.path});
  ASSERT_EQ(built.exit_status, 0) << built.output;
  RunResult listed = RunProgram(FindProgram("mame"), {"-noreadconfig", "-listroms", "ffight"}, out.path);
  ASSERT_EQ(listed.exit_status, 0) << listed.output;
  // "Name  Size Checksum" and then a line a file: its name, size, CRC and SHA1.
  std::istringstream lines(listed.output);
  std::string line;
  std::vector<std::string> expected, made;
  bool in_list = false;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string name, size;
    words >> name >> size;
    if (in_list && !name.empty()) expected.push_back(name + " " + size);
    if (name == "Name") in_list = true;
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected.size(), 19u) << listed.output;
  // The main set and the title's.
  for (const std::string& folder : {out / "ffight", out / "title/ffight"}) {
    made.clear();
    for (const std::string& name : FolderEntries(folder)) {
      struct stat status;
      ASSERT_EQ(stat((folder + "/" + name).c_str(), &status), 0);
      made.push_back(name + " " + std::to_string(status.st_size));
    }
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, expected) << folder;
  }
}

// The same sets built by RomSet from examples/game.toml and title.toml
// (examples/build_game.sh): the board shows the scene in its frame with the
// sprites, as the independent expectation has it, and the title as the
// single programs' build shows it, pixel for pixel; each set holds every
// file MAME lists.
TEST(ExampleSet, TheManifestsSetsShowTheSameOnTheBoard) {
  REQUIRE_BOARD_PROGRAMS();
  TempFolder out, tools_out;
  // Run as the README runs it, so that the script must be executable.
  RunResult built = RunProgram(EXAMPLES_DIR "/build_game.sh", {BUILD_DIR, out.path});
  ASSERT_EQ(built.exit_status, 0) << built.output;
  EXPECT_NE(built.output.find("mame ffight -rompath " + out.path + "\n"), std::string::npos) << built.output;
  Screen picture;
  std::string problem;
  ASSERT_TRUE(ReadPngPixels(EXAMPLES_DIR "/scene.png", PNG_FORMAT_RGBA, picture, problem)) << problem;
  ExpectExampleScreen(out.path, picture);

  RunResult tools_built = RunProgram("/bin/bash", {EXAMPLES_DIR "/build_rom_set.sh", BUILD_DIR, tools_out.path});
  ASSERT_EQ(tools_built.exit_status, 0) << tools_built.output;
  Screen title, tools_title;
  RunBoard(out / "title", title);
  RunBoard(tools_out / "title", tools_title);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(SameBytes(title.rgb, tools_title.rgb));

  RunResult listed = RunProgram(FindProgram("mame"), {"-noreadconfig", "-listroms", "ffight"}, out.path);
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
  std::sort(expected.begin(), expected.end());
  for (const std::string& folder : {out / "ffight", out / "title/ffight"}) {
    std::vector<std::string> made;
    for (const std::string& name : FolderEntries(folder)) {
      struct stat status;
      ASSERT_EQ(stat((folder + "/" + name).c_str(), &status), 0);
      made.push_back(name + " " + std::to_string(status.st_size));
    }
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, expected) << folder;
  }
}

// The example build's second set, title/ffight: the painted title.png, its
// colours fitted by SceneCut --fit 16, on scroll2 alone over a black
// background. The board shows, pixel for pixel, the scene rebuilt from
// SceneCut's outputs (the page TileView draws of them, title_page.png), and
// what it shows is no further from the painting than when it was measured
// (examples/title_error.tsv: picture, K, mean OKLab distance x 100).
TEST(ExampleSet, TheTitleSetShowsWhatTheFitDrew) {
  REQUIRE_BOARD_PROGRAMS();
  TempFolder out;
  RunResult built = RunProgram("/bin/bash", {EXAMPLES_DIR "/build_rom_set.sh", BUILD_DIR, out.path});
  ASSERT_EQ(built.exit_status, 0) << built.output;
  EXPECT_NE(built.output.find("mame ffight -rompath " + out.path + "/title\n"), std::string::npos) << built.output;

  Screen page, source;
  std::string problem;
  ASSERT_TRUE(ReadPngPixels(out / "title/title_page.png", PNG_FORMAT_RGBA, page, problem)) << problem;
  ASSERT_TRUE(ReadPngPixels(EXAMPLES_DIR "/title.png", PNG_FORMAT_RGBA, source, problem)) << problem;
  ASSERT_EQ(source.width, kScreenWidth);
  ASSERT_EQ(source.height, kScreenHeight);
  ASSERT_GE(page.width, kScreenWidth);
  ASSERT_GE(page.height, kScreenHeight);
  BoardScene scene = EmptyScene();
  scene.background = 0x0000;  // the title set has no background.pal
  Screen& title = scene.layers[1].picture;
  title.width = kScreenWidth;
  title.height = kScreenHeight;
  for (int32_t y = 0; y < kScreenHeight; ++y) {
    const auto row = page.rgb.begin() + static_cast<ptrdiff_t>(y * page.width) * 4;
    title.rgb.insert(title.rgb.end(), row, row + kScreenWidth * 4);
  }
  Screen screen;
  RunBoard(out / "title", screen);
  if (HasFatalFailure()) return;
  ExpectScreenShows(screen, scene);

  std::ifstream bounds(EXAMPLES_DIR "/title_error.tsv");
  std::string header, picture;
  int palettes = 0;
  double bound = 0;
  ASSERT_TRUE(std::getline(bounds, header) && bounds >> picture >> palettes >> bound) << "examples/title_error.tsv";
  EXPECT_EQ(picture, "title.png");
  EXPECT_NE(built.output.find("--fit " + std::to_string(palettes)), std::string::npos) << built.output;
  const double error = MeanOkLabError(source.rgb.data(), screen.rgb.data(), source.rgb.size() / 4);
  EXPECT_LE(error, bound);
  std::printf("title.png on the board, K %d: mean OKLab error %.4f (bound %.4f)\n", palettes, error, bound);
}

// Data files the program would copy past their room are refused before
// anything is written; these need neither MAME nor the assembler.
TEST(SetScript, RefusesDataFilesOfAnotherSize) {
  struct Case {
    const char* file;
    size_t size;
    const char* problem;
  };
  const Case cases[] = {
      {"scroll2.page", 16383, "holds 16383 bytes, not the 16384 of a page."},
      {"scroll1.page", 16385, "holds 16385 bytes, not the 16384 of a page."},
      {"scroll3.pal", 33, "holds 33 bytes, not whole palettes of 32 bytes, 32 palettes at the most."},
      {"scroll1.pal", 1056, "holds 1056 bytes, not whole palettes of 32 bytes, 32 palettes at the most."},
      {"background.pal", 4, "holds 4 bytes, not the 2 of one palette word."},
  };
  for (const Case& refused : cases) {
    TempFolder folder;
    WriteBytes(folder / refused.file, Bytes(refused.size));
    RunResult run = RunProgram("/bin/bash", {EXAMPLES_DIR "/ffight_set.sh", BUILD_DIR, folder.path, folder / "ffight"});
    EXPECT_EQ(run.exit_status, 1) << refused.file;
    EXPECT_EQ(run.output, folder / refused.file + " " + refused.problem + "\n");
    EXPECT_EQ(FolderEntries(folder.path), std::vector<std::string>{refused.file});
  }
}

}  // namespace

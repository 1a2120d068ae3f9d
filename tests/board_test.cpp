// ROM sets for MAME's ffight driver (the CPS-1 board with the S224B mapper),
// made by the tools and the start-up program in examples/, run in MAME
// headless: the screen MAME shows is compared pixel for pixel with the
// pictures the sets were made from, coloured as the board colours them.
//
// Each set is made by the test from pictures it draws: tiles converted by
// Kelvane at the layers' code ranges, pages put together entry by entry,
// palettes written word by word. The expected screen is worked out from the
// pictures and the cells alone, with the board's facts below.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <png.h>
#include <sys/stat.h>

#include "tests/mame_support.h"
#include "tests/oklab_error.h"
#include "board/scroll_layout.h"
#include "tests/test_support.h"
#include "tests/whole_picture.h"
#include "common/xorshift_random.h"

namespace {

constexpr int32_t kScreenWidth = 384;
constexpr int32_t kScreenHeight = 224;

// What the board shows of each scroll layer: its tile size and the codes
// the mapper lets through (codes outside show nothing).
struct LayerFacts {
  const char* name;
  int32_t tile_size;
  uint32_t first_code;
  uint32_t last_code;
};
constexpr LayerFacts kLayers[3] = {
    {"scroll1", 8, 0x4400, 0x4BFF},
    {"scroll2", 16, 0x3000, 0x3FFF},
    {"scroll3", 32, 0x0980, 0x0BFF},
};
// The start-up program draws scroll2 at the bottom, then scroll3, then scroll1.
constexpr int kTopToBottom[3] = {0, 2, 1};

// ROM bytes a tile takes in each image: 16, 32 or 128.
uint32_t TileStride(int32_t tile_size) {
  return tile_size == 8 ? 16u : static_cast<uint32_t>(tile_size * tile_size / 8);
}

// Tiles side by side in one picture, tile n at code first_code + n. For 8 x 8
// tiles, even_columns says which half of the codes they fill: the one shown
// in even board columns or the one in odd columns.
struct TileRow {
  uint32_t first_code = 0;
  int32_t count = 0;
  bool even_columns = false;
  Bytes pens;  // count x tile_size wide, tile_size high
};

// A PNG's pixels as libpng gives them, 3 bytes a pixel (RGB) or 4 (RGBA).
struct Screen {
  int32_t width = 0, height = 0;
  Bytes rgb;
};

struct LayerScene {
  std::vector<TileRow> tiles;
  std::vector<uint16_t> palettes;  // 16 words a palette, from palette 0
  std::vector<ScrollEntry> cells;  // the screen's cells, row by row
  // Or a whole picture, RGBA, from tilemap pixel (0, 0) on: what a scene cut
  // into the layer shows.
  Screen picture;
};

// A sprite frame on the screen, above every layer: the rectangle of an RGBA
// sheet with its origin (from the rectangle's top left) at screen pixel
// (x, y). The first in the list is on top.
struct PlacedFrame {
  const Screen* sheet = nullptr;
  int32_t left = 0, top = 0, width = 0, height = 0;
  int32_t origin_x = 0, origin_y = 0;
  int32_t x = 0, y = 0;
  int frame = 0;  // its number, for messages
};

struct BoardScene {
  LayerScene layers[3];
  uint16_t background = 0xF000;
  std::vector<PlacedFrame> sprites;
};

int32_t ScreenColumns(int layer) { return kScreenWidth / kLayers[layer].tile_size; }
int32_t ScreenRows(int layer) { return kScreenHeight / kLayers[layer].tile_size; }

// Pens that tell every pixel of every tile apart from its flips: a small
// hash of where it is, with about one pixel in `transparent_one_in` of pen 15.
Bytes DrawTileRow(int32_t tile_size, int32_t count, uint32_t seed, uint32_t transparent_one_in) {
  Bytes pens(static_cast<size_t>(tile_size * count * tile_size));
  for (size_t i = 0; i < pens.size(); ++i) {
    uint32_t hash = (static_cast<uint32_t>(i) + seed * 7919u) * 2654435761u;
    hash ^= hash >> 15;
    pens[i] = (hash >> 8) % transparent_one_in == 0 ? 15 : static_cast<uint8_t>(hash % 15);
  }
  return pens;
}

TileRow MakeTileRow(int layer, uint32_t first_code, int32_t count, uint32_t seed, bool even_columns = false,
                    uint32_t transparent_one_in = 9) {
  return {first_code, count, even_columns, DrawTileRow(kLayers[layer].tile_size, count, seed, transparent_one_in)};
}

// Palette words with every brightness and a colour ramp of each channel.
std::vector<uint16_t> MakePalettes(uint32_t count, uint32_t seed) {
  std::vector<uint16_t> words;
  for (uint32_t i = 0; i < count * 16; ++i) {
    uint32_t brightness = (i / 16 + seed) % 2 == 0 ? 0xF : (i + seed) % 16;
    words.push_back(static_cast<uint16_t>(brightness << 12 | ((i * 5 + seed) % 16) << 8 |
                                          ((i * 3 + seed * 5) % 16) << 4 | ((i * 11 + seed * 3) % 16)));
  }
  return words;
}

// Every cell of the screen from a list of codes taken in turn, the cells
// flipped in turn no way, in X, in Y and both (a list of codes whose length
// is odd gives each code every flip), the palettes in turn every four cells.
std::vector<ScrollEntry> FillCells(int layer, const std::vector<uint32_t>& codes, uint32_t palettes) {
  std::vector<ScrollEntry> cells;
  for (int32_t i = 0; i < ScreenColumns(layer) * ScreenRows(layer); ++i) {
    uint32_t at = static_cast<uint32_t>(i);
    uint32_t code = codes[at % codes.size()];
    cells.push_back({static_cast<uint16_t>(code),
                     MakeAttribute(at / 4 % palettes, (at & 1) != 0, (at & 2) != 0, 0)});
  }
  return cells;
}

std::vector<uint32_t> CodeRange(uint32_t first, uint32_t count) {
  std::vector<uint32_t> codes;
  for (uint32_t n = 0; n < count; ++n) codes.push_back(first + n);
  return codes;
}

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// A palette word as the board shows it: brightness b in bits 12-15 scales
// each 4-bit channel n to n x 0x11 x (0x0F + 2b) / 0x2D.
Rgb BoardColour(uint16_t word) {
  uint32_t brightness = 0x0F + 2u * (word >> 12);
  auto channel = [&](unsigned shift) {
    return static_cast<uint8_t>(((word >> shift) & 0xF) * 0x11u * brightness / 0x2Du);
  };
  return {channel(8), channel(4), channel(0)};
}

// The pen a layer shows at a screen pixel, or -1 where it shows nothing;
// *palette gets the cell's palette. Codes in the layer's range where no
// tile was drawn show pen 0: the images are zeros there.
int LayerPen(const BoardScene& scene, int layer, int32_t x, int32_t y, uint32_t* palette) {
  const LayerFacts& facts = kLayers[layer];
  const LayerScene& layer_scene = scene.layers[layer];
  int32_t size = facts.tile_size;
  int32_t column = x / size, row = y / size;
  const ScrollEntry& cell = layer_scene.cells[static_cast<size_t>(row * ScreenColumns(layer) + column)];
  if (cell.code < facts.first_code || cell.code > facts.last_code) return -1;
  *palette = cell.attribute & kAttributePalette;
  for (const TileRow& tiles : layer_scene.tiles) {
    if (size == 8 && tiles.even_columns != (column % 2 == 0)) continue;
    if (cell.code < tiles.first_code || cell.code >= tiles.first_code + static_cast<uint32_t>(tiles.count)) continue;
    int32_t tile_x = x % size, tile_y = y % size;
    if (cell.attribute & kAttributeFlipX) tile_x = size - 1 - tile_x;
    if (cell.attribute & kAttributeFlipY) tile_y = size - 1 - tile_y;
    int32_t tile = static_cast<int32_t>(cell.code - tiles.first_code);
    uint8_t pen = tiles.pens[static_cast<size_t>(tile_y * size * tiles.count + tile * size + tile_x)];
    return pen == 15 ? -1 : pen;
  }
  return 0;  // no tile drawn there: the images hold zeros
}

// Whether an RGBA picture's pixel shows, alpha 128 or more, and its colour
// on the board: each channel rounded to 4 bits, (c + 8) / 17, shown as
// n x 0x11.
bool PictureShows(const Screen& picture, int32_t x, int32_t y, Rgb* colour) {
  if (x >= picture.width || y >= picture.height) return false;
  const uint8_t* pixel = &picture.rgb[static_cast<size_t>(y * picture.width + x) * 4];
  auto board = [](uint8_t c) { return static_cast<uint8_t>((c + 8) / 17 * 0x11); };
  *colour = {board(pixel[0]), board(pixel[1]), board(pixel[2])};
  return pixel[3] >= 128;
}

// What the screen shows at a pixel, and where it comes from: the top layer
// that is not transparent there, or the background (3).
struct ExpectedPixel {
  Rgb colour;
  int source = 3;
  int sprite = -1;  // which of scene.sprites, if one shows
};
ExpectedPixel ExpectedAt(const BoardScene& scene, int32_t x, int32_t y) {
  for (size_t i = 0; i < scene.sprites.size(); ++i) {
    const PlacedFrame& f = scene.sprites[i];
    const int32_t sx = x - f.x + f.origin_x, sy = y - f.y + f.origin_y;
    if (sx < 0 || sy < 0 || sx >= f.width || sy >= f.height) continue;
    Rgb colour;
    if (PictureShows(*f.sheet, f.left + sx, f.top + sy, &colour)) return {colour, 4, static_cast<int>(i)};
  }
  for (int layer : kTopToBottom) {
    const Screen& picture = scene.layers[layer].picture;
    if (picture.width > 0) {
      Rgb colour;
      if (PictureShows(picture, x, y, &colour)) return {colour, layer};
      continue;
    }
    uint32_t palette = 0;
    int pen = LayerPen(scene, layer, x, y, &palette);
    if (pen >= 0) return {BoardColour(scene.layers[layer].palettes.at(palette * 16 + static_cast<uint32_t>(pen))), layer};
  }
  return {BoardColour(scene.background), 3};
}

bool ReadPngPixels(const std::string& path, uint32_t format, Screen& screen, std::string& problem) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    problem = image.message;
    return false;
  }
  image.format = format;
  screen.width = static_cast<int32_t>(image.width);
  screen.height = static_cast<int32_t>(image.height);
  screen.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, screen.rgb.data(), 0, nullptr)) {
    problem = image.message;
    return false;
  }
  return true;
}

std::string HexColour(Rgb colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.r, colour.g, colour.b);
  return text;
}

// Every pixel of the screen against the scene: each layer's (and the
// background's) mismatches counted, with the first of each named.
void ExpectScreenShows(const Screen& screen, const BoardScene& scene) {
  ASSERT_EQ(screen.width, kScreenWidth);
  ASSERT_EQ(screen.height, kScreenHeight);
  static const char* const kSources[5] = {"scroll1", "scroll2", "scroll3", "the background", "the sprites"};
  int mismatches[5] = {};
  std::string first[5];
  std::vector<int> frame_mismatches(scene.sprites.size());
  std::vector<std::string> frame_first(scene.sprites.size());
  for (int32_t y = 0; y < kScreenHeight; ++y) {
    for (int32_t x = 0; x < kScreenWidth; ++x) {
      ExpectedPixel expected = ExpectedAt(scene, x, y);
      const uint8_t* shown = &screen.rgb[static_cast<size_t>(y * kScreenWidth + x) * 3];
      Rgb board{shown[0], shown[1], shown[2]};
      if (board == expected.colour) continue;
      const std::string where = "first at screen pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                "): the board shows " + HexColour(board) + ", the picture " + HexColour(expected.colour);
      if (mismatches[expected.source]++ == 0) first[expected.source] = where;
      if (expected.sprite >= 0 && frame_mismatches[static_cast<size_t>(expected.sprite)]++ == 0) {
        frame_first[static_cast<size_t>(expected.sprite)] = where;
      }
    }
  }
  for (int source = 0; source < 5; ++source) {
    EXPECT_EQ(mismatches[source], 0) << "where " << kSources[source] << " should show: " << mismatches[source]
                                     << " pixels differ, " << first[source];
  }
  for (size_t i = 0; i < scene.sprites.size(); ++i) {
    EXPECT_EQ(frame_mismatches[i], 0) << "frame " << scene.sprites[i].frame << " at screen pixel (" << scene.sprites[i].x
                                      << ", " << scene.sprites[i].y << "): " << frame_mismatches[i] << " pixels differ, "
                                      << frame_first[i];
  }
}

// MAME and the assembler, or why the board can't be looked at here.
std::string MissingBoardPrograms() {
  std::string missing;
  if (FindProgram("mame").empty()) missing += " mame";
  if (FindProgram("m68k-linux-gnu-as").empty()) missing += " m68k-linux-gnu-as (binutils-m68k-linux-gnu)";
  return missing;
}

// Skipped where the programs are missing, but never in CI, which installs them.
#define REQUIRE_BOARD_PROGRAMS()                                                                        \
  do {                                                                                                  \
    std::string missing = MissingBoardPrograms();                                                       \
    if (!missing.empty()) {                                                                             \
      if (std::getenv("CI")) FAIL() << "CI lacks" << missing << " (bash tools/install-deps.sh test)"; \
      GTEST_SKIP() << "missing:" << missing;                                                            \
    }                                                                                                   \
  } while (false)

// Runs the ffight set under rompath/ffight in MAME for one emulated second
// and reads the last frame, the snapshot MAME saves as it ends.
void RunBoard(const std::string& rompath, Screen& screen) {
  TempFolder mame_home;
  std::string home = mame_home.path;
  RunResult run = RunFfight(rompath, home, 1);
  ASSERT_EQ(run.exit_status, 0) << run.output;
  std::string problem;
  ASSERT_TRUE(ReadPngPixels(home + "/snap/ffight/0000.png", PNG_FORMAT_RGB, screen, problem)) << problem << "\n" << run.output;
  const char* keep = std::getenv("BOARD_TEST_SCREENSHOTS");  // a folder to keep the screens in
  if (keep && *keep) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    for (char& c : name) c = c == '/' ? '_' : c;
    WriteBytes(std::string(keep) + "/" + name + ".png", ReadBytes(home + "/snap/ffight/0000.png"));
  }
}

const char* const kGraphicsImages[4] = {"ff-1m.3a", "ff-5m.7a", "ff-3m.5a", "ff-7m.9a"};  // Rom1 to Rom4

Bytes BigEndianWords(const std::vector<uint16_t>& words) {
  Bytes bytes;
  for (uint16_t word : words) {
    bytes.push_back(static_cast<uint8_t>(word >> 8));
    bytes.push_back(static_cast<uint8_t>(word));
  }
  return bytes;
}

// The scene's set under folder/ffight: its tiles converted by Kelvane, its
// pages, palettes and background made into the start-up program.
void MakeSet(const BoardScene& scene, const TempFolder& folder) {
  std::string set = folder / "ffight";
  std::string data = folder / "data";
  ASSERT_EQ(mkdir(set.c_str(), 0777), 0);
  ASSERT_EQ(mkdir(data.c_str(), 0777), 0);
  int picture = 0;
  for (int layer = 0; layer < 3; ++layer) {
    const LayerScene& layer_scene = scene.layers[layer];
    int32_t size = kLayers[layer].tile_size;
    for (const TileRow& tiles : layer_scene.tiles) {
      std::string pcx = folder / ("tiles" + std::to_string(picture++) + ".pcx");
      WriteBytes(pcx, MakeIndexedPcx(size * tiles.count, size, tiles.pens, Bytes(768)));
      // The half of an 8 x 8 code in even columns is the one Kelvane writes
      // when the images are named Rom2 Rom1 Rom4 Rom3.
      int order[4] = {0, 1, 2, 3};
      if (tiles.even_columns) order[0] = 1, order[1] = 0, order[2] = 3, order[3] = 2;
      RunResult run = RunProgram(KELVANE_PATH, {std::to_string(size), std::to_string(tiles.first_code * TileStride(size)),
                                                pcx, set + "/" + kGraphicsImages[order[0]],
                                                set + "/" + kGraphicsImages[order[1]], set + "/" + kGraphicsImages[order[2]],
                                                set + "/" + kGraphicsImages[order[3]]});
      ASSERT_EQ(run.exit_status, 0) << run.output;
    }
    Bytes page(kPageBytes);
    for (int32_t row = 0; row < ScreenRows(layer); ++row) {
      for (int32_t column = 0; column < ScreenColumns(layer); ++column) {
        const ScrollEntry& cell = layer_scene.cells[static_cast<size_t>(row * ScreenColumns(layer) + column)];
        StoreEntry(&page[kEntryBytes * PageScanIndex(size, static_cast<uint32_t>(column), static_cast<uint32_t>(row))],
                   cell);
      }
    }
    std::string name = kLayers[layer].name;
    WriteBytes(data + "/" + name + ".page", page);
    WriteBytes(data + "/" + name + ".pal", BigEndianWords(layer_scene.palettes));
  }
  WriteBytes(data + "/background.pal", BigEndianWords({scene.background}));
  RunResult made = RunProgram("/bin/bash", {EXAMPLES_DIR "/ffight_set.sh", BUILD_DIR, data, set});
  ASSERT_EQ(made.exit_status, 0) << made.output;
}

// A layer that shows nothing: every cell code 0, outside every layer's range.
LayerScene EmptyLayer(int layer) {
  LayerScene empty;
  empty.cells.assign(static_cast<size_t>(ScreenColumns(layer) * ScreenRows(layer)), ScrollEntry{});
  return empty;
}

BoardScene EmptyScene() {
  BoardScene scene;
  for (int layer = 0; layer < 3; ++layer) scene.layers[layer] = EmptyLayer(layer);
  scene.background = 0xF123;
  return scene;
}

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

bool WritePngPixels(const std::string& path, const Screen& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(), 0, nullptr) != 0;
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
  RunResult built = RunProgram("/bin/bash", {EXAMPLES_DIR "/build_game.sh", BUILD_DIR, out.path});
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

// ---- Sprites: SpriteCut's frames in object RAM ----

// A sheet of frames of random blobs, each frame in one of two palettes of
// board colours, the second half of each row the first mirrored.
Screen DrawSpriteSheet(int32_t columns, int32_t rows, int32_t width, int32_t height, uint32_t seed) {
  Screen sheet;
  sheet.width = columns * width, sheet.height = rows * height;
  sheet.rgb.assign(static_cast<size_t>(sheet.width * sheet.height) * 4, 0);
  uint32_t state = seed * 2654435761u + 1;
  auto next = [&](uint32_t bound) {
    return NextXorShift(state) % bound;
  };
  auto pixel = [&](int32_t f, int32_t x, int32_t y) {
    return &sheet.rgb[static_cast<size_t>(((f / columns) * height + y) * sheet.width + (f % columns) * width + x) * 4];
  };
  for (int32_t f = 0; f < columns * rows; ++f) {
    const int32_t column = f % columns;
    if (column >= columns / 2) {
      for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) std::memcpy(pixel(f, x, y), pixel(f - column + columns - 1 - column, width - 1 - x, y), 4);
      }
      continue;
    }
    const uint32_t palette = static_cast<uint32_t>(f) % 2;
    for (int blob = 0; blob < 3; ++blob) {
      const int32_t w = 4 + static_cast<int32_t>(next(static_cast<uint32_t>(width - 4)));
      const int32_t h = 4 + static_cast<int32_t>(next(static_cast<uint32_t>(height - 4)));
      const int32_t x0 = static_cast<int32_t>(next(static_cast<uint32_t>(width - w + 1)));
      const int32_t y0 = static_cast<int32_t>(next(static_cast<uint32_t>(height - h + 1)));
      for (int32_t y = y0; y < y0 + h; ++y) {
        for (int32_t x = x0; x < x0 + w; ++x) {
          if (next(7) == 0) continue;
          const uint32_t k = next(15);
          uint8_t* p = pixel(f, x, y);
          p[0] = static_cast<uint8_t>(palette == 0 ? 17 * k : 255 - 17 * k);
          p[1] = static_cast<uint8_t>(17 * ((k * 7 + palette * 5) % 16));
          p[2] = static_cast<uint8_t>(palette == 0 ? 0x33 : 0xCC);
          p[3] = 255;
        }
      }
    }
  }
  return sheet;
}

struct SpriteSheetCase {
  const char* name;
  std::string sheet_path;    // a PNG; empty: drawn by DrawSpriteSheet
  int32_t columns, rows, width, height;  // the grid of frames
  int32_t origin_x, origin_y;
  std::vector<std::string> options;
  int32_t offset;
  int32_t copies = 1;  // sprite.show lists the frames this many times over, each copy where the first is
};

void PrintTo(const SpriteSheetCase& sheet_case, std::ostream* out) { *out << sheet_case.name; }

class SpriteBoard : public ::testing::TestWithParam<SpriteSheetCase> {};

// Every frame of the sheet placed still (sprite.show) at a screen place of
// its own, over the background alone: the screen against the sheet's frames
// drawn there, a mismatch naming the frame.
TEST_P(SpriteBoard, ShowsEveryFrameOfTheSheetWhereItWasPlaced) {
  REQUIRE_BOARD_PROGRAMS();
  const SpriteSheetCase& c = GetParam();
  TempFolder folder;
  const std::string set = folder / "ffight", data = folder / "data";
  ASSERT_EQ(mkdir(set.c_str(), 0777), 0);
  ASSERT_EQ(mkdir(data.c_str(), 0777), 0);
  Screen sheet;
  std::string sheet_path = c.sheet_path, problem;
  if (sheet_path.empty()) {
    sheet = DrawSpriteSheet(c.columns, c.rows, c.width, c.height, 7);
    sheet_path = folder / "sheet.png";
    ASSERT_TRUE(WritePngPixels(sheet_path, sheet));
  } else {
    ASSERT_TRUE(ReadPngPixels(sheet_path, PNG_FORMAT_RGBA, sheet, problem)) << problem;
  }
  std::vector<std::string> arguments = c.options;
  arguments.push_back(std::to_string(c.offset));
  arguments.push_back(sheet_path);
  for (const char* image : kGraphicsImages) arguments.push_back(set + "/" + image);
  arguments.push_back(data + "/sprite.pal");
  arguments.push_back(data + "/sprite.frames");
  RunResult cut = RunProgram(SPRITECUT_PATH, arguments);
  ASSERT_EQ(cut.exit_status, 0) << cut.output;
  unsigned entries = 0, codes = 0;
  ASSERT_NE(cut.output.find(" entr"), std::string::npos) << cut.output;
  std::sscanf(cut.output.substr(cut.output.find(": ") + 2).c_str(), "%*u frame%*[s], %u entr%*[iesy] (at most %*u a frame), %u code", &entries, &codes);
  if (c.copies == 1) {
    ASSERT_LT(entries, 256u) << "object RAM holds 256 entries, the end among them";
  }
  ASSERT_LE(c.offset / 32 + static_cast<int32_t>(codes), 0x2200) << "the ffight mapper shows sprite codes up to 0x21FF";

  // Each frame's cell: the extent of every frame's opaque pixels from the origin.
  int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
  const int32_t frames = c.columns * c.rows;
  for (int32_t f = 0; f < frames; ++f) {
    for (int32_t y = 0; y < c.height; ++y) {
      for (int32_t x = 0; x < c.width; ++x) {
        Rgb colour;
        if (!PictureShows(sheet, f % c.columns * c.width + x, f / c.columns * c.height + y, &colour)) continue;
        left = std::min(left, x - c.origin_x), right = std::max(right, x - c.origin_x);
        top = std::min(top, y - c.origin_y), bottom = std::max(bottom, y - c.origin_y);
      }
    }
  }
  const int32_t cell_w = right - left + 3, cell_h = bottom - top + 3;
  const int32_t across = kScreenWidth / cell_w;
  ASSERT_LE((frames + across - 1) / across * cell_h, kScreenHeight) << "the frames fit on the screen";
  BoardScene scene = EmptyScene();
  scene.background = 0xF312;
  std::vector<uint16_t> show;
  for (int32_t f = 0; f < frames; ++f) {
    const int32_t x = f % across * cell_w + 1 - left, y = f / across * cell_h + 1 - top;
    scene.sprites.push_back({&sheet, f % c.columns * c.width, f / c.columns * c.height, c.width, c.height, c.origin_x,
                             c.origin_y, x, y, f});
  }
  for (int32_t copy = 0; copy < c.copies; ++copy) {
    for (const PlacedFrame& frame : scene.sprites) {
      show.insert(show.end(), {static_cast<uint16_t>(frame.frame), static_cast<uint16_t>(frame.x), static_cast<uint16_t>(frame.y)});
    }
  }
  show.push_back(0xFFFF);
  WriteBytes(data + "/sprite.show", BigEndianWords(show));
  WriteBytes(data + "/background.pal", BigEndianWords({scene.background}));
  RunResult made = RunProgram("/bin/bash", {EXAMPLES_DIR "/ffight_set.sh", BUILD_DIR, data, set});
  ASSERT_EQ(made.exit_status, 0) << made.output;
  Screen screen;
  RunBoard(folder.path, screen);
  if (HasFatalFailure()) return;
  ExpectScreenShows(screen, scene);
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, SpriteBoard,
    ::testing::Values(
        // The example sheet through its Aseprite description: 16 frames of
        // 32 x 48, a mirrored run, two palettes, the origin at the feet.
        SpriteSheetCase{"Example", EXAMPLES_DIR "/sprite.png", 8, 2, 32, 48, 16, 48,
                        {"--aseprite=" EXAMPLES_DIR "/sprite.json"}, 0},
        // One entry a block, tiles shared up to flips, from a first code in
        // the middle of a row of 16.
        SpriteSheetCase{"Tiles", "", 6, 3, 40, 36, 20, 36, {"--layout=tiles", "--origin=20,36", "--frame=40x36"}, 0x105 * 32},
        // Large frames, entries of many blocks whose rows wrap inside their
        // 16 codes.
        SpriteSheetCase{"LargeBlocks", "", 4, 1, 88, 70, 0, 0, {"--frame=88x70"}, 0x3A * 32},
        // 2200 entries listed, far more than object RAM's 256: the first 256
        // show, and nothing is written past object RAM (2048 entries on
        // would reach the sprites' palettes).
        SpriteSheetCase{"MoreEntriesThanObjectRamHolds", "", 4, 1, 16, 16, 0, 0, {"--frame=16x16"}, 0, 550}),
    [](const ::testing::TestParamInfo<SpriteSheetCase>& param) { return std::string(param.param.name); });

}  // namespace

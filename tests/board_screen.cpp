/*
 * Predicts, pixel by pixel, what a described scene should look like on the board and compares that
 * with a frame captured from MAME. One BoardScene feeds both sides: MakeSet turns its tiles, cells
 * and palettes into a ROM set, while ExpectedAt works out the same pixels from the scene without
 * reading that set. The set has to exist before RunBoard runs it and fills a Screen, which
 * ExpectScreenShows then holds against the scene. A failed ASSERT leaves only the helper it stands
 * in, so a caller must check for fatal failures before using the result.
 */
#include "tests/board_screen.h"

#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "tests/mame_support.h"

// An 8 x 8 code takes 16 bytes, not the 8 the formula would give, because it covers two tiles, one
// for even and one for odd columns. The other sizes follow the formula: 16 x 16 / 8 = 32 and 32 x
// 32 / 8 = 128.
uint32_t TileBytes(int32_t tile_size) {
  return tile_size == 8 ? 16u : static_cast<uint32_t>(tile_size * tile_size / 8);
}

// Each tile size divides the screen exactly, so no cell is cut off: 48, 24 and 12 columns for the
// three layers, with 28, 14 and 7 rows.
int32_t ScreenColumns(int layer) { return kScreenWidth / kLayers[layer].tile_size; }

int32_t ScreenRows(int layer) { return kScreenHeight / kLayers[layer].tile_size; }

Bytes DrawTileRow(int32_t tile_size, int32_t count, uint32_t seed, uint32_t transparent_one_in) {
  // The pens run along whole pixel rows of the strip, not tile by tile; LayerPen indexes them the
  // same way.
  Bytes pens(static_cast<size_t>(tile_size * count * tile_size));
  for (size_t i = 0; i < pens.size(); ++i) {
    uint32_t hash = (static_cast<uint32_t>(i) + seed * 7919u) * 2654435761u;
    hash ^= hash >> 15;
    // Pen 15 is the transparent one, so it comes only from this test; the other pens are 0 to 14.
    // transparent_one_in must not be 0, and 1 makes every pixel transparent.
    pens[i] = (hash >> 8) % transparent_one_in == 0 ? 15 : static_cast<uint8_t>(hash % 15);
  }
  return pens;
}

TileRow MakeTileRow(int layer, uint32_t first_code, int32_t count, uint32_t seed, bool even_columns,
                    uint32_t transparent_one_in) {
  return {first_code, count, even_columns, DrawTileRow(kLayers[layer].tile_size, count, seed, transparent_one_in)};
}

std::vector<uint16_t> MakePalettes(uint32_t count, uint32_t seed) {
  std::vector<uint16_t> words;
  for (uint32_t i = 0; i < count * 16; ++i) {
    // Palettes alternate between full brightness and a ramp over their 16 words. With seed 0, word
    // 17 is in palette 1 and gets brightness 1, red 85 % 16 = 5, green 51 % 16 = 3 and blue 187 %
    // 16 = 11, which makes 0x153B.
    uint32_t brightness = (i / 16 + seed) % 2 == 0 ? 0xF : (i + seed) % 16;
    words.push_back(static_cast<uint16_t>(brightness << 12 | ((i * 5 + seed) % 16) << 8 |
                                          ((i * 3 + seed * 5) % 16) << 4 | ((i * 11 + seed * 3) % 16)));
  }
  return words;
}

// Neither codes nor palettes may be empty or 0, as both are divisors here. Cell 6 with two
// palettes gets palette 6 / 4 % 2 = 1 and is flipped in Y only, since bit 1 of 6 is set and bit 0
// is clear.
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

// Full brightness gives 0x0F + 30 = 0x2D, so the scale is 1 and 0xF123 shows as #112233.
// Brightness 0 still leaves a third: 0x0F00 gives red 255 x 15 / 45 = 0x55.
Rgb BoardColour(uint16_t word) {
  uint32_t brightness = 0x0F + 2u * (word >> 12);
  auto channel = [&](unsigned shift) {
    return static_cast<uint8_t>(((word >> shift) & 0xF) * 0x11u * brightness / 0x2Du);
  };
  return {channel(8), channel(4), channel(0)};
}

// The pixel must lie on the screen and the layer must have all its cells, since the cell index is
// not checked. *palette is left alone when the code is out of range, and set in every other case.
int LayerPen(const BoardScene& scene, int layer, int32_t x, int32_t y, uint32_t* palette) {
  const LayerFacts& facts = kLayers[layer];
  const LayerScene& layer_scene = scene.layers[layer];
  int32_t size = facts.tile_size;
  int32_t column = x / size, row = y / size;
  const ScrollEntry& cell = layer_scene.cells[static_cast<size_t>(row * ScreenColumns(layer) + column)];
  if (cell.code < facts.first_code || cell.code > facts.last_code) return -1;
  *palette = cell.attribute & kAttributePalette;
  for (const TileRow& tiles : layer_scene.tiles) {
    // The two halves of an 8 x 8 code share code numbers, so the column's parity picks the row of
    // tiles. It is the cell's column that counts, whatever the flip.
    if (size == 8 && tiles.even_columns != (column % 2 == 0)) continue;
    // This also keeps the subtraction below from wrapping, as codes are unsigned.
    if (cell.code < tiles.first_code || cell.code >= tiles.first_code + static_cast<uint32_t>(tiles.count)) continue;
    int32_t tile_x = x % size, tile_y = y % size;
    if (cell.attribute & kAttributeFlipX) tile_x = size - 1 - tile_x;
    if (cell.attribute & kAttributeFlipY) tile_y = size - 1 - tile_y;
    int32_t tile = static_cast<int32_t>(cell.code - tiles.first_code);
    // One pixel row of the strip spans all its tiles. For 16 x 16 tiles, four in the row, pixel
    // (3, 1) of tile 2 is at 1 x 64 + 2 x 16 + 3 = 99.
    uint8_t pen = tiles.pens[static_cast<size_t>(tile_y * size * tiles.count + tile * size + tile_x)];
    return pen == 15 ? -1 : pen;
  }
  return 0;  // no tile drawn there: the images hold zeros
}

bool PictureShows(const Screen& picture, int32_t x, int32_t y, Rgb* colour) {
  // Only the right and bottom edges are tested, so callers pass coordinates of 0 or more.
  if (x >= picture.width || y >= picture.height) return false;
  const uint8_t* pixel = &picture.rgb[static_cast<size_t>(y * picture.width + x) * 4];
  // Rounds to the nearest multiple of 17: 8 gives 16 / 17 = 0, 9 gives 17 / 17 = 1 and so 0x11,
  // and 255 stays 255.
  auto board = [](uint8_t c) { return static_cast<uint8_t>((c + 8) / 17 * 0x11); };
  *colour = {board(pixel[0]), board(pixel[1]), board(pixel[2])};
  return pixel[3] >= 128;
}

// Goes from the front to the back and returns at the first thing that shows: sprites in list
// order, the layers by kTopToBottom, then the background.
ExpectedPixel ExpectedAt(const BoardScene& scene, int32_t x, int32_t y) {
  for (size_t i = 0; i < scene.sprites.size(); ++i) {
    const PlacedFrame& f = scene.sprites[i];
    // Takes the screen pixel back into the frame. A frame at x = 100 with origin 16 has its left
    // column at screen pixel 84.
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
      // A layer with a picture is judged by the picture alone; its cells and tiles are not
      // consulted.
      continue;
    }
    uint32_t palette = 0;
    int pen = LayerPen(scene, layer, x, y, &palette);
    // at() throws if a cell names a palette the scene doesn't hold, rather than reading past the
    // words.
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
  // Set after the header is read, because libpng fills in the file's own format there, and before
  // PNG_IMAGE_SIZE, which depends on it.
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
  // Room for the #, six digits and the closing zero.
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.r, colour.g, colour.b);
  return text;
}

// Takes a Screen of 3 bytes a pixel, as RunBoard reads it. The sizes are asserted first because
// the loop indexes by the constants. Mismatches are only counted in the loop, so a wrong screen
// gives one message per source and per frame instead of up to 86016.
void ExpectScreenShows(const Screen& screen, const BoardScene& scene) {
  ASSERT_EQ(screen.width, kScreenWidth);
  ASSERT_EQ(screen.height, kScreenHeight);
  // Indexed by ExpectedPixel's source: 0 to 2 are the layers, 3 the background and 4 the sprites.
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
      // A sprite's mismatch counts twice, once for all sprites above and once for its own frame,
      // so that the message can name the frame.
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
    // Names of parameterised tests contain slashes, which would be read as folders in the path.
    for (char& c : name) c = c == '/' ? '_' : c;
    WriteBytes(std::string(keep) + "/" + name + ".png", ReadBytes(home + "/snap/ffight/0000.png"));
  }
}

Bytes BigEndianWords(const std::vector<uint16_t>& words) {
  Bytes bytes;
  for (uint16_t word : words) {
    bytes.push_back(static_cast<uint8_t>(word >> 8));
    bytes.push_back(static_cast<uint8_t>(word));
  }
  return bytes;
}

// Neither ffight nor data may exist in the folder yet, or mkdir fails. Only tiles, cells, palettes
// and the background are used; a layer's picture and the scene's sprites are not written here.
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
      // The number runs on across the layers, so no two rows of tiles share a file.
      std::string pcx = folder / ("tiles" + std::to_string(picture++) + ".pcx");
      WriteBytes(pcx, MakeIndexedPcx(size * tiles.count, size, tiles.pens, Bytes(768)));
      // The half of an 8 x 8 code in even columns is the one Kelvane writes
      // when the images are named Rom2 Rom1 Rom4 Rom3.
      int order[4] = {0, 1, 2, 3};
      if (tiles.even_columns) order[0] = 1, order[1] = 0, order[2] = 3, order[3] = 2;
      // Kelvane takes a byte Offset, not a code: scroll1's 0x4400 becomes 0x4400 x 16 = 0x44000.
      // The runs for all layers name the same four images.
      RunResult run = RunProgram(KELVANE_PATH, {std::to_string(size), std::to_string(tiles.first_code * TileBytes(size)),
                                                pcx, set + "/" + kGraphicsImages[order[0]],
                                                set + "/" + kGraphicsImages[order[1]], set + "/" + kGraphicsImages[order[2]],
                                                set + "/" + kGraphicsImages[order[3]]});
      ASSERT_EQ(run.exit_status, 0) << run.output;
    }
    // Entries off the screen stay zero, which is code 0 and shows nothing.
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
  // Run last, since it works from the page and palette files written above.
  RunResult made = RunProgram("/bin/bash", {EXAMPLES_DIR "/ffight_set.sh", BUILD_DIR, data, set});
  ASSERT_EQ(made.exit_status, 0) << made.output;
}

// The cells are filled in, not left out, because LayerPen and MakeSet index them without a check.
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

// Expects 4 bytes a pixel with no padding between rows, the layout that ReadPngPixels gives for
// PNG_FORMAT_RGBA.
bool WritePngPixels(const std::string& path, const Screen& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(), 0, nullptr) != 0;
}

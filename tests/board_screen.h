// What the tests expect the ffight board (the CPS-1 board with the S224B
// mapper) to show, worked out from the pictures and the cells alone with the
// board's facts below, and the MAME runs that show what it does: the shared
// part of board_test.cpp (layers and the example set) and
// board_sprite_test.cpp (sprite sheets).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/scroll_layout.h"
#include "tests/mame_support.h"
#include "tests/test_support.h"

inline constexpr int32_t kScreenWidth = 384;

inline constexpr int32_t kScreenHeight = 224;

// What the board shows of each scroll layer: its tile size and the codes
// the mapper lets through (codes outside show nothing).
struct LayerFacts {
  const char* name;
  int32_t tile_size;
  uint32_t first_code;
  uint32_t last_code;
};

inline constexpr LayerFacts kLayers[3] = {
    {"scroll1", 8, 0x4400, 0x4BFF},
    {"scroll2", 16, 0x3000, 0x3FFF},
    {"scroll3", 32, 0x0980, 0x0BFF},
};

// The start-up program draws scroll2 at the bottom, then scroll3, then scroll1.
inline constexpr int kTopToBottom[3] = {0, 2, 1};

// ROM bytes a tile takes in each image: 16, 32 or 128.
uint32_t TileBytes(int32_t tile_size);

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

int32_t ScreenColumns(int layer);

int32_t ScreenRows(int layer);

// Pens that tell every pixel of every tile apart from its flips: a small
// hash of where it is, with about one pixel in `transparent_one_in` of pen 15.
Bytes DrawTileRow(int32_t tile_size, int32_t count, uint32_t seed, uint32_t transparent_one_in);

TileRow MakeTileRow(int layer, uint32_t first_code, int32_t count, uint32_t seed, bool even_columns = false,
                    uint32_t transparent_one_in = 9);

// Palette words with every brightness and a colour ramp of each channel.
std::vector<uint16_t> MakePalettes(uint32_t count, uint32_t seed);

// Every cell of the screen from a list of codes taken in turn, the cells
// flipped in turn no way, in X, in Y and both (a list of codes whose length
// is odd gives each code every flip), the palettes in turn every four cells.
std::vector<ScrollEntry> FillCells(int layer, const std::vector<uint32_t>& codes, uint32_t palettes);

std::vector<uint32_t> CodeRange(uint32_t first, uint32_t count);

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// A palette word as the board shows it: brightness b in bits 12-15 scales
// each 4-bit channel n to n x 0x11 x (0x0F + 2b) / 0x2D.
Rgb BoardColour(uint16_t word);

// The pen a layer shows at a screen pixel, or -1 where it shows nothing;
// *palette gets the cell's palette. Codes in the layer's range where no
// tile was drawn show pen 0: the images are zeros there.
int LayerPen(const BoardScene& scene, int layer, int32_t x, int32_t y, uint32_t* palette);

// Whether an RGBA picture's pixel shows, alpha 128 or more, and its colour
// on the board: each channel rounded to 4 bits, (c + 8) / 17, shown as
// n x 0x11.
bool PictureShows(const Screen& picture, int32_t x, int32_t y, Rgb* colour);

// What the screen shows at a pixel, and where it comes from: the top layer
// that is not transparent there, or the background (3).
struct ExpectedPixel {
  Rgb colour;
  int source = 3;
  int sprite = -1;  // which of scene.sprites, if one shows
};

ExpectedPixel ExpectedAt(const BoardScene& scene, int32_t x, int32_t y);

bool ReadPngPixels(const std::string& path, uint32_t format, Screen& screen, std::string& problem);

std::string HexColour(Rgb colour);

// Every pixel of the screen against the scene: each layer's (and the
// background's) mismatches counted, with the first of each named.
void ExpectScreenShows(const Screen& screen, const BoardScene& scene);



// Runs the ffight set under rompath/ffight in MAME for one emulated second
// and reads the last frame, the snapshot MAME saves as it ends.
void RunBoard(const std::string& rompath, Screen& screen);

inline const char* const kGraphicsImages[4] = {"ff-1m.3a", "ff-5m.7a", "ff-3m.5a", "ff-7m.9a"};  // Rom1 to Rom4

Bytes BigEndianWords(const std::vector<uint16_t>& words);

// The scene's set under folder/ffight: its tiles converted by Kelvane, its
// pages, palettes and background made into the start-up program.
void MakeSet(const BoardScene& scene, const TempFolder& folder);

// A layer that shows nothing: every cell code 0, outside every layer's range.
LayerScene EmptyLayer(int layer);

BoardScene EmptyScene();

bool WritePngPixels(const std::string& path, const Screen& picture);

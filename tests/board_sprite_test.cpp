// Sprite sheets cut by SpriteCut and shown through the example's sprites.s
// in MAME: every frame still at a known place, compared pixel for pixel with
// the sheet's frames drawn there (tests/board_screen.h works out the screen).
#include <gtest/gtest.h>

#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "tests/board_screen.h"
#include "tests/mame_support.h"
#include "tests/test_support.h"
#include "common/xorshift_random.h"

namespace {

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

// A scene picture cut by SceneCut and drawn again by TileView, from the
// pages or the entries it wrote: the picture comes back as the board shows
// it, each colour rounded to the board's 4 bits a component and every pixel
// of alpha below 128 transparent, (0, 0, 0, 0).
#include <gtest/gtest.h>

#include <array>

#include "tests/scene_support.h"
#include "tests/tileview_support.h"

namespace {

struct Scene {
  uint32_t width = 0, height = 0;
  Bytes rgba;
};

// A scene of cells in three sets of 15 colours, with transparent pixels of
// every alpha below 128 and opaque ones of every alpha from 128; some cells
// repeat an earlier one flipped, as scenes do.
Scene MakeScene(int tile_size, uint32_t cells_across, uint32_t cells_down, uint32_t seed) {
  const size_t side = static_cast<size_t>(tile_size);
  Bytes noise = PatternBytes(3 * 15 * 3 + 2 * cells_across * cells_down * side * side, seed);
  size_t next = 0;
  auto take = [&] { return noise[next++ % noise.size()]; };
  std::array<std::array<std::array<uint8_t, 3>, 15>, 3> sets;
  for (auto& set : sets)
    for (auto& colour : set) colour = {take(), take(), take()};
  Scene scene;
  scene.width = cells_across * static_cast<uint32_t>(tile_size);
  scene.height = cells_down * static_cast<uint32_t>(tile_size);
  scene.rgba.resize(4 * static_cast<size_t>(scene.width) * scene.height);
  auto pixel = [&](size_t cell, size_t x, size_t y) {
    const size_t column = cell % cells_across, row = cell / cells_across;
    return scene.rgba.data() + 4 * ((row * side + y) * scene.width + column * side + x);
  };
  for (size_t cell = 0; cell < static_cast<size_t>(cells_across) * cells_down; ++cell) {
    // For 8 x 8 the copy is two columns back, in a column of the same parity.
    const size_t back = tile_size == 8 ? 2 : 1;
    if (cell % 4 == 3 && cell >= back) {
      const bool flip_x = cell % 3 != 1, flip_y = cell % 3 != 0;
      for (size_t y = 0; y < side; ++y)
        for (size_t x = 0; x < side; ++x)
          std::copy_n(pixel(cell - back, flip_x ? side - 1 - x : x, flip_y ? side - 1 - y : y), 4, pixel(cell, x, y));
      continue;
    }
    const auto& set = sets[cell / 2 % 3];
    for (size_t y = 0; y < side; ++y) {
      for (size_t x = 0; x < side; ++x) {
        const uint8_t pick = take();
        const auto& colour = set[pick % 15];
        const bool transparent = pick >= 224;
        const uint8_t alpha = transparent ? static_cast<uint8_t>(take() % 128) : static_cast<uint8_t>(128 + take() % 128);
        uint8_t* at = pixel(cell, x, y);
        at[0] = colour[0];
        at[1] = colour[1];
        at[2] = colour[2];
        at[3] = alpha;
      }
    }
  }
  return scene;
}

// The scene as the board shows it: each component c as the 4-bit (c + 8) / 17
// shown as n x 0x11, alpha below 128 as (0, 0, 0, 0), every other pixel opaque;
// placed at the top left of a picture of width x height, the rest transparent.
Bytes BoardScene(const Scene& scene, uint32_t width, uint32_t height) {
  Bytes picture(4 * static_cast<size_t>(width) * height, 0);
  for (uint32_t y = 0; y < scene.height; ++y) {
    for (uint32_t x = 0; x < scene.width; ++x) {
      const uint8_t* from = scene.rgba.data() + 4 * (static_cast<size_t>(y) * scene.width + x);
      uint8_t* to = picture.data() + 4 * (static_cast<size_t>(y) * width + x);
      if (from[3] < 128) continue;
      for (int c = 0; c < 3; ++c) to[c] = static_cast<uint8_t>((from[c] + 8) / 17 * 0x11);
      to[3] = 255;
    }
  }
  return picture;
}

TEST(SceneCutThenTileView, GivesTheSceneBackAsTheBoardShowsIt) {
  const struct {
    int tile_size;
    uint32_t cells_across, cells_down;
    const char* format;
    int palette_base;
  } cases[] = {
      {8, 24, 10, "entries", 0},  {8, 70, 3, "pages", 3},   {16, 70, 3, "pages", 0},
      {16, 9, 5, "entries", 29},  {32, 5, 4, "pages", 1},   {32, 3, 2, "entries", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.tile_size) + " " + c.format + " base " + std::to_string(c.palette_base));
    TempFolder folder;
    Scene scene = MakeScene(c.tile_size, c.cells_across, c.cells_down, static_cast<uint32_t>(c.tile_size) + c.cells_across);
    RgbaPicture drawn;
    drawn.width = static_cast<int>(scene.width);
    drawn.height = static_cast<int>(scene.height);
    drawn.pixels = scene.rgba;
    WritePng(folder / "scene.png", drawn, PngKind::kRgba);
    const std::string base = std::to_string(c.palette_base);
    RunResult cut = RunProgram(SCENECUT_PATH,
                               {"--format", c.format, "--palette-base", base, std::to_string(c.tile_size), "0",
                                "scene.png", "rom1", "rom2", "rom3", "rom4", "scene.pal", "scene.scr"},
                               folder.path);
    ASSERT_EQ(cut.exit_status, 0) << cut.output;
    const bool pages = std::string(c.format) == "pages";
    const uint32_t pages_across = (c.cells_across + 63) / 64, pages_down = (c.cells_down + 63) / 64;
    const std::string across = std::to_string(pages ? pages_across : c.cells_across);
    RunResult view = RunProgram(TILEVIEW_PATH,
                                {"--palette-base", base, c.format, std::to_string(c.tile_size), across, "scene.scr",
                                 "rom1", "rom2", "rom3", "rom4", "scene.pal", "view.png"},
                                folder.path);
    ASSERT_EQ(view.exit_status, 0) << view.output;
    DecodedPng picture = DecodePng(folder / "view.png");
    const uint32_t side = static_cast<uint32_t>(c.tile_size);
    const uint32_t width = pages ? pages_across * 64 * side : scene.width;
    const uint32_t height = pages ? pages_down * 64 * side : scene.height;
    ASSERT_EQ(picture.width, width);
    ASSERT_EQ(picture.height, height);
    EXPECT_TRUE(SamePicture(picture.indices, BoardScene(scene, width, height), width, 4)) << "the scene did not come back";
  }
}

// Scenes written by Pillow and ImageMagick (RGBA, 16-bit, and RGB with a key
// colour), each from the picture beside them, cut at every tile size and
// shown by both modes.
TEST(SceneCutThenTileView, GivesBackScenesFromRealWriters) {
  const struct {
    const char* picture;
    std::vector<std::string> options;
  } cases[] = {{"pillow_rgba.png", {}},
               {"imagemagick_rgba.png", {}},
               {"imagemagick_rgba_16bit.png", {}},
               {"imagemagick_rgb_keyed.png", {"--transparent", "FF00FF"}}};
  const std::string fixtures = std::string(FIXTURE_DIR) + "/scene/";
  const RgbaPicture truth = ReadPam(fixtures + "source_rgba.pam");
  Scene source;
  source.width = static_cast<uint32_t>(truth.width);
  source.height = static_cast<uint32_t>(truth.height);
  source.rgba = truth.pixels;
  for (const auto& c : cases) {
    for (int tile_size : {8, 16, 32}) {
      for (const char* format : {"pages", "entries"}) {
        SCOPED_TRACE(std::string(c.picture) + " " + std::to_string(tile_size) + " " + format);
        TempFolder folder;
        WriteBytes(folder / "scene.png", ReadBytes(fixtures + c.picture));
        std::vector<std::string> arguments = c.options;
        const std::vector<std::string> rest = {"--format", format, std::to_string(tile_size), "0", "scene.png", "rom1",
                                               "rom2", "rom3", "rom4", "scene.pal", "scene.scr"};
        arguments.insert(arguments.end(), rest.begin(), rest.end());
        RunResult cut = RunProgram(SCENECUT_PATH, arguments, folder.path);
        ASSERT_EQ(cut.exit_status, 0) << cut.output;
        const bool pages = std::string(format) == "pages";
        const uint32_t side = static_cast<uint32_t>(tile_size);
        const uint32_t cells_across = source.width / side, cells_down = source.height / side;
        const uint32_t pages_across = (cells_across + 63) / 64, pages_down = (cells_down + 63) / 64;
        RunResult view = RunProgram(TILEVIEW_PATH,
                                    {format, std::to_string(tile_size),
                                     std::to_string(pages ? pages_across : cells_across), "scene.scr", "rom1", "rom2",
                                     "rom3", "rom4", "scene.pal", "view.png"},
                                    folder.path);
        ASSERT_EQ(view.exit_status, 0) << view.output;
        const uint32_t width = pages ? pages_across * 64 * side : source.width;
        const uint32_t height = pages ? pages_down * 64 * side : source.height;
        DecodedPng picture = DecodePng(folder / "view.png");
        ASSERT_EQ(picture.width, width);
        ASSERT_EQ(picture.height, height);
        EXPECT_TRUE(SamePicture(picture.indices, BoardScene(source, width, height), width, 4)) << "the scene did not come back";
      }
    }
  }
}

}  // namespace

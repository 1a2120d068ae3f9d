// Writes the sheets of bench/sprite_palettes.sh, every one drawn from two
// palettes of 15 board colours (no colour in both), and prints for each a
// line "NAME FRAMES FFD CUT": the palettes its blocks take on the grid at
// each frame's opaque pixels' top left, packed by first fit decreasing and
// as SpriteCut packs a cut's sets (PackColourSetsForCut: what it gives when
// no frame's grid moves), "-" where a block there holds more than 15 colours.
//
// A frame is a picture of whole blocks at a random place in its cell: left
// of column 16a palette A used whole, from 16a + d palette B; between them,
// when d > 0, four colours of A up to 16a + d and four of B up to 16(a + 1),
// other colours in each frame. The same seed draws the same sheets.
//   sprite_palette_inputs FOLDER
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "palettes/palette_packing.h"

namespace {

constexpr int kBlock = 16;
constexpr uint16_t kNone = 0xFFFF;  // a pixel outside the picture

uint16_t ColourA(int k) { return static_cast<uint16_t>(0xF00 | (k % 15) << 4); }
uint16_t ColourB(int k) { return static_cast<uint16_t>(0x00F | (k % 15) << 8); }

struct Frame {
  int x = 0, y = 0;           // the picture's place in its cell
  int columns = 3, rows = 2;  // the picture's size in blocks
  int a = 1, d = 0;           // the edge: 16a + d
  int band_a = 0, band_b = 0; // the first of the four colours of each near it
};

uint16_t PixelOf(const Frame& f, int x, int y) {
  if (x < kBlock * f.a) return ColourA(x + y);
  if (x < kBlock * f.a + f.d) return ColourA(f.band_a + y % 4);
  if (f.d > 0 && x < kBlock * (f.a + 1)) return ColourB(f.band_b + y % 4);
  return ColourB(x + y);
}

int Below(std::mt19937& random, int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); }

// The sheets of 64 x 48 frames: a 48 x 32 picture at a random place, the
// edge 1 to 15 pixels past its first 16 columns (d = 0: on it).
Frame OffsetFrame(std::mt19937& random, bool on_the_block) {
  Frame f;
  f.x = Below(random, 17), f.y = Below(random, 17);
  f.d = on_the_block ? 0 : 1 + Below(random, 15);
  f.band_a = Below(random, 15), f.band_b = Below(random, 15);
  return f;
}

// Random frames in 64 x 64 cells: 2 to 4 blocks across, 1 to 3 down, the
// edge after any block but the last, d 0 to 15.
Frame RandomFrame(std::mt19937& random) {
  Frame f;
  f.columns = 2 + Below(random, 3), f.rows = 1 + Below(random, 3);
  f.a = 1 + Below(random, f.columns - 1);
  f.d = Below(random, 16);
  f.x = Below(random, 64 - kBlock * f.columns + 1), f.y = Below(random, 64 - kBlock * f.rows + 1);
  f.band_a = Below(random, 15), f.band_b = Below(random, 15);
  return f;
}

struct Sheet {
  std::string name;
  int cell_width = 64, cell_height = 48;
  std::vector<Frame> frames;
};

// The palettes of the blocks on the grid at each picture's top left (the
// opaque pixels' top left: every picture is opaque throughout).
void PrintPalettesOnTopLeftGrids(const Sheet& sheet) {
  std::vector<ColourSet> sets;
  ColourSetIndex index;
  bool fits = true;
  for (const Frame& f : sheet.frames) {
    const int width = kBlock * f.columns, height = kBlock * f.rows;
    std::vector<uint16_t> all, block;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) all.push_back(PixelOf(f, x, y));
    }
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    if (all.size() <= kPaletteColours) {  // a frame of one set
      FindOrAddColourSet(index, sets, all.data(), all.size());
      continue;
    }
    for (int by = 0; by < height; by += kBlock) {
      for (int bx = 0; bx < width; bx += kBlock) {
        block.clear();
        for (int y = by; y < by + kBlock; ++y) {
          for (int x = bx; x < bx + kBlock; ++x) block.push_back(PixelOf(f, x, y));
        }
        std::sort(block.begin(), block.end());
        block.erase(std::unique(block.begin(), block.end()), block.end());
        if (block.size() > kPaletteColours) {
          fits = false;
          continue;
        }
        FindOrAddColourSet(index, sets, block.data(), block.size());
      }
    }
  }
  if (!fits) {
    std::printf("%s %zu - -\n", sheet.name.c_str(), sheet.frames.size());
    return;
  }
  std::printf("%s %zu %zu %zu\n", sheet.name.c_str(), sheet.frames.size(), PackFirstFitDecreasing(sets).palettes.size(),
              PackColourSetsForCut(sets, 32, 0).palettes.size());
}

// The sheet's pixels as 0xRGB or kNone: frames in cells left to right,
// `across` a row (trimmed: each picture alone, side by side in one row).
std::vector<uint16_t> DrawSheet(const Sheet& sheet, int across, bool trimmed, int& width, int& height) {
  const int count = static_cast<int>(sheet.frames.size());
  if (trimmed) {
    width = 0, height = 0;
    for (const Frame& f : sheet.frames) width += kBlock * f.columns, height = std::max(height, kBlock * f.rows);
  } else {
    width = sheet.cell_width * across, height = sheet.cell_height * ((count + across - 1) / across);
  }
  std::vector<uint16_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), kNone);
  int left = 0;
  for (int i = 0; i < count; ++i) {
    const Frame& f = sheet.frames[static_cast<size_t>(i)];
    const int x0 = trimmed ? left : i % across * sheet.cell_width + f.x;
    const int y0 = trimmed ? 0 : i / across * sheet.cell_height + f.y;
    for (int y = 0; y < kBlock * f.rows; ++y) {
      for (int x = 0; x < kBlock * f.columns; ++x) {
        pixels[static_cast<size_t>(y0 + y) * static_cast<size_t>(width) + static_cast<size_t>(x0 + x)] = PixelOf(f, x, y);
      }
    }
    left += kBlock * f.columns;
  }
  return pixels;
}

bool WriteRgba(const std::string& path, const std::vector<uint16_t>& pixels, int width, int height) {
  std::vector<uint8_t> rgba;
  rgba.reserve(pixels.size() * 4);
  for (uint16_t c : pixels) {
    const bool none = c == kNone;
    rgba.insert(rgba.end(), {static_cast<uint8_t>(none ? 0 : (c >> 8 & 15) * 17),
                             static_cast<uint8_t>(none ? 0 : (c >> 4 & 15) * 17),
                             static_cast<uint8_t>(none ? 0 : (c & 15) * 17), static_cast<uint8_t>(none ? 0 : 255)});
  }
  return WriteBenchRgbaPng(path, rgba, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
}

// RGB, the pixels outside the pictures in the key colour FF00FF (in neither palette).
bool WriteKeyedRgb(const std::string& path, const std::vector<uint16_t>& pixels, int width, int height) {
  std::vector<uint8_t> rgb;
  rgb.reserve(pixels.size() * 3);
  for (uint16_t c : pixels) {
    if (c == kNone) {
      rgb.insert(rgb.end(), {0xFF, 0x00, 0xFF});
    } else {
      rgb.insert(rgb.end(), {static_cast<uint8_t>((c >> 8 & 15) * 17), static_cast<uint8_t>((c >> 4 & 15) * 17),
                             static_cast<uint8_t>((c & 15) * 17)});
    }
  }
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width), image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  const int written = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr);
  png_image_free(&image);
  return written != 0;
}

// Aseprite's array form, every frame trimmed to its picture.
bool WriteAsepriteJson(const std::string& path, const Sheet& sheet, const std::string& image, int width, int height) {
  FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return false;
  std::fprintf(file, "{ \"frames\": [\n");
  int left = 0;
  for (size_t i = 0; i < sheet.frames.size(); ++i) {
    const Frame& f = sheet.frames[i];
    const int w = kBlock * f.columns, h = kBlock * f.rows;
    std::fprintf(file,
                 "  { \"filename\": \"%s %zu.aseprite\", \"frame\": { \"x\": %d, \"y\": 0, \"w\": %d, \"h\": %d },\n"
                 "    \"rotated\": false, \"trimmed\": true,\n"
                 "    \"spriteSourceSize\": { \"x\": %d, \"y\": %d, \"w\": %d, \"h\": %d },\n"
                 "    \"sourceSize\": { \"w\": %d, \"h\": %d }, \"duration\": 100 }%s\n",
                 sheet.name.c_str(), i, left, w, h, f.x, f.y, w, h, sheet.cell_width, sheet.cell_height,
                 i + 1 < sheet.frames.size() ? "," : "");
    left += w;
  }
  std::fprintf(file,
               " ],\n \"meta\": { \"app\": \"https://www.aseprite.org/\", \"image\": \"%s\", \"format\": \"RGBA8888\",\n"
               "  \"size\": { \"w\": %d, \"h\": %d }, \"scale\": \"1\" }\n}\n",
               image.c_str(), width, height);
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string folder = argv[1];
  bool ok = true;
  // The sheets of 64 x 48 frames, each the first frames of the largest.
  std::mt19937 random(2027);
  Sheet offset{"offset", 64, 48, {}};
  for (int i = 0; i < 200; ++i) offset.frames.push_back(OffsetFrame(random, false));
  for (int count : {4, 8, 12, 24, 200}) {
    Sheet sheet = offset;
    sheet.frames.resize(static_cast<size_t>(count));
    sheet.name = "offset_" + std::to_string(count);
    int width = 0, height = 0;
    const std::vector<uint16_t> pixels = DrawSheet(sheet, std::min(count, 12), false, width, height);
    ok = WriteRgba(folder + "/" + sheet.name + ".png", pixels, width, height) && ok;
    PrintPalettesOnTopLeftGrids(sheet);
  }
  // An Aseprite sheet of 12 trimmed frames, and a keyed RGB grid of 12, of
  // each kind: the edge on a block's edge (d = 0) or past it.
  for (bool on_the_block : {true, false}) {
    const std::string kind = on_the_block ? "on_block" : "offset";
    Sheet sheet{"aseprite_" + kind, 64, 48, {}};
    for (int i = 0; i < 12; ++i) sheet.frames.push_back(OffsetFrame(random, on_the_block));
    int width = 0, height = 0;
    std::vector<uint16_t> pixels = DrawSheet(sheet, 12, true, width, height);
    ok = WriteRgba(folder + "/" + sheet.name + ".png", pixels, width, height) && ok;
    ok = WriteAsepriteJson(folder + "/" + sheet.name + ".json", sheet, sheet.name + ".png", width, height) && ok;
    PrintPalettesOnTopLeftGrids(sheet);
    sheet.name = "keyed_" + kind;
    for (Frame& f : sheet.frames) f = OffsetFrame(random, on_the_block);
    pixels = DrawSheet(sheet, 4, false, width, height);
    ok = WriteKeyedRgb(folder + "/" + sheet.name + ".png", pixels, width, height) && ok;
    PrintPalettesOnTopLeftGrids(sheet);
  }
  // Random sheets of 24 frames in 64 x 64 cells.
  for (int s = 1; s <= 3; ++s) {
    Sheet sheet{"random_" + std::to_string(s), 64, 64, {}};
    for (int i = 0; i < 24; ++i) sheet.frames.push_back(RandomFrame(random));
    int width = 0, height = 0;
    const std::vector<uint16_t> pixels = DrawSheet(sheet, 8, false, width, height);
    ok = WriteRgba(folder + "/" + sheet.name + ".png", pixels, width, height) && ok;
    PrintPalettesOnTopLeftGrids(sheet);
  }
  return ok ? 0 : 1;
}

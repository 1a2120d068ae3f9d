// Writes RomSet's benchmark manifest and its material: 20 scenes of 512 x 256
// on scroll2, each of 16 x 16 cells drawn from one pool of 256 tiles in 4
// palettes of 15 colours (placed at random, flipped at random, so the scenes
// share most of their tiles), and 10 sprite sheets of 256 x 256, each 16
// frames of 64 x 64 from a design of blobs in one palette; big.toml names
// them all, with a program image of 256 KiB.
//   romset_inputs FOLDER
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_data.h"

namespace {

constexpr uint32_t kSceneWidth = 512, kSceneHeight = 256, kSide = 16;
constexpr int kPoolTiles = 256, kPalettes = 4, kScenes = 20, kSheets = 10;
constexpr uint32_t kSheetSide = 256, kFrame = 64;

// Pen 15 leaves the pixel as it was, which is transparent only because both callers start from a
// zeroed buffer. Levels are multiples of 17, so 0 to 15 spreads over 0 to 255. Green depends on
// the palette alone, so no two palettes share a colour: pen 14 of palette 3 gives 238, 153, 17.
// The caller must keep x and y inside the picture.
void PutPixel(std::vector<uint8_t>& rgba, uint32_t width, uint32_t x, uint32_t y, int pen, int palette) {
  if (pen == 15) return;
  uint8_t* out = rgba.data() + 4 * (static_cast<size_t>(y) * width + x);
  out[0] = static_cast<uint8_t>(17 * pen);
  out[1] = static_cast<uint8_t>(17 * (palette * 3));
  out[2] = static_cast<uint8_t>(17 * ((pen + palette) % 16));
  out[3] = 0xFF;
}

std::vector<uint8_t> DrawScene(const std::vector<uint8_t>& pool, int scene) {
  // Four bytes for each of the 32 x 16 cells, 2048 in all. The second argument runs from 100 to
  // 119 over the scenes, apart from the pool's 99 and the sheets' 200 to 209.
  std::vector<uint8_t> noise = MakeBenchBytes(4 * (kSceneWidth / kSide) * (kSceneHeight / kSide), 100 + static_cast<uint32_t>(scene));
  size_t next = 0;
  std::vector<uint8_t> rgba(static_cast<size_t>(kSceneWidth) * kSceneHeight * 4, 0);
  for (uint32_t cy = 0; cy < kSceneHeight / kSide; ++cy) {
    for (uint32_t cx = 0; cx < kSceneWidth / kSide; ++cx) {
      const int tile = (noise[next] | noise[next + 1] << 8) % kPoolTiles;
      const bool flip_x = (noise[next + 2] & 1) != 0, flip_y = (noise[next + 2] & 2) != 0;
      next += 4;
      for (uint32_t y = 0; y < kSide; ++y) {
        for (uint32_t x = 0; x < kSide; ++x) {
          // A flip mirrors the pixel read, not the one written: with flip_x, x = 0 reads column
          // 15.
          const uint32_t sx = flip_x ? kSide - 1 - x : x, sy = flip_y ? kSide - 1 - y : y;
          // The palette follows from the tile number, so a tile keeps its colours in every scene.
          // Tile 2, row 1, column 3 is pool byte (2 * 16 + 1) * 16 + 3 = 531.
          PutPixel(rgba, kSceneWidth, cx * kSide + x, cy * kSide + y, pool[(static_cast<size_t>(tile) * kSide + sy) * kSide + sx],
                   tile % kPalettes);
        }
      }
    }
  }
  return rgba;
}

std::vector<uint8_t> DrawSheet(int sheet) {
  // Each frame takes 12 bytes, four for each of its three blobs; more frames or blobs need a
  // larger count here.
  std::vector<uint8_t> noise = MakeBenchBytes(16 * 12, 200 + static_cast<uint32_t>(sheet));
  std::vector<uint8_t> rgba(static_cast<size_t>(kSheetSide) * kSheetSide * 4, 0);
  size_t next = 0;
  for (uint32_t f = 0; f < 16; ++f) {
    const uint32_t fx = f % 4 * kFrame, fy = f / 4 * kFrame;
    for (int blob = 0; blob < 3; ++blob) {
      const uint32_t w = 8 + noise[next++] % 40, h = 8 + noise[next++] % 40;
      // w and h are 8 to 47, so neither divisor falls below 17, and x0 + w is at most 63: no blob
      // spills into the next frame.
      const uint32_t x0 = noise[next++] % (kFrame - w), y0 = noise[next++] % (kFrame - h);
      for (uint32_t y = 0; y < h; ++y) {
        // The pen stays below 15, so blobs are opaque and a later one overwrites an earlier one
        // where they overlap.
        for (uint32_t x = 0; x < w; ++x) PutPixel(rgba, kSheetSide, fx + x0 + x, fy + y0 + y, static_cast<int>((x ^ y) % 15), 0);
      }
    }
  }
  return rgba;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string folder = argv[1];
  std::vector<uint8_t> pool = MakeBenchBytes(static_cast<size_t>(kPoolTiles) * kSide * kSide, 99);
  // PutPixel needs pens of 0 to 15; about one in 16 becomes the transparent 15.
  for (uint8_t& pen : pool) pen %= 16;
  std::ofstream manifest(folder + "/big.toml");
  manifest << "[set]\nboard = \"ffight\"\nprogram = \"program.bin\"\n";
  for (int i = 0; i < kScenes; ++i) {
    const std::string name = "scene" + std::to_string(i);
    if (!WriteBenchRgbaPng(folder + "/" + name + ".png", DrawScene(pool, i), kSceneWidth, kSceneHeight)) return 1;
    manifest << "\n[[scene]]\nname = \"" << name << "\"\npicture = \"" << name << ".png\"\nlayer = \"scroll2\"\n";
  }
  for (int i = 0; i < kSheets; ++i) {
    const std::string name = "sheet" + std::to_string(i);
    if (!WriteBenchRgbaPng(folder + "/" + name + ".png", DrawSheet(i), kSheetSide, kSheetSide)) return 1;
    manifest << "\n[[sprite]]\nname = \"" << name << "\"\nsheet = \"" << name << ".png\"\nframe = \"64x64\"\n";
  }
  const std::vector<uint8_t> program = MakeBenchBytes(262144, 7);
  std::ofstream(folder + "/program.bin", std::ios::binary).write(reinterpret_cast<const char*>(program.data()),
                                                                static_cast<std::streamsize>(program.size()));
  // A stream that failed to open keeps its failed state through every write, so this one test
  // covers the whole manifest text.
  return manifest ? 0 : 1;
}

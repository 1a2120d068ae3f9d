// Writes the whole-run benchmark's scene: a 4096 x 2048 RGBA PNG of 16 x 16
// cells drawn from 1024 tiles in 16 palettes of 15 colours, placed at random
// and flipped at random, pen 15 transparent (alpha 0), written with libpng's
// simplified writer.
//   scene_inputs FOLDER
#include <png.h>
#include <string>
#include <vector>

#include "bench/bench_data.h"

namespace {

constexpr png_uint_32 kWidth = 4096, kHeight = 2048;
constexpr int kTiles = 1024, kPalettes = 16, kSide = 16;

std::vector<uint8_t> DrawScene() {
  std::vector<uint8_t> noise = MakeBenchBytes(kTiles * kSide * kSide + 2 * (kWidth / kSide) * (kHeight / kSide), 23);
  size_t next = 0;
  uint8_t colours[kPalettes][15][3];
  for (int p = 0; p < kPalettes; ++p) {
    for (int k = 0; k < 15; ++k) {
      // Distinct board colours: palette p's colours differ in red and blue.
      colours[p][k][0] = static_cast<uint8_t>(17 * k);
      colours[p][k][1] = static_cast<uint8_t>(17 * (p % 16));
      colours[p][k][2] = static_cast<uint8_t>(17 * ((k + p) % 16));
    }
  }
  std::vector<uint8_t> pens(kTiles * kSide * kSide);
  for (size_t i = 0; i < pens.size(); ++i) pens[i] = noise[next++] % 16;
  std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
  for (png_uint_32 cy = 0; cy < kHeight / kSide; ++cy) {
    for (png_uint_32 cx = 0; cx < kWidth / kSide; ++cx) {
      const int tile = (noise[next] | noise[next + 1] << 8) % kTiles;
      const int flip = noise[next + 1] >> 6;
      next += 2;
      const int palette = tile % kPalettes;
      for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
          const int from_x = (flip & 1) ? kSide - 1 - x : x, from_y = (flip & 2) ? kSide - 1 - y : y;
          const uint8_t pen = pens[static_cast<size_t>(tile * kSide * kSide + from_y * kSide + from_x)];
          uint8_t* out = rgba.data() + 4 * ((cy * kSide + static_cast<png_uint_32>(y)) * kWidth + cx * kSide + static_cast<png_uint_32>(x));
          if (pen == 15) continue;  // transparent black
          out[0] = colours[palette][pen][0];
          out[1] = colours[palette][pen][1];
          out[2] = colours[palette][pen][2];
          out[3] = 0xFF;
        }
      }
    }
  }
  return rgba;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  return WriteBenchRgbaPng(std::string(argv[1]) + "/scene.png", DrawScene(), kWidth, kHeight) ? 0 : 1;
}

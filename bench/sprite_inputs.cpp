// Writes the whole-run benchmark's sprite sheet: a 4096 x 4096 RGBA PNG of
// 64 x 64 frames (4096 of them) drawn from 64 designs of blobs in 8
// palettes of 15 colours, each placed as it is or mirrored, pen 15
// transparent (alpha 0), written with libpng's simplified writer.
//   sprite_inputs FOLDER
#include <png.h>
#include <string>
#include <vector>

#include "bench/bench_data.h"

namespace {

constexpr png_uint_32 kSide = 4096;
constexpr int kFrame = 64, kDesigns = 64, kPalettes = 8;

std::vector<uint8_t> DrawSheet() {
  std::vector<uint8_t> noise = MakeBenchBytes(kDesigns * kFrame * kFrame + 2 * (kSide / kFrame) * (kSide / kFrame) + 4096, 31);
  size_t next = 0;
  // Each design: a few rectangles of noise pens, the rest transparent.
  std::vector<uint8_t> designs(static_cast<size_t>(kDesigns) * kFrame * kFrame, 15);
  for (int d = 0; d < kDesigns; ++d) {
    for (int blob = 0; blob < 3; ++blob) {
      const int w = 8 + noise[next++] % 40, h = 8 + noise[next++] % 40;
      const int x0 = noise[next++] % (kFrame - w), y0 = noise[next++] % (kFrame - h);
      for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) designs[static_cast<size_t>((d * kFrame + y) * kFrame + x)] = noise[next++] % 15;
      }
    }
  }
  std::vector<uint8_t> rgba(static_cast<size_t>(kSide) * kSide * 4);
  for (png_uint_32 fy = 0; fy < kSide / kFrame; ++fy) {
    for (png_uint_32 fx = 0; fx < kSide / kFrame; ++fx) {
      const int design = noise[next++] % kDesigns;
      const bool mirrored = (noise[next++] & 1) != 0;
      const int palette = design % kPalettes;
      for (int y = 0; y < kFrame; ++y) {
        for (int x = 0; x < kFrame; ++x) {
          const int from_x = mirrored ? kFrame - 1 - x : x;
          const uint8_t pen = designs[static_cast<size_t>((design * kFrame + y) * kFrame + from_x)];
          if (pen == 15) continue;
          uint8_t* out = rgba.data() + 4 * ((fy * kFrame + static_cast<png_uint_32>(y)) * kSide + fx * kFrame + static_cast<png_uint_32>(x));
          out[0] = static_cast<uint8_t>(17 * pen);
          out[1] = static_cast<uint8_t>(17 * (palette * 2));
          out[2] = static_cast<uint8_t>(17 * ((pen + palette) % 16));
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
  return WriteBenchRgbaPng(std::string(argv[1]) + "/sprites.png", DrawSheet(), kSide, kSide) ? 0 : 1;
}

/*
 * Runs the tile encoder over a table of small pictures, each listing the bytes of the four ROM
 * images it should change. For every case the test loads the images and an expected copy with the
 * same patterned bytes, patches the listed changes into the copy, encodes the picture and compares
 * all four images whole. A byte written outside the listed ranges therefore fails a case just as a
 * wrong plane byte does.
 */
#include <gtest/gtest.h>

#include <functional>
#include <cstring>
#include <memory>

#include "tests/test_support.h"
#include "tests/whole_picture.h"

namespace {

// One run of bytes expected in one image. The test copies it in without a bounds check, so at plus
// the length of bytes must stay within kRomImageSize.
struct Change {
  int rom;  // 1 to 4
  size_t at;
  Bytes bytes;
};

Bytes Repeat(uint8_t value, size_t count) { return Bytes(count, value); }

// Every fourth byte from 2 on is 0xFF, the rest 0: Rom2 of a 32 x 32 tile
// whose pixels 16 to 23 are 1.
Bytes ThirdGroupPlaneZero() {
  // 32 rows of 4 bytes in each image. In Rom2 a row's bytes 0 and 1 are planes 0 and 1 of pixels 0
  // to 7, bytes 2 and 3 those of pixels 16 to 23, so pen 1 sets only byte 2.
  Bytes bytes(128, 0);
  for (size_t i = 2; i < 128; i += 4) bytes[i] = 0xFF;
  return bytes;
}

struct EncodeCase {
  const char* name;
  int32_t tile_size;
  int32_t offset;
  int32_t width, height;
  std::function<uint8_t(int x, int y)> pixel;
  // Offset plus the bytes the picture takes in one image: ten 8 x 8 tiles of 16 bytes from 1000
  // give 1160.
  int32_t next_offset;
  std::vector<Change> changes;  // everything else keeps the loaded bytes
};

TEST(EncodeTileRow, WritesTheBitPlanesOfEachTileAndNothingElse) {
  const EncodeCase cases[] = {
      {"8x8 top row 15..8", 8, 0, 8, 8,
       [](int x, int y) { return static_cast<uint8_t>(y == 0 ? 15 - x : 0); }, 16,
       {{1, 0, HexBytes("AA CC") + Repeat(0, 14)}, {3, 0, HexBytes("F0 FF") + Repeat(0, 14)}}},
      {"8x8 only the low four bits count", 8, 0, 8, 8,
       [](int x, int y) {
         // The low halves alternate 15 and 0, so every plane's byte is 10101010, or AA, whatever
         // the high halves hold.
         const uint8_t row[] = {0x1F, 0xF0, 0x0F, 0x00, 0xFF, 0x10, 0x8F, 0x70};
         return y == 0 ? row[x] : uint8_t{0};
       },
       16, {{1, 0, HexBytes("AA AA") + Repeat(0, 14)}, {3, 0, HexBytes("AA AA") + Repeat(0, 14)}}},
      {"16x16 left half 15 at Offset 100", 16, 100, 16, 16,
       [](int x, int) { return static_cast<uint8_t>(x < 8 ? 15 : 0); }, 132,
       {{1, 100, Repeat(0, 32)}, {2, 100, Repeat(0xFF, 32)}, {3, 100, Repeat(0, 32)},
        {4, 100, Repeat(0xFF, 32)}}},
      {"16x16 planes to their bytes", 16, 0, 16, 16,
       [](int x, int y) {
         if (y != 0) return uint8_t{0};
         // Pixels 0 to 3 set one plane each: 80 and 40 in Rom2, 20 and 10 in Rom4. Pixel 8 (3) and
         // pixel 15 (12) do the same for Rom1 and Rom3.
         const uint8_t row[] = {1, 2, 4, 8, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 12};
         return row[x];
       },
       32,
       {{1, 0, HexBytes("80 80") + Repeat(0, 30)}, {2, 0, HexBytes("80 40") + Repeat(0, 30)},
        {3, 0, HexBytes("01 01") + Repeat(0, 30)}, {4, 0, HexBytes("20 10") + Repeat(0, 30)}}},
      {"32x32 pixels 16..23 are 1", 32, 0, 32, 32,
       [](int x, int) { return static_cast<uint8_t>(x >= 16 && x < 24 ? 1 : 0); }, 128,
       {{1, 0, Repeat(0, 128)}, {2, 0, ThirdGroupPlaneZero()}, {3, 0, Repeat(0, 128)},
        {4, 0, Repeat(0, 128)}}},
      {"32x32 each group to its slot byte", 32, 0, 32, 32,
       [](int x, int y) { return static_cast<uint8_t>(y == 1 && x % 8 == 0 ? 1 + x / 8 : 0); },
       128,
       // Row 1's slot is bytes 4..7: g0 (1) and g2 (3) in Rom2, g1 (2) and
       // g3 (4 = plane 2) in Rom1 and Rom3.
       {{1, 0, Repeat(0, 4) + HexBytes("00 80 00 00") + Repeat(0, 120)},
        {2, 0, Repeat(0, 4) + HexBytes("80 00 80 80") + Repeat(0, 120)},
        {3, 0, Repeat(0, 4) + HexBytes("00 00 80 00") + Repeat(0, 120)},
        {4, 0, Repeat(0, 128)}}},
      {"40x16 of 8x8: the sixth tile starts the second tile row", 8, 1000, 40, 16,
       [](int x, int y) { return static_cast<uint8_t>(x == 0 && y == 8 ? 1 : 0); }, 1160,
       {{1, 1000, Repeat(0, 80) + HexBytes("80 00") + Repeat(0, 78)}, {3, 1000, Repeat(0, 160)}}},
      {"odd Offset", 16, 7, 16, 16, [](int, int) { return uint8_t{0}; }, 39,
       {{1, 7, Repeat(0, 32)}, {2, 7, Repeat(0, 32)}, {3, 7, Repeat(0, 32)}, {4, 7, Repeat(0, 32)}}},
      {"empty picture", 16, 64, 0, 0, [](int, int) { return uint8_t{0}; }, 64, {}},
      {"last bytes of the images", 32, 524288 - 128, 32, 32, [](int, int) { return uint8_t{15}; },
       524288,
       {{1, 524160, Repeat(0xFF, 128)}, {2, 524160, Repeat(0xFF, 128)},
        {3, 524160, Repeat(0xFF, 128)}, {4, 524160, Repeat(0xFF, 128)}}},
  };
  auto roms = std::make_unique<RomImageSet>();
  auto expected = std::make_unique<RomImageSet>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int r = 0; r < 4; ++r) {
      // Each image has its own seed, so bytes that land in the wrong image show up.
      Bytes loaded = PatternBytes(kRomImageSize, static_cast<uint32_t>(r + 1));
      std::copy(loaded.begin(), loaded.end(), roms->rom[r]);
      std::copy(loaded.begin(), loaded.end(), expected->rom[r]);
    }
    for (const auto& change : c.changes) {
      std::copy(change.bytes.begin(), change.bytes.end(), expected->rom[change.rom - 1] + change.at);
    }
    Bytes pixels;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) pixels.push_back(c.pixel(x, y));
    EXPECT_EQ(EncodeWholePicture(pixels, c.width, c.height, c.tile_size, c.offset, *roms), c.next_offset);
    for (int r = 0; r < 4; ++r) {
      EXPECT_EQ(std::memcmp(roms->rom[r], expected->rom[r], kRomImageSize), 0) << "Rom" << r + 1;
    }
  }
}

}  // namespace

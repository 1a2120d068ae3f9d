// The SSSE3 forms of the tile encoder and of tile drawing against their
// plain forms, on random tiles: every byte they write must be the same.
// In a -DCPS1_PLAIN build, or on a processor without SSSE3, both calls would
// take the plain code, so the tests are skipped; tests/run_all.sh runs the
// whole suite on that build too, where the plain code is tested against the
// board on its own.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/cpu_features.h"
#include "board/tile_encoder.h"
#include "tile_viewer/tile_render.h"
#include "common/work_memory.h"

namespace {

struct Random {
  uint64_t state;
  uint32_t Next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
  uint32_t Below(uint32_t bound) { return Next() % bound; }
};

bool FastFormRuns() {
#if defined(__x86_64__)
  return HasSsse3();
#else
  return false;
#endif
}

// Skips the test where both forms are the plain code.
class PlainAndFast : public testing::Test {
 protected:
  void SetUp() override {
    if (!FastFormRuns()) GTEST_SKIP() << "no SSSE3 form in this build or on this processor";
  }
};

void FillRandom(Random& random, uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(random.Next());
}

// The index of the first byte that differs, or -1.
long FirstDifference(const uint8_t* a, const uint8_t* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (a[i] != b[i]) return static_cast<long>(i);
  }
  return -1;
}

TEST_F(PlainAndFast, TileEncoderWritesTheSameImages) {
  WorkspacePointer<RomImageSet> plain = MakeWorkspace<RomImageSet>();
  WorkspacePointer<RomImageSet> fast = MakeWorkspace<RomImageSet>();
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(fast, nullptr);
  Random random{23};
  for (int32_t tile_size : {8, 16, 32}) {
    // One tile, an odd number of tiles (the 8 x 8 form takes two a step) and
    // a long row; pixel values past 15 too, of which a tile keeps 4 bits.
    for (size_t tiles : {size_t{1}, size_t{3}, size_t{7}, size_t{64}}) {
      const size_t width = tiles * static_cast<size_t>(tile_size);
      std::vector<uint8_t> band(width * static_cast<size_t>(tile_size));
      FillRandom(random, band.data(), band.size());
      FillRandom(random, &plain->rom[0][0], sizeof plain->rom);
      std::memcpy(fast->rom, plain->rom, sizeof plain->rom);
      const size_t position = static_cast<size_t>(TileStride(tile_size)) * random.Below(64);
      const size_t plain_end = EncodeTileRowPlain(band.data(), width, tile_size, position, *plain);
      const size_t fast_end = EncodeTileRow(band.data(), width, tile_size, position, *fast);
      EXPECT_EQ(plain_end, fast_end);
      for (int image = 0; image < 4; ++image) {
        EXPECT_EQ(FirstDifference(plain->rom[image], fast->rom[image], kRomImageSize), -1)
            << "Rom" << image + 1 << ", tile size " << tile_size << ", " << tiles << " tiles";
      }
    }
  }
}

TEST_F(PlainAndFast, TileDrawingGathersAndDecodesTheSame) {
  WorkspacePointer<RomImageSet> roms = MakeWorkspace<RomImageSet>();
  ASSERT_NE(roms, nullptr);
  Random random{41};
  FillRandom(random, &roms->rom[0][0], sizeof roms->rom);
  for (int32_t tile_size : {8, 16, 32}) {
    const uint32_t stride = static_cast<uint32_t>(TileStride(tile_size));
    const size_t groups = GroupsOfCell(tile_size);
    for (size_t count : {size_t{1}, size_t{5}, size_t{9}, size_t{40}}) {
      std::vector<TileCell> cells(count);
      for (TileCell& cell : cells) {
        cell = {random.Below(static_cast<uint32_t>(kRomImageSize) / stride) * stride, random.Below(2) == 0,
                random.Below(2) == 0, random.Below(2) == 0};
      }
      // A whole row of tiles (the fast form), and some of its rows (the
      // plain form either way), in a band wider than the cells.
      const uint32_t size = static_cast<uint32_t>(tile_size);
      const uint32_t row_choices[][2] = {{0, size}, {0, size / 2}, {size / 2, size / 2}, {size - 1, 1}};
      for (const auto& [first_row, rows] : row_choices) {
        const size_t band_width = count * groups + 3;
        std::vector<uint32_t> plain(band_width * rows, 0xA5A5A5A5u), fast(plain);
        GatherTileBandPlain(*roms, tile_size, cells.data(), count, first_row, rows, band_width, plain.data());
        GatherTileBand(*roms, tile_size, cells.data(), count, first_row, rows, band_width, fast.data());
        ASSERT_EQ(FirstDifference(reinterpret_cast<const uint8_t*>(plain.data()),
                                  reinterpret_cast<const uint8_t*>(fast.data()), plain.size() * 4),
                  -1)
            << "tile size " << tile_size << ", " << count << " cells, rows " << first_row << " to "
            << first_row + rows - 1;
        // Each row of the band as packed pixels.
        for (uint32_t k = 0; k < rows; ++k) {
          const size_t drawn = count * groups;
          std::vector<uint8_t> plain_pixels(4 * drawn + 1, 0x5A), fast_pixels(plain_pixels);
          DrawBandRowPlain(plain.data() + k * band_width, drawn, plain_pixels.data());
          DrawBandRow(plain.data() + k * band_width, drawn, fast_pixels.data());
          ASSERT_EQ(FirstDifference(plain_pixels.data(), fast_pixels.data(), plain_pixels.size()), -1)
              << "tile size " << tile_size << ", " << count << " cells, band row " << k;
        }
      }
    }
  }
}

// Groups of any value, in counts that are and aren't a multiple of the four
// the fast decoder takes a step.
TEST_F(PlainAndFast, DecodingAnyGroupsGivesTheSamePixels) {
  Random random{5};
  for (size_t count = 0; count <= 37; ++count) {
    std::vector<uint32_t> groups(count);
    for (uint32_t& group : groups) group = random.Next();
    std::vector<uint8_t> plain(4 * count + 1, 0x77), fast(plain);
    DrawBandRowPlain(groups.data(), count, plain.data());
    DrawBandRow(groups.data(), count, fast.data());
    EXPECT_EQ(FirstDifference(plain.data(), fast.data(), plain.size()), -1) << count << " groups";
  }
}

}  // namespace

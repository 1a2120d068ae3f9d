// TileView's row drawing against the board decoder: random image contents
// drawn through every tile size, flip and 8 x 8 half, in bands of every
// height a picture can give (whole rows of tiles, and the pieces of them that
// wide pictures draw at a time), pixel for pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "tests/board_decoder.h"
#include "tile_viewer/layer_view.h"
#include "tests/test_support.h"
#include "tile_viewer/tile_render.h"
#include "tile_viewer/tile_views.h"

namespace {

struct Images {
  std::unique_ptr<RomImageSet> set = std::make_unique<RomImageSet>();
  RomFiles files;
};

Images RandomImages(uint32_t seed) {
  Images images;
  std::vector<uint8_t>* files[4] = {&images.files.rom1, &images.files.rom2, &images.files.rom3, &images.files.rom4};
  for (uint32_t r = 0; r < 4; ++r) {
    *files[r] = PatternBytes(kRomImageSize, seed + r);
    std::copy(files[r]->begin(), files[r]->end(), images.set->rom[r]);
  }
  return images;
}

// The cell's pixels as the board shows them, row by row: its tile's, mirrored.
Bytes BoardCell(const RomFiles& roms, int32_t tile_size, size_t code, const TileCell& cell) {
  const Bytes tile = tile_size == 8    ? BoardTile8(roms, code, !cell.left_half)
                     : tile_size == 16 ? BoardTile16(roms, code)
                                       : BoardTile32(roms, code);
  const size_t side = static_cast<size_t>(tile_size);
  Bytes shown(tile.size());
  for (size_t y = 0; y < side; ++y) {
    for (size_t x = 0; x < side; ++x) {
      shown[y * side + x] = tile[(cell.flip_y ? side - 1 - y : y) * side + (cell.flip_x ? side - 1 - x : x)];
    }
  }
  return shown;
}

uint8_t PackedPixel(const uint8_t* packed, size_t x) {
  return static_cast<uint8_t>(x % 2 == 0 ? packed[x / 2] >> 4 : packed[x / 2] & 0x0F);
}

TEST(TileRender, EveryTileSizeFlipAndHalfDrawsWhatTheBoardShowsInEveryBand) {
  const Images images = RandomImages(71);
  for (int32_t tile_size : {8, 16, 32}) {
    SCOPED_TRACE(tile_size);
    const uint32_t codes = static_cast<uint32_t>(kRomImageSize) / static_cast<uint32_t>(TileStride(tile_size));
    // Every combination of flips and half, at codes spread over the images
    // (the first and last among them), several times over so that runs of
    // cells longer than the drawing's own steps are covered.
    std::vector<TileCell> cells;
    std::vector<size_t> cell_codes;
    const Bytes picks = PatternBytes(4 * 37, static_cast<uint32_t>(tile_size));
    for (size_t i = 0; i < 37; ++i) {
      const size_t code = i == 0 ? 0 : i == 1 ? codes - 1 : (static_cast<uint32_t>(picks[2 * i]) << 8 | picks[2 * i + 1]) % codes;
      cell_codes.push_back(code);
      cells.push_back({static_cast<uint32_t>(code * static_cast<size_t>(TileStride(tile_size))), (i & 1) != 0,
                       (i & 2) != 0, (i & 4) != 0});
    }
    std::vector<Bytes> shown;
    for (size_t i = 0; i < cells.size(); ++i) shown.push_back(BoardCell(images.files, tile_size, cell_codes[i], cells[i]));
    const size_t band_width = cells.size() * GroupsOfCell(tile_size);
    const size_t row_bytes = cells.size() * static_cast<size_t>(tile_size) / 2;
    for (uint32_t rows = static_cast<uint32_t>(tile_size); rows >= 1; rows /= 2) {
      for (uint32_t first_row = 0; first_row < static_cast<uint32_t>(tile_size); first_row += rows) {
        SCOPED_TRACE(testing::Message() << "rows " << first_row << " to " << first_row + rows - 1);
        // Exactly the room asked for, so that the sanitizers catch a step past it.
        std::vector<uint32_t> band(band_width * rows);
        GatherTileBand(*images.set, tile_size, cells.data(), cells.size(), first_row, rows, band_width, band.data());
        for (uint32_t k = 0; k < rows; ++k) {
          Bytes packed(row_bytes);
          DrawBandRow(band.data() + k * band_width, band_width, packed.data());
          for (size_t i = 0; i < cells.size(); ++i) {
            for (int x = 0; x < tile_size; ++x) {
              const uint8_t expected = shown[i][(first_row + k) * static_cast<size_t>(tile_size) + static_cast<size_t>(x)];
              ASSERT_EQ(PackedPixel(packed.data(), i * static_cast<size_t>(tile_size) + static_cast<size_t>(x)),
                        expected)
                  << "cell " << i << ", pixel " << x << " of row " << first_row + k;
            }
          }
        }
      }
    }
  }
}

// A band holds all of a row of tiles up to the room it has, and halves
// until it fits past that; a picture too wide for even one row has none.
TEST(TileRender, BandsHoldWholeRowsOfTilesUntilTheyOutgrowTheirRoom) {
  EXPECT_EQ(TileBandRows(8, 4096), 8u);
  EXPECT_EQ(TileBandRows(16, 4096), 16u);
  EXPECT_EQ(TileBandRows(32, 4096), 32u);
  EXPECT_EQ(TileBandRows(32, 4128), 16u);
  EXPECT_EQ(TileBandRows(16, 131072), 1u);
  EXPECT_EQ(TileBandRows(16, 131088), 0u);
  EXPECT_EQ(TileBandRows(8, 1000000), 0u);
}

// Maps wide enough that each row of tiles is drawn in several bands, or a
// row of pixels at a time without one, as the map mode draws them, against
// the board decoder.
TEST(TileRender, WideMapsDrawnInPartsOfRowsOfTilesShowEachCodesTile) {
  const Images images = RandomImages(83);
  struct WideMap {
    int32_t tile_size;
    int64_t map_width;
  };
  const int64_t room = static_cast<int64_t>(kTileBandGroups);
  for (const WideMap wide : {WideMap{16, room * 8 / 256 + 3}, WideMap{32, room * 8 / 1024 + 1},
                             WideMap{8, room + 5}, WideMap{16, room / 2 + 1}}) {
    const int32_t tile_size = wide.tile_size;
    const int64_t map_width = wide.map_width;
    SCOPED_TRACE(testing::Message() << tile_size << " x " << tile_size << ", " << map_width << " across");
    const uint32_t codes = static_cast<uint32_t>(kRomImageSize) / static_cast<uint32_t>(TileStride(tile_size));
    Bytes map = PatternBytes(static_cast<size_t>(2 * map_width * 2), static_cast<uint32_t>(tile_size) + 1);
    for (size_t i = 0; i < map.size(); i += 2) {
      const uint32_t code = (static_cast<uint32_t>(map[i]) << 8 | map[i + 1]) % codes;
      map[i] = static_cast<uint8_t>(code >> 8);
      map[i + 1] = static_cast<uint8_t>(code);
    }
    ASSERT_LT(TileBandRows(tile_size, static_cast<uint64_t>(map_width * tile_size)), static_cast<uint32_t>(tile_size));
    ByteSource source;
    OpenMemorySource(map.data(), map.size(), source);
    Bytes row_codes(static_cast<size_t>(2 * map_width));
    std::vector<uint32_t> band(kTileBandGroups);
    TileMapView view = {.roms = images.set.get(),
                        .tile_size = tile_size,
                        .map_width = map_width,
                        .source = &source,
                        .name = "map",
                        .codes = row_codes.data(),
                        .band = band.data()};
    Bytes packed(static_cast<size_t>(map_width * tile_size / 2));
    std::string refusal;
    for (uint32_t y = 0; y < static_cast<uint32_t>(2 * tile_size); ++y) {
      ASSERT_TRUE(MakeMapRow(view, y, packed.data(), refusal)) << refusal;
      const size_t cell_row = y / static_cast<uint32_t>(tile_size);
      // Every tenth cell, and the last ten, checked whole.
      const size_t across = static_cast<size_t>(map_width);
      for (size_t column = 0; column < across; column += column + 10 < across ? 10 : 1) {
        const size_t at = 2 * (cell_row * across + column);
        const size_t code = static_cast<size_t>(map[at]) << 8 | map[at + 1];
        const Bytes tile = BoardCell(images.files, tile_size, code, {0, false, false, false});
        for (int x = 0; x < tile_size; ++x) {
          const uint8_t expected =
              tile[y % static_cast<uint32_t>(tile_size) * static_cast<size_t>(tile_size) + static_cast<size_t>(x)];
          ASSERT_EQ(PackedPixel(packed.data(), column * static_cast<size_t>(tile_size) + static_cast<size_t>(x)),
                    expected)
              << "cell " << column << ", pixel " << x << " of row " << y;
        }
      }
    }
  }
}

// A layer too wide for a band, drawn a row of pixels at a time, with every
// flip, both halves of 8 x 8 codes and several palettes, against the board
// decoder's pixels in the layer's colours.
TEST(TileRender, AWideLayerShowsEachCellFlippedInItsPalette) {
  const Images images = RandomImages(97);
  LayerPalettes palettes;
  SetLayerPalettes(PatternBytes(4 * kLayerPaletteBytes, 5).data(), 4, 2, palettes);
  for (int32_t tile_size : {8, 16, 32}) {
    SCOPED_TRACE(tile_size);
    const uint64_t across = kTileBandGroups / GroupsOfCell(tile_size) + 3;
    ASSERT_EQ(TileBandRows(tile_size, across * static_cast<uint64_t>(tile_size)), 0u);
    const uint32_t codes = static_cast<uint32_t>(kRomImageSize) / static_cast<uint32_t>(TileStride(tile_size));
    Bytes map = PatternBytes(kEntryBytes * across, static_cast<uint32_t>(tile_size) + 7);
    for (size_t i = 0; i < across; ++i) {
      const uint32_t code = (static_cast<uint32_t>(map[4 * i]) << 8 | map[4 * i + 1]) % codes;
      const uint32_t attribute = (2u + map[4 * i + 3] % 4u) | static_cast<uint32_t>(i % 4) << 5;  // palettes 2 to 5, every flip
      StoreEntry(map.data() + 4 * i, {static_cast<uint16_t>(code), static_cast<uint16_t>(attribute)});
    }
    ByteSource source;
    OpenMemorySource(map.data(), map.size(), source);
    std::vector<uint8_t> row_entries(kEntryBytes * across);
    std::vector<uint32_t> band(kTileBandGroups);
    std::vector<uint8_t> packed_row(static_cast<size_t>(across) * static_cast<size_t>(tile_size) / 2);
    LayerView view = {.roms = images.set.get(),
                      .tile_size = tile_size,
                      .form = MapFormat::kEntries,
                      .size = {across, 1},
                      .pages_across = 0,
                      .source = &source,
                      .map_name = "map",
                      .palettes_name = "pal",
                      .palettes = &palettes,
                      .row_entries = row_entries.data(),
                      .strips = nullptr,
                      .strip_room = 0,
                      .loaded_strip = -1,
                      .band = band.data(),
                      .packed_row = packed_row.data()};
    Bytes rgba(4 * across * static_cast<size_t>(tile_size));
    std::string refusal;
    for (uint32_t y = 0; y < static_cast<uint32_t>(tile_size); ++y) {
      ASSERT_TRUE(MakeLayerRow(view, y, rgba.data(), refusal)) << refusal;
      for (size_t column = 0; column < across; column += column + 10 < across ? 7 : 1) {
        const ScrollEntry entry = LoadEntry(map.data() + 4 * column);
        const TileCell cell = {0, column % 2 == 0, (entry.attribute & 0x20) != 0, (entry.attribute & 0x40) != 0};
        const Bytes shown = BoardCell(images.files, tile_size, entry.code, cell);
        for (size_t x = 0; x < static_cast<size_t>(tile_size); ++x) {
          const uint8_t pen = shown[y * static_cast<size_t>(tile_size) + x];
          const uint8_t* expected = palettes.rgba[(entry.attribute & 0x1F) - 2][pen];
          const uint8_t* got = rgba.data() + 4 * (column * static_cast<size_t>(tile_size) + x);
          ASSERT_TRUE(std::equal(expected, expected + 4, got)) << "cell " << column << ", pixel " << x << " of row " << y;
        }
      }
    }
  }
}

// A sheet too wide for a band, its last row of tiles short: each tile
// where the board shows it, colour 0 past the last.
TEST(TileRender, AWideSheetShowsEachTileAndBlanksPastTheLast) {
  const Images images = RandomImages(101);
  const int64_t columns = static_cast<int64_t>(kTileBandGroups) / 2 + 1;
  ASSERT_EQ(TileBandRows(16, static_cast<uint64_t>(columns) * 16), 0u);
  std::vector<uint32_t> band(kTileBandGroups);
  TileSheet sheet = {.roms = images.set.get(),
                     .tile_size = 16,
                     .offset = 64,
                     .count = columns + 5,
                     .columns = columns,
                     .band = band.data()};
  Bytes packed(static_cast<size_t>(columns) * 8);
  std::string refusal;
  for (uint32_t y = 0; y < 32; ++y) {
    ASSERT_TRUE(MakeSheetRow(sheet, y, packed.data(), refusal));
    const size_t across = static_cast<size_t>(columns);
    for (size_t column = 0; column < across; column += column + 10 < across ? 9 : 1) {
      const size_t n = y / 16 * across + column;
      const Bytes tile = n < static_cast<size_t>(sheet.count) ? BoardTile16(images.files, 2 + n) : Bytes(256, 0);
      for (size_t x = 0; x < 16; ++x) {
        ASSERT_EQ(PackedPixel(packed.data(), column * 16 + x), tile[y % 16 * 16 + x])
            << "cell " << column << ", pixel " << x << " of row " << y;
      }
    }
  }
}

}  // namespace

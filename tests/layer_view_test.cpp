// The drawing of a layer's pages read two ways: a row of pages' strips held
// at once, or, where they don't fit, read again for each row of cells. Both
// must draw the same picture (the command-line tests hold the first against
// the board decoder).
#include <gtest/gtest.h>

#include <memory>

#include "tile_viewer/layer_view.h"
#include "tests/test_support.h"

namespace {

// Draws the whole map through one LayerView whose strips buffer is strip_room bytes, and returns
// the picture at 4 bytes a pixel, top row first. The EXPECTs record a refusal without leaving the
// function, so a failed step is reported and the picture still comes back for comparing.
Bytes DrawPages(const RomImageSet& roms, int32_t tile_size, uint64_t pages_across, const Bytes& map,
                const LayerPalettes& palettes, size_t strip_room) {
  ByteSource source;
  OpenMemorySource(map.data(), map.size(), source);
  LayerMapSize size;
  std::string refusal;
  EXPECT_TRUE(MeasureLayerMap(MapFormat::kPages, map.size(), pages_across, "map", size, refusal)) << refusal;
  // Buffers of exactly the sizes asked for, so that the sanitizers catch a
  // step past them.
  std::vector<uint8_t> row_entries(kEntryBytes * size.cells_across);
  std::vector<uint8_t> strips(strip_room);
  std::vector<uint32_t> band(kTileBandGroups);
  // Half a byte a pixel: three pages of 64 cells at 8 pixels a cell are 1536 pixels across, so 768
  // bytes.
  std::vector<uint8_t> packed_row(size.cells_across * static_cast<size_t>(tile_size) / 2);
  // The view holds bare pointers into the locals above, so none of those vectors may be resized or
  // go away before the last MakeLayerRow call.
  LayerView view = {.roms = &roms,
                    .tile_size = tile_size,
                    .form = MapFormat::kPages,
                    .size = size,
                    .pages_across = pages_across,
                    .source = &source,
                    .map_name = "map",
                    .palettes_name = "pal",
                    .palettes = &palettes,
                    .row_entries = row_entries.data(),
                    .strips = strips.data(),
                    .strip_room = strips.size(),
                    .loaded_strip = -1,
                    .band = band.data(),
                    .packed_row = packed_row.data()};
  EXPECT_TRUE(CheckLayerEntries(view, refusal)) << refusal;
  const size_t row_bytes = 4 * size.cells_across * static_cast<size_t>(tile_size);
  Bytes picture(row_bytes * size.cells_down * static_cast<size_t>(tile_size));
  // y counts pixel rows, not cells. All rows go through the same view, so what its buffers hold
  // carries over from one row to the next.
  for (uint32_t y = 0; y < size.cells_down * static_cast<uint64_t>(tile_size); ++y) {
    EXPECT_TRUE(MakeLayerRow(view, y, picture.data() + y * row_bytes, refusal)) << refusal;
  }
  return picture;
}

TEST(LayerView, PagesReadAgainForEachRowDrawTheSamePicture) {
  auto roms = std::make_unique<RomImageSet>();
  for (int r = 0; r < 4; ++r) {
    // Each ROM gets a seed of its own, 5 to 8, so that bytes taken from the wrong one would change
    // the picture.
    Bytes pattern = PatternBytes(kRomImageSize, static_cast<uint32_t>(r + 5));
    std::copy(pattern.begin(), pattern.end(), roms->rom[r]);
  }
  TempFolder folder;
  WriteBytes(folder / "pal", PatternBytes(32 * 32, 8));
  LayerPalettes palettes;
  std::string refusal;
  ASSERT_TRUE(LoadLayerPalettes((folder / "pal").c_str(), 0, palettes, refusal)) << refusal;
  for (int32_t tile_size : {8, 16, 32}) {
    SCOPED_TRACE(tile_size);
    const uint64_t pages_across = 3, pages_down = 2;
    Bytes map = PatternBytes(kPageBytes * pages_across * pages_down, static_cast<uint32_t>(tile_size));
    const unsigned codes = 524288u / static_cast<unsigned>(TileStride(tile_size));
    for (size_t i = 0; i < map.size(); i += 4) {
      // The first two bytes of an entry are its code, high byte first. The remainder keeps the
      // code below the number of tiles the ROMs have room for: were codes 4096, 0x1234 would
      // become 0x0234. The other two bytes keep their pattern, so attributes vary too.
      const unsigned code = (static_cast<unsigned>(map[i]) << 8 | map[i + 1]) % codes;
      map[i] = static_cast<uint8_t>(code >> 8);
      map[i + 1] = static_cast<uint8_t>(code);
    }
    // The bytes of one page's strip: for 8-pixel tiles, 32 rows of 64 entries of 4 bytes, 8192 in
    // all.
    const size_t strip = PageStripRows(tile_size) * 64 * kEntryBytes;
    Bytes held = DrawPages(*roms, tile_size, pages_across, map, palettes, pages_across * strip);
    Bytes one_page = DrawPages(*roms, tile_size, pages_across, map, palettes, strip);
    // The odd byte makes a room that is no whole number of strips: 16385 bytes for 8-pixel tiles,
    // where the three pages across need 24576.
    Bytes two_pages = DrawPages(*roms, tile_size, pages_across, map, palettes, 2 * strip + 1);
    const size_t width = pages_across * 64 * static_cast<size_t>(tile_size);
    // Both smaller rooms are held against the picture drawn with room for all three pages' strips.
    EXPECT_TRUE(SamePicture(one_page, held, width, 4)) << "drawn a page's strips at a time";
    EXPECT_TRUE(SamePicture(two_pages, held, width, 4)) << "drawn two pages' strips at a time";
  }
}

}  // namespace

#include "scroll_layout.h"

uint16_t MakeAttribute(uint32_t palette, bool flip_x, bool flip_y, uint32_t group) {
  uint32_t word = (palette & kAttributePalette) | (flip_x ? kAttributeFlipX : 0u) | (flip_y ? kAttributeFlipY : 0u) |
                  ((group << kAttributeGroupShift) & kAttributeGroup);
  return static_cast<uint16_t>(word);
}

// The scan orders: the layer's rows go down in strips of 32, 16 or 8 cells
// (the rows of one strip are next to each other in memory, then the columns
// of the strip), and the strips follow one another.
uint32_t PageScanIndex(int32_t tile_size, uint32_t column, uint32_t row) {
  column &= 0x3F;
  row &= 0x3F;
  switch (tile_size) {
    case 8:
      return (row & 0x1F) + (column << 5) + ((row & 0x20) << 6);
    case 16:
      // The row bits above the strip are already multiples of 16, so shifting them by 6 makes each
      // strip 16 x 64 = 1024 entries: column 1, row 17 gives 1 + 16 + 1024 = 1041.
      return (row & 0x0F) + (column << 4) + ((row & 0x30) << 6);
    default:
      return (row & 0x07) + (column << 3) + ((row & 0x38) << 6);
  }
}

void StoreEntry(uint8_t* at, ScrollEntry entry) {
  at[0] = static_cast<uint8_t>(entry.code >> 8);
  at[1] = static_cast<uint8_t>(entry.code);
  at[2] = static_cast<uint8_t>(entry.attribute >> 8);
  at[3] = static_cast<uint8_t>(entry.attribute);
}

ScrollEntry LoadEntry(const uint8_t* at) {
  ScrollEntry entry;
  entry.code = static_cast<uint16_t>(at[0] << 8 | at[1]);
  entry.attribute = static_cast<uint16_t>(at[2] << 8 | at[3]);
  return entry;
}

PageGrid PagesFor(uint64_t columns, uint64_t rows) {
  const uint64_t side = static_cast<uint64_t>(kPageCells);
  // Rounds up: 64 columns need one page, 65 need two, and 0 need none.
  return {(columns + side - 1) / side, (rows + side - 1) / side};
}

uint64_t PageEntryOffset(int32_t tile_size, uint64_t pages_across, uint64_t column, uint64_t row) {
  const uint64_t side = static_cast<uint64_t>(kPageCells);
  // With 16 x 16 tiles and two pages across, column 70, row 3 falls in page 1 at its column 6:
  // 16384 + 4 x (3 + 96) = 16780.
  const uint64_t page = row / side * pages_across + column / side;
  return page * kPageBytes +
         kEntryBytes * PageScanIndex(tile_size, static_cast<uint32_t>(column % side), static_cast<uint32_t>(row % side));
}

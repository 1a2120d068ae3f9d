/*
 * Works out where each cell of a scroll layer's map lies in pages of 64 x 64 and writes entries
 * there. PageScanIndex gives the order within a page; file offsets call it directly, while
 * MakePage and FillPageByColumn take it as a table that MakePageScan must have filled first for
 * the layer's tile size.
 */
#include "board/scroll_layout.h"

#include <algorithm>
#include <cstring>

uint16_t MakeAttribute(uint32_t palette, bool flip_x, bool flip_y, uint32_t group) {
  // Shifting before masking drops a group's high bits: group 5 becomes 0x280, then 0x080, the same
  // as group 1.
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
      // Column 3, row 37 gives 5 + 96 + 2048 = 2149. The row's strip bits move up by 6 because
      // each row above the strip accounts for 64 entries.
      return (row & 0x1F) + (column << 5) + ((row & 0x20) << 6);
    case 16:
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
  // Rounds up: 64 columns take 1 page, 65 take 2 and 0 take none.
  return {(columns + side - 1) / side, (rows + side - 1) / side};
}

uint64_t PageEntryOffset(int32_t tile_size, uint64_t pages_across, uint64_t column, uint64_t row) {
  const uint64_t side = static_cast<uint64_t>(kPageCells);
  // With 16-pixel tiles and 2 pages across, cell (70, 65) is cell (6, 1) of page 1 x 2 + 1 = 3,
  // index 97, so the offset is 49152 + 388 = 49540.
  const uint64_t page = row / side * pages_across + column / side;
  return page * kPageBytes +
         kEntryBytes * PageScanIndex(tile_size, static_cast<uint32_t>(column % side), static_cast<uint32_t>(row % side));
}

uint64_t MapFileBytes(MapFormat format, uint64_t columns, uint64_t rows) {
  switch (format) {
    case MapFormat::kCodes:
      return 2 * columns * rows;
    case MapFormat::kEntries:
      return kEntryBytes * columns * rows;
    case MapFormat::kPages:
      break;
  }
  const PageGrid grid = PagesFor(columns, rows);
  return grid.across * grid.down * kPageBytes;
}

void StoreEntriesInRows(const ScrollEntry* entries, int64_t cell_count, uint8_t* bytes) {
  for (int64_t i = 0; i < cell_count; ++i) StoreEntry(bytes + kEntryBytes * static_cast<uint64_t>(i), entries[i]);
}

void MakePageScan(int32_t tile_size, PageScan& scan) {
  constexpr uint32_t side = static_cast<uint32_t>(kPageCells);
  for (uint32_t row = 0; row < side; ++row) {
    for (uint32_t column = 0; column < side; ++column) {
      scan.index[row * side + column] = static_cast<uint16_t>(PageScanIndex(tile_size, column, row));
    }
  }
}

void FillPage(ScrollEntry entry, uint8_t* page) {
  for (size_t at = 0; at < kPageBytes; at += kEntryBytes) StoreEntry(page + at, entry);
}

void FillPageByColumn(ScrollEntry even, ScrollEntry odd, const PageScan& scan, uint8_t* page) {
  for (size_t cell = 0; cell < static_cast<size_t>(kPageCells * kPageCells); ++cell) {
    // A row is 64 cells, an even number, so the parity of cell is that of its column.
    StoreEntry(page + kEntryBytes * scan.index[cell], cell % 2 == 0 ? even : odd);
  }
}

void MakePage(const ScrollEntry* entries, int64_t width, int64_t height, const PageScan& scan, uint64_t page_column,
              uint64_t page_row, const uint8_t* empty_page, uint8_t* page) {
  const int64_t left = static_cast<int64_t>(page_column) * kPageCells;
  const int64_t top = static_cast<int64_t>(page_row) * kPageCells;
  // The page must overlap the map, or these counts fall to 0 or below. A width of 100 leaves page
  // column 1 with 36 columns.
  const int64_t columns = std::min<int64_t>(kPageCells, width - left);
  const int64_t rows = std::min<int64_t>(kPageCells, height - top);
  // Has to precede the loop, which overwrites the covered cells; a fully covered page needs no
  // copy, as each of its entries is written below.
  if (columns < kPageCells || rows < kPageCells) std::memcpy(page, empty_page, kPageBytes);
  for (int64_t row = 0; row < rows; ++row) {
    const uint16_t* scan_row = scan.index + row * kPageCells;
    const ScrollEntry* map_row = entries + (top + row) * width + left;
    for (int64_t column = 0; column < columns; ++column) {
      StoreEntry(page + kEntryBytes * scan_row[column], map_row[column]);
    }
  }
}

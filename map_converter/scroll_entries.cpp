#include "scroll_entries.h"

#include <algorithm>
#include <cstring>

void MakePlainEntries(const uint16_t* tile_numbers, int64_t cell_count, int32_t tile_base, uint16_t attribute,
                      ScrollEntry* entries) {
  const uint32_t base = static_cast<uint32_t>(tile_base);
  for (int64_t i = 0; i < cell_count; ++i) {
    entries[i] = {static_cast<uint16_t>((tile_numbers[i] + base) & 0xFFFFu), attribute};
  }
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

void MakePage(const ScrollEntry* entries, int64_t width, int64_t height, const PageScan& scan, uint64_t page_column,
              uint64_t page_row, const uint8_t* empty_page, uint8_t* page) {
  const int64_t left = static_cast<int64_t>(page_column) * kPageCells;
  const int64_t top = static_cast<int64_t>(page_row) * kPageCells;
  const int64_t columns = std::min<int64_t>(kPageCells, width - left);
  const int64_t rows = std::min<int64_t>(kPageCells, height - top);
  if (columns < kPageCells || rows < kPageCells) std::memcpy(page, empty_page, kPageBytes);
  for (int64_t row = 0; row < rows; ++row) {
    const uint16_t* scan_row = scan.index + row * kPageCells;
    const ScrollEntry* map_row = entries + (top + row) * width + left;
    for (int64_t column = 0; column < columns; ++column) {
      StoreEntry(page + kEntryBytes * scan_row[column], map_row[column]);
    }
  }
}

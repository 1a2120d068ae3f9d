#include "scroll_entries.h"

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

void MakePage(const ScrollEntry* entries, int64_t width, int64_t height, const PageScan& scan, uint64_t page_column,
              uint64_t page_row, ScrollEntry empty, uint8_t* page) {
  const int64_t left = static_cast<int64_t>(page_column) * kPageCells;
  const int64_t top = static_cast<int64_t>(page_row) * kPageCells;
  for (int64_t row = 0; row < kPageCells; ++row) {
    const uint16_t* scan_row = scan.index + row * kPageCells;
    const bool row_in_map = top + row < height;
    const ScrollEntry* map_row = row_in_map ? entries + (top + row) * width + left : nullptr;
    for (int64_t column = 0; column < kPageCells; ++column) {
      const bool in_map = row_in_map && left + column < width;
      StoreEntry(page + kEntryBytes * scan_row[column], in_map ? map_row[column] : empty);
    }
  }
}

#pragma once

#include <cstdint>

#include "scroll_layout.h"

// A map's cells as scroll layer entries, and the two ways they are written:
// row by row, or as the pages of the layer's tilemap RAM.

// Entry i: code (tile number i + tile base) mod 65536 and the one attribute
// word, for maps that carry nothing but tile numbers.
void MakePlainEntries(const uint16_t* tile_numbers, int64_t cell_count, int32_t tile_base, uint16_t attribute,
                      ScrollEntry* entries);

// 4 bytes a cell, big-endian code then attribute, in the entries' order.
void StoreEntriesInRows(const ScrollEntry* entries, int64_t cell_count, uint8_t* bytes);

// Where each cell of a page goes, for tile size 8, 16 or 32: the byte offset
// in the page of cell (column, row) is 4 * scan[row * 64 + column].
struct PageScan {
  uint16_t index[kPageCells * kPageCells];
};
void MakePageScan(int32_t tile_size, PageScan& scan);

// A page whose every cell holds entry.
void FillPage(ScrollEntry entry, uint8_t* page);

// The kPageBytes of page (page_column, page_row) of a map of width x height
// entries, row-major, a page that the map covers; every cell that the map
// doesn't cover holds what empty_page holds there.
void MakePage(const ScrollEntry* entries, int64_t width, int64_t height, const PageScan& scan, uint64_t page_column,
              uint64_t page_row, const uint8_t* empty_page, uint8_t* page);

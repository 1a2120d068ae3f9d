#pragma once

#include <cstddef>
#include <cstdint>

// The board's scroll layers: scroll1 of 8 x 8 tiles, scroll2 of 16 x 16 and
// scroll3 of 32 x 32. Each cell of a layer is an entry of two big-endian
// words, the tile code and the attribute, and the layer's tilemap RAM holds
// pages of 64 x 64 cells in a scan order of the layer's own.

constexpr int32_t kPageCells = 64;          // cells a side of a page
constexpr size_t kEntryBytes = 4;           // code word, attribute word
constexpr size_t kPageBytes = 16384;        // 64 x 64 entries
constexpr uint32_t kMaxPalettes = 32;       // palettes a layer has

// Attribute bits: 0-4 palette, 5 flip X, 6 flip Y, 7-8 priority group.
constexpr uint16_t kAttributePalette = 0x001F;
constexpr uint16_t kAttributeFlipX = 0x0020;
constexpr uint16_t kAttributeFlipY = 0x0040;
constexpr unsigned kAttributeGroupShift = 7;
constexpr uint16_t kAttributeGroup = 0x0180;

// Plain words without initialisers, so that an array of them in a workspace
// costs nothing until it is written; ScrollEntry{} is the zero entry.
struct ScrollEntry {
  uint16_t code;
  uint16_t attribute;
};

// What a map file holds: one big-endian tile code a cell, row by row (2
// bytes a cell); one entry a cell, row by row; or the layer's pages of
// entries, left to right and then down.
enum class MapFormat { kCodes, kEntries, kPages };

// The attribute word of a palette (0-31), the flips and a group (0-3); bits
// beyond each field are dropped.
uint16_t MakeAttribute(uint32_t palette, bool flip_x, bool flip_y, uint32_t group);

// The entry's index within its page of cell (column, row) of the page (each
// taken modulo 64), for tile size 8, 16 or 32: where the board looks for it.
uint32_t PageScanIndex(int32_t tile_size, uint32_t column, uint32_t row);

// The rows of a page in one strip of the scan order: 32, 16 or 8 for tile
// size 8, 16 or 32. The entries of rows [k x strip, (k + 1) x strip) of a
// page, all 64 columns, lie together at indices [k x strip x 64,
// (k + 1) x strip x 64), so a reader of rows can take a strip at a time.
constexpr uint32_t PageStripRows(int32_t tile_size) { return 256u / static_cast<uint32_t>(tile_size); }

void StoreEntry(uint8_t* at, ScrollEntry entry);
ScrollEntry LoadEntry(const uint8_t* at);

// Pages needed to hold a map of columns x rows cells: whole pages each way.
struct PageGrid {
  uint64_t across = 0;
  uint64_t down = 0;
};
PageGrid PagesFor(uint64_t columns, uint64_t rows);

// Byte offset, in a file of pages laid left to right and then top to bottom,
// pages_across a row, of the entry of map cell (column, row).
uint64_t PageEntryOffset(int32_t tile_size, uint64_t pages_across, uint64_t column, uint64_t row);

// Bytes of a map file of columns x rows cells: 2 or 4 a cell, or whole pages.
uint64_t MapFileBytes(MapFormat format, uint64_t columns, uint64_t rows);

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

// A page whose cells of even columns hold even and those of odd columns odd
// (scroll1 shows the two halves of a code in the two).
void FillPageByColumn(ScrollEntry even, ScrollEntry odd, const PageScan& scan, uint8_t* page);

// The page writer: the kPageBytes of page (page_column, page_row) of a map
// of width x height entries, row-major, a page that the map covers; every
// cell that the map doesn't cover holds what empty_page holds there.
void MakePage(const ScrollEntry* entries, int64_t width, int64_t height, const PageScan& scan, uint64_t page_column,
              uint64_t page_row, const uint8_t* empty_page, uint8_t* page);

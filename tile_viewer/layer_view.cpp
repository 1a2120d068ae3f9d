/*
 * Draws a scroll layer's map as rows of RGBA pixels, after turning the map's length into a grid of
 * cells and expanding the palettes into lookup tables. The checking pass runs each row of cells
 * through the same read and check steps that drawing uses, so both refuse a bad entry with the
 * same message. Drawing loads a row of cells at the first pixel row of its tiles and keeps it in
 * view.row_entries for the remaining ones, so pixel rows must be asked for from the top of a cell
 * row downwards. The view's buffers are overwritten as this goes on, so one LayerView cannot serve
 * two passes at once.
 */
#include "tile_viewer/layer_view.h"

#include <cerrno>
#include <cstring>

#include "board/palettes_file.h"
#include "common/console.h"
#include "tile_viewer/tile_render.h"
#include "tile_viewer/tile_views.h"

namespace {

// A read that comes up short without an error code is reported as EIO, since error 0 would give a
// message that tells of no failure.
const char* ReadReason(const ByteSource& source) { return std::strerror(source.error != 0 ? source.error : EIO); }

std::string MapReadFailure(const LayerView& view) {
  return FormatText("Unable to read map file %s: %s.\n", view.map_name, ReadReason(*view.source));
}

const char* Plural(uint64_t count, const char* one, const char* more) { return count == 1 ? one : more; }

// Row cell_row of the map's cells into view.row_entries, in map order.
bool ReadLayerCellRow(LayerView& view, uint64_t cell_row, std::string& refusal) {
  const size_t across = static_cast<size_t>(view.size.cells_across);
  if (view.form == MapFormat::kEntries) {
    // Rows of entries follow one another without gaps: with 100 cells across, a row takes 400
    // bytes and row 3 starts at byte 1200.
    const size_t bytes = kEntryBytes * across;
    if (ReadSourceAt(*view.source, cell_row * bytes, view.row_entries, bytes) == bytes) return true;
    refusal = MapReadFailure(view);
    return false;
  }
  // A row's entries are spread over its strip of each page, which lies
  // together: read the strips of a row of pages once where they fit, and
  // pick each row's entries out of them.
  const uint64_t side = static_cast<uint64_t>(kPageCells);
  const uint32_t strip_rows = PageStripRows(view.tile_size);
  const size_t strip_bytes = strip_rows * side * kEntryBytes;
  const int64_t strip = static_cast<int64_t>(cell_row / strip_rows);
  // The division drops the remainder: if a strip had 16 rows, cell row 37 would lie in strip 2,
  // which starts at row 32.
  const uint64_t strip_first_row = cell_row / strip_rows * strip_rows;
  // Dividing the room, rather than multiplying the page count, keeps a very large pages_across
  // from overflowing the comparison.
  const bool whole_row_of_strips = view.pages_across <= view.strip_room / strip_bytes;
  // Where the strips don't all fit, each page's strip replaces the one before it at the start of
  // view.strips, so nothing can be reused for the next cell row.
  const bool read_strips = !whole_row_of_strips || strip != view.loaded_strip;
  // Cleared before reading, so that a read failing halfway leaves no partly replaced buffer marked
  // as loaded.
  view.loaded_strip = -1;
  for (uint64_t page = 0; page < view.pages_across; ++page) {
    uint8_t* block = whole_row_of_strips ? view.strips + page * strip_bytes : view.strips;
    const uint64_t block_offset = PageEntryOffset(view.tile_size, view.pages_across, page * side, strip_first_row);
    if (read_strips && ReadSourceAt(*view.source, block_offset, block, strip_bytes) != strip_bytes) {
      refusal = MapReadFailure(view);
      return false;
    }
    // Columns count across the whole map, page 2 covering 128 to 191; subtracting the strip's own
    // file offset turns an entry's offset into its place in block.
    for (uint64_t column = page * side; column < (page + 1) * side; ++column) {
      const uint64_t at = PageEntryOffset(view.tile_size, view.pages_across, column, cell_row) - block_offset;
      std::memcpy(view.row_entries + kEntryBytes * column, block + at, kEntryBytes);
    }
  }
  if (whole_row_of_strips) view.loaded_strip = strip;
  return true;
}

// Every cell of the row in view.row_entries names a tile inside the images
// and a palette of the palette file.
bool CheckLayerCellRow(const LayerView& view, uint64_t cell_row, std::string& refusal) {
  const LayerPalettes& palettes = *view.palettes;
  for (uint64_t column = 0; column < view.size.cells_across; ++column) {
    const ScrollEntry entry = LoadEntry(view.row_entries + kEntryBytes * column);
    if (!TileCodeFits(entry.code, view.tile_size)) {
      refusal = TileCodePastTheEnd(static_cast<int64_t>(column), static_cast<int64_t>(cell_row), view.map_name,
                                   entry.code, view.tile_size);
      return false;
    }
    const uint32_t palette = entry.attribute & kAttributePalette;
    // The first comparison keeps the unsigned subtraction from wrapping. With first 4 and count 2,
    // palettes 4 and 5 pass.
    if (palette >= palettes.first && palette - palettes.first < palettes.count) continue;
    if (palettes.count == 1) {
      refusal = FormatText("Cell %llu,%llu of %s uses palette %u; %s holds palette %u only.\n",
                           static_cast<unsigned long long>(column), static_cast<unsigned long long>(cell_row),
                           view.map_name, palette, view.palettes_name, palettes.first);
    } else {
      refusal = FormatText("Cell %llu,%llu of %s uses palette %u; %s holds palettes %u to %llu.\n",
                           static_cast<unsigned long long>(column), static_cast<unsigned long long>(cell_row),
                           view.map_name, palette, view.palettes_name, palettes.first,
                           static_cast<unsigned long long>(palettes.first + palettes.count - 1));
    }
    return false;
  }
  return true;
}

// The cells from column first on, from the row's entries: an 8 x 8 tile
// shows its left half in even columns.
void LayerCells(const LayerView& view, uint64_t first, size_t count, TileCell* cells) {
  const uint32_t stride = static_cast<uint32_t>(TileStride(view.tile_size));
  for (size_t i = 0; i < count; ++i) {
    const uint64_t column = first + i;
    const ScrollEntry entry = LoadEntry(view.row_entries + kEntryBytes * column);
    // Code 5 of 16 x 16 tiles, at 32 bytes a tile, starts at byte 160 of each image.
    cells[i] = {.tile_start = entry.code * stride,
                .left_half = ShowsLeftHalf(column),
                .flip_x = (entry.attribute & kAttributeFlipX) != 0,
                .flip_y = (entry.attribute & kAttributeFlipY) != 0};
  }
}

// The packed pixels of the row's cells, kHalf bytes a cell, in each cell's
// palette.
template <size_t kHalf>
void ColourCells(const LayerView& view, size_t count, const uint8_t* packed, uint8_t* rgba) {
  for (size_t cell = 0; cell < count; ++cell, packed += kHalf) {
    const uint32_t attribute = LoadEntry(view.row_entries + kEntryBytes * cell).attribute;
    // The subtraction and the table index rely on CheckLayerCellRow having accepted this row.
    const uint8_t(*pairs)[8] = view.palettes->pairs[(attribute & kAttributePalette) - view.palettes->first];
    for (size_t i = 0; i < kHalf; ++i, rgba += 8) std::memcpy(rgba, pairs[packed[i]], 8);
  }
}

}  // namespace

// The palettes are left as they were if the file can't be loaded.
bool LoadLayerPalettes(const char* name, uint32_t first, LayerPalettes& palettes, std::string& refusal) {
  PalettesFile file;
  if (!LoadPalettesFile(name, file, refusal)) return false;
  SetLayerPalettes(file.words, file.count, first, palettes);
  return true;
}

// Comparing first with the limit before subtracting avoids an unsigned wrap. With 10 palettes in
// the file and first 28, only the four numbered 28 to 31 are needed.
uint64_t LayerPalettesNeeded(uint64_t count, uint32_t first) {
  const uint64_t nameable = first >= kMaxPalettes ? 0 : kMaxPalettes - first;
  return count < nameable ? count : nameable;
}

void SetLayerPalettes(const uint8_t* words, uint64_t count, uint32_t first, LayerPalettes& palettes) {
  palettes.first = first;
  // The file's full count is kept for the range check and its message, though only the needed
  // palettes are expanded below.
  palettes.count = count;
  const uint64_t needed = LayerPalettesNeeded(count, first);
  for (size_t i = 0; i < needed; ++i) {
    BoardColour colours[16];
    BoardColours(words + i * kLayerPaletteBytes, colours);
    for (size_t pen = 0; pen < 16; ++pen) {
      const bool transparent = pen == 15;
      const uint8_t pixel[4] = {transparent ? uint8_t{0} : colours[pen].red,
                                transparent ? uint8_t{0} : colours[pen].green,
                                transparent ? uint8_t{0} : colours[pen].blue, transparent ? uint8_t{0} : uint8_t{255}};
      std::memcpy(palettes.rgba[i][pen], pixel, 4);
    }
    // Built from the finished pens, so the transparent one carries over: byte 0x2F gives pen 2's
    // pixel, then four zero bytes.
    for (size_t pair = 0; pair < 256; ++pair) {
      std::memcpy(palettes.pairs[i][pair], palettes.rgba[i][pair >> 4], 4);
      std::memcpy(palettes.pairs[i][pair] + 4, palettes.rgba[i][pair & 0x0F], 4);
    }
  }
}

bool MeasureLayerMap(MapFormat form, uint64_t map_bytes, uint64_t across, const char* name, LayerMapSize& size,
                     std::string& refusal) {
  // An empty map has to be refused here, as zero passes both remainder tests below and would give
  // a picture without rows.
  if (map_bytes == 0) {
    refusal = FormatText("Map file %s is empty.\n", name);
    return false;
  }
  const bool pages = form == MapFormat::kPages;
  const uint64_t unit = pages ? kPageBytes : kEntryBytes;
  if (map_bytes % unit != 0) {
    refusal = FormatText("Map file %s holds %llu bytes, not a whole number of %s.\n", name,
                         static_cast<unsigned long long>(map_bytes), pages ? "16384-byte pages" : "4-byte entries");
    return false;
  }
  const uint64_t units = map_bytes / unit;
  // Zero across is tested first because the remainder would otherwise divide by zero.
  if (across == 0 || units % across != 0) {
    refusal = FormatText("Map file %s holds %llu %s, not a whole number of rows of %llu.\n", name,
                         static_cast<unsigned long long>(units),
                         pages ? Plural(units, "page", "pages") : Plural(units, "entry", "entries"),
                         static_cast<unsigned long long>(across));
    return false;
  }
  // A page is 64 cells each way: 131072 bytes are 8 pages, and 4 across make 256 by 128 cells.
  const uint64_t side = pages ? static_cast<uint64_t>(kPageCells) : 1;
  size.cells_across = across * side;
  size.cells_down = units / across * side;
  return true;
}

bool CheckLayerEntries(LayerView& view, std::string& refusal) {
  view.loaded_strip = -1;
  for (uint64_t row = 0; row < view.size.cells_down; ++row) {
    if (!ReadLayerCellRow(view, row, refusal) || !CheckLayerCellRow(view, row, refusal)) return false;
  }
  // Forgets the last strip, so that drawing reads the map afresh; a map of a single strip would
  // otherwise be drawn from the bytes kept here.
  view.loaded_strip = -1;
  return true;
}

bool MakeLayerRow(LayerView& view, uint32_t y, uint8_t* rgba, std::string& refusal) {
  const uint32_t tile_size = static_cast<uint32_t>(view.tile_size);
  // For 16 x 16 tiles, y = 35 is pixel row 3 of cell row 2, whose entries were loaded at y = 32.
  const uint32_t tile_row = y % tile_size;
  // Each row of cells is checked again as it is drawn: the map may have
  // changed since it was checked, and no entry may reach past the images.
  if (tile_row == 0 &&
      (!ReadLayerCellRow(view, y / tile_size, refusal) || !CheckLayerCellRow(view, y / tile_size, refusal))) {
    return false;
  }
  // The row as packed pixels, then coloured cell by cell in its palette.
  const uint64_t across = view.size.cells_across;
  DrawCellRow(
      *view.roms, view.tile_size, across, y,
      [&](uint64_t first, size_t count, TileCell* cells) { LayerCells(view, first, count, cells); }, view.band,
      view.packed_row);
  // The template argument is half the tile size, as a packed byte holds two pixels; 32 x 32 tiles
  // take the default.
  switch (tile_size) {
    case 8:
      ColourCells<4>(view, static_cast<size_t>(across), view.packed_row, rgba);
      break;
    case 16:
      ColourCells<8>(view, static_cast<size_t>(across), view.packed_row, rgba);
      break;
    default:
      ColourCells<16>(view, static_cast<size_t>(across), view.packed_row, rgba);
      break;
  }
  return true;
}

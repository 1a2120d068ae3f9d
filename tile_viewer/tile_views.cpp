/*
 * Makes pictures one pixel row per call, either from consecutively numbered tiles or from tile
 * codes read from a file, and tests such codes against the ROM image size. Both row makers hand
 * DrawCellRow a callback that fills in the cells it asks for. MakeMapRow keeps the current row of
 * codes in view.codes between calls, so the top pixel row of each row of tiles must be asked for
 * before its others. CheckTileCodes walks a whole map with the same bounds test that MakeMapRow
 * repeats on each row it loads.
 */
#include "tile_viewer/tile_views.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "board/tile_codes.h"
#include "common/console.h"
#include "tile_viewer/tile_render.h"

namespace {

// Codes read from a tile map file at a time when checking it.
constexpr size_t kCodeChunk = 32768;

std::string ReadFailure(const char* name, const ByteSource& source) {
  // A read can come up short with error still 0; EIO stands in, since strerror(0) would describe
  // success.
  return FormatText("Unable to read tile map file %s: %s.\n", name,
                    std::strerror(source.error != 0 ? source.error : EIO));
}

// The sheet's cells from column first on in row of tiles tile_row.
void SheetCells(const TileSheet& sheet, int64_t tile_row, int64_t first, size_t count, TileCell* cells) {
  for (size_t i = 0; i < count; ++i) {
    // With 16 columns, tile_row 2, first 3 and i 1, n is 2 x 16 + 3 + 1 = 36.
    const int64_t n = tile_row * sheet.columns + first + static_cast<int64_t>(i);
    cells[i] = {.tile_start = static_cast<uint32_t>(sheet.offset + n * TileStride(sheet.tile_size)),
                .left_half = false,
                .flip_x = false,
                .flip_y = false};
  }
}

}  // namespace

bool MakeSheetRow(const TileSheet& sheet, uint32_t y, uint8_t* packed, std::string&) {
  const uint32_t tile_size = static_cast<uint32_t>(sheet.tile_size);
  const int64_t tile_row = y / tile_size;
  // The last row of tiles may end before the last column: blank past it.
  // (Its band is of the cells shown; bands never straddle rows of tiles.)
  const int64_t left = sheet.count - tile_row * sheet.columns;
  // With 20 tiles in 16 columns, tile row 1 has 4 left, so 4 are shown. y must lie in a row
  // holding at least one tile, or shown would not be positive.
  const int64_t shown = left < sheet.columns ? left : sheet.columns;
  DrawCellRow(
      *sheet.roms, sheet.tile_size, static_cast<uint64_t>(shown), y,
      [&](uint64_t first, size_t count, TileCell* cells) {
        SheetCells(sheet, tile_row, static_cast<int64_t>(first), count, cells);
      },
      sheet.band, packed);
  // Two pixels share a byte, so 16-pixel tiles take 8 bytes a cell: with 4 of 16 cells shown, 96
  // bytes are cleared from byte 32.
  const size_t half = tile_size / 2;
  std::memset(packed + static_cast<size_t>(shown) * half, 0, static_cast<size_t>(sheet.columns - shown) * half);
  return true;
}

namespace {

// The map's cells from column first on, from the codes of their row.
void MapCells(const TileMapView& view, int64_t first, size_t count, TileCell* cells) {
  const uint32_t stride = static_cast<uint32_t>(TileStride(view.tile_size));
  const uint8_t* codes = view.codes + 2 * first;
  for (size_t i = 0; i < count; ++i) {
    // Bytes 0x01 0x02 make code 258. There is no bounds test here because MakeMapRow refuses a bad
    // row before drawing it.
    cells[i] = {.tile_start = (static_cast<uint32_t>(codes[2 * i]) << 8 | codes[2 * i + 1]) * stride,
                .left_half = false,
                .flip_x = false,
                .flip_y = false};
  }
}

}  // namespace

bool MakeMapRow(TileMapView& view, uint32_t y, uint8_t* packed, std::string& refusal) {
  const uint32_t tile_size = static_cast<uint32_t>(view.tile_size);
  const size_t bytes = static_cast<size_t>(2 * view.map_width);
  // The remaining pixel rows reuse these codes. After a refusal the buffer may hold bad or partial
  // codes, so the caller must not go on drawing.
  if (y % tile_size == 0) {
    uint64_t at = static_cast<uint64_t>(y / tile_size) * bytes;
    if (ReadSourceAt(*view.source, at, view.codes, bytes) != bytes) {
      refusal = ReadFailure(view.name, *view.source);
      return false;
    }
    // Checked again as drawn: the file may have changed since it was
    // checked, and no code may reach past the images.
    for (int64_t column = 0; column < view.map_width; ++column) {
      const int64_t code = view.codes[2 * column] << 8 | view.codes[2 * column + 1];
      if (!TileCodeFits(code, view.tile_size)) {
        refusal = TileCodePastTheEnd(column, y / tile_size, view.name, code, view.tile_size);
        return false;
      }
    }
  }
  DrawCellRow(
      *view.roms, view.tile_size, static_cast<uint64_t>(view.map_width), y,
      [&](uint64_t first, size_t count, TileCell* cells) { MapCells(view, static_cast<int64_t>(first), count, cells); },
      view.band, packed);
  return true;
}

bool TileCodeFits(int64_t code, int32_t tile_size) {
  // Testing the end of the tile, code + 1 strides in, lets a tile finish exactly at the last image
  // byte.
  return code >= 0 && OffsetAfter(0, code + 1, TileStride(tile_size)) <= static_cast<int64_t>(kRomImageSize);
}

std::string TileCodePastTheEnd(int64_t column, int64_t row, const char* name, int64_t code, int32_t tile_size) {
  const int64_t end = OffsetAfter(0, code + 1, TileStride(tile_size));
  return FormatText(
      "Cell %lld,%lld of %s holds tile code %lld, whose tile ends at byte %lld, past the end of the "
      "%zu-byte ROM images.\n",
      static_cast<long long>(column), static_cast<long long>(row), name, static_cast<long long>(code),
      static_cast<long long>(end), kRomImageSize);
}

bool CheckTileCodes(ByteSource& source, const char* name, int64_t codes, int64_t map_width, int32_t tile_size,
                    std::string& refusal) {
  std::vector<uint8_t> chunk(2 * kCodeChunk);
  // Reading in chunks bounds the memory whatever the map's size; with no codes the loop is skipped
  // and the check passes.
  for (int64_t done = 0; done < codes;) {
    const int64_t left = codes - done;
    const size_t take = left < static_cast<int64_t>(kCodeChunk) ? static_cast<size_t>(left) : kCodeChunk;
    if (ReadSourceAt(source, static_cast<uint64_t>(2 * done), chunk.data(), 2 * take) != 2 * take) {
      refusal = ReadFailure(name, source);
      return false;
    }
    for (size_t i = 0; i < take; ++i) {
      int64_t code = chunk[2 * i] << 8 | chunk[2 * i + 1];
      if (!TileCodeFits(code, tile_size)) {
        // The index within the chunk becomes one within the map: at width 64, cell 130 is column
        // 2, row 2. map_width must not be zero.
        int64_t cell = done + static_cast<int64_t>(i);
        refusal = TileCodePastTheEnd(cell % map_width, cell / map_width, name, code, tile_size);
        return false;
      }
    }
    done += static_cast<int64_t>(take);
  }
  return true;
}

#include "tile_viewer/frame_view.h"

#include <algorithm>
#include <cstring>

#include "common/console.h"
#include "board/tile_codes.h"
#include "tile_viewer/tile_render.h"

namespace {

// A band is at most a block's rows of one row of frames: a cell may be up to
// 65536 pixels high, so a whole row of frames could take gigabytes.
constexpr uint32_t kBandRows = 16;

// The rows of one entry that lie in the band, the frame's origin at
// (origin_x, origin_y) of the band.
void DrawEntry(const FrameView& view, const ObjectEntry& entry, int64_t origin_x, int64_t origin_y, uint8_t* band,
               size_t band_width, int64_t band_rows) {
  const uint32_t nx = ObjectAcrossOf(entry.attribute), ny = ObjectDownOf(entry.attribute);
  const bool flip_x = ObjectFlipsX(entry.attribute), flip_y = ObjectFlipsY(entry.attribute);
  const uint8_t (*pens)[4] = view.palettes->rgba[ObjectPaletteOf(entry.attribute) - view.palettes->first];
  uint32_t groups[32];
  uint8_t packed[8];
  for (uint32_t cy = 0; cy < ny; ++cy) {
    for (uint32_t cx = 0; cx < nx; ++cx) {
      const int64_t bx = origin_x + entry.x + 16 * static_cast<int64_t>(ObjectBlockPlace(cx, nx, flip_x));
      const int64_t by = origin_y + entry.y + 16 * static_cast<int64_t>(ObjectBlockPlace(cy, ny, flip_y));
      if (by + 16 <= 0 || by >= band_rows) continue;
      const TileCell cell = {static_cast<uint32_t>(CodePosition(ObjectBlockCode(entry.code, cx, cy), kSpriteCodeStride)), false, flip_x, flip_y};
      GatherTileBand(*view.roms, 16, &cell, 1, 0, 16, 2, groups);
      for (size_t r = 0; r < 16; ++r) {
        if (by + static_cast<int64_t>(r) < 0 || by + static_cast<int64_t>(r) >= band_rows) continue;
        DrawBandRow(groups + 2 * r, 2, packed);
        uint8_t* row = band + static_cast<size_t>(by + static_cast<int64_t>(r)) * band_width * 4;
        for (size_t x = 0; x < 16; ++x) {
          const uint8_t pen = static_cast<uint8_t>((x & 1) != 0 ? packed[x / 2] & 0x0F : packed[x / 2] >> 4);
          if (pen == 15) continue;
          std::memcpy(row + (static_cast<size_t>(bx) + x) * 4, pens[pen], 4);
        }
      }
    }
  }
}

// The band of picture rows from y, which starts a band.
void DrawBand(FrameView& view, uint32_t y) {
  const uint32_t cell_height = static_cast<uint32_t>(view.cell_height);
  const uint32_t frame_row = y / cell_height, top = y % cell_height;
  const uint32_t rows = std::min(kBandRows, cell_height - top);
  const size_t width = static_cast<size_t>(view.columns) * static_cast<size_t>(view.cell_width);
  view.band.assign(width * rows * 4, 0);
  const FramesFile& table = *view.table;
  for (uint32_t c = 0; c < view.columns; ++c) {
    const size_t f = static_cast<size_t>(frame_row) * view.columns + c;
    if (f >= table.frames.size()) break;
    const int64_t origin_x = static_cast<int64_t>(c) * view.cell_width - view.left;
    const int64_t origin_y = -static_cast<int64_t>(view.top) - top;
    // The last entry first, so that entry 0 ends on top.
    for (uint32_t i = table.frames[f].count; i-- > 0;) {
      DrawEntry(view, table.entries[table.frames[f].first + i], origin_x, origin_y, view.band.data(), width, rows);
    }
  }
  view.band_row = y;
}

}  // namespace

bool MeasureFrames(FrameView& view, const char* frames_name, std::string& refusal) {
  const FramesFile& table = *view.table;
  int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
  for (size_t f = 0; f < table.frames.size(); ++f) {
    for (uint32_t i = 0; i < table.frames[f].count; ++i) {
      const ObjectEntry& e = table.entries[table.frames[f].first + i];
      const uint32_t palette = ObjectPaletteOf(e.attribute);
      if (palette < view.palettes->first || palette - view.palettes->first >= view.palettes->count) {
        refusal = FormatText("Entry %u of frame %zu in %s uses palette %u, which the palette file does not hold.\n", i, f,
                             frames_name, palette);
        return false;
      }
      // The highest code is in the last block row, in the column before the
      // row of 16 wraps or in the last one.
      uint32_t last = 0;
      for (uint32_t cx = 0; cx < ObjectAcrossOf(e.attribute); ++cx) {
        last = std::max(last, ObjectBlockCode(e.code, cx, ObjectDownOf(e.attribute) - 1));
      }
      if (!CheckEntryCodes(i, f, frames_name, last, refusal)) return false;
      left = std::min<int64_t>(left, e.x), top = std::min<int64_t>(top, e.y);
      right = std::max<int64_t>(right, e.x + 16 * static_cast<int64_t>(ObjectAcrossOf(e.attribute)));
      bottom = std::max<int64_t>(bottom, e.y + 16 * static_cast<int64_t>(ObjectDownOf(e.attribute)));
    }
  }
  if (left != INT64_MAX) {
    view.left = static_cast<int32_t>(left), view.top = static_cast<int32_t>(top);
    view.cell_width = static_cast<int32_t>(right - left), view.cell_height = static_cast<int32_t>(bottom - top);
  }
  const size_t frames = table.frames.size();
  view.columns = static_cast<uint32_t>(std::clamp<size_t>(frames, 1, 16));
  view.rows = static_cast<uint32_t>(std::max<size_t>((frames + 15) / 16, 1));
  return true;
}

bool MakeFrameRow(FrameView& view, uint32_t y, uint8_t* rgba, std::string& /*refusal*/) {
  // Bands start at every kBandRows rows of a row of frames.
  const uint32_t cell_height = static_cast<uint32_t>(view.cell_height);
  // The remainders apply from left to right: for cells 40 high, row 58 is row 18 of its cell and
  // row 2 of a band, so the band starts at 56.
  const uint32_t band_y = y - y % cell_height % kBandRows;
  // The initial band_row of -1 matches no row, so the first call draws. Rows asked for in order
  // draw each band once.
  if (view.band_row != band_y) DrawBand(view, band_y);
  const size_t width = static_cast<size_t>(view.columns) * static_cast<size_t>(view.cell_width) * 4;
  std::memcpy(rgba, view.band.data() + (y - band_y) * width, width);
  return true;
}

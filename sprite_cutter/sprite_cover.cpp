// SpriteCut: the cover search, the entries a frame is shown with.
#include "sprite_cutter/sprite_work.h"

#include <algorithm>

#include "board/object_entry.h"

namespace {

// Opaque pixels of the frame's bounds, summed: opaque_sums[(y) x (bw + 1) + x]
// counts those above and left of (x, y) in the bounds.
void SumOpaquePixels(SpriteWork& work, const StoredFrame& frame) {
  const size_t w = static_cast<size_t>(frame.bw) + 1, h = static_cast<size_t>(frame.bh) + 1;
  work.opaque_sums.assign(w * h, 0);
  const uint8_t* nibbles = work.nibbles.data() + frame.nibbles;
  size_t i = 0;
  for (size_t y = 1; y < h; ++y) {
    uint32_t row = 0;
    for (size_t x = 1; x < w; ++x, ++i) {
      row += ((nibbles[i / 2] >> (4 * (i & 1))) & 0x0F) != kTransparentPen ? 1u : 0u;
      work.opaque_sums[y * w + x] = work.opaque_sums[(y - 1) * w + x] + row;
    }
  }
}

bool CellHasOpaquePixels(const SpriteWork& work, const StoredFrame& frame, int32_t x0, int32_t y0) {
  const int32_t w = frame.bw + 1;
  const int32_t ax = std::clamp(x0 - frame.bx, 0, frame.bw), bx = std::clamp(x0 + kBlockSize - frame.bx, 0, frame.bw);
  const int32_t ay = std::clamp(y0 - frame.by, 0, frame.bh), by = std::clamp(y0 + kBlockSize - frame.by, 0, frame.bh);
  const uint32_t* s = work.opaque_sums.data();
  return s[by * w + bx] - s[ay * w + bx] - s[by * w + ax] + s[ay * w + ax] != 0;
}

void FillCells(SpriteWork& work, const StoredFrame& frame, const Grid& grid) {
  work.cells.assign(static_cast<size_t>(grid.columns) * static_cast<size_t>(grid.rows), kEmptyCell);
  for (int32_t r = 0; r < grid.rows; ++r) {
    for (int32_t c = 0; c < grid.columns; ++c) {
      if (!CellHasOpaquePixels(work, frame, grid.gx + c * kBlockSize, grid.gy + r * kBlockSize)) continue;
      uint32_t group = frame.group;
      if (!frame.single) group = work.cell_groups[frame.cell_groups + static_cast<size_t>(r * frame.grid_columns + c)];
      work.cells[static_cast<size_t>(r * grid.columns + c)] = PaletteOfGroup(work, group);
    }
  }
}

// Entry limits: at most 16 blocks each way and never 16 x 16 (its attribute
// would read as the list's end).
int32_t MostDown(int32_t across) { return static_cast<int32_t>(MostObjectRows(static_cast<uint32_t>(across))); }

// The plain cover and its variants: runs across (or, transposed, down) that
// with gaps may hold empty cells between cells of their palette.
void RunCover(const int32_t* cells, int32_t columns, int32_t rows, bool transposed, bool gaps,
              std::vector<uint8_t>& covered, std::vector<CellEntry>& entries) {
  entries.clear();
  covered.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows), 0);
  // Along the runs is "u", across them "v".
  const int32_t us = transposed ? rows : columns, vs = transposed ? columns : rows;
  auto at = [&](int32_t u, int32_t v) -> size_t {
    return transposed ? static_cast<size_t>(u) * static_cast<size_t>(columns) + static_cast<size_t>(v)
                      : static_cast<size_t>(v) * static_cast<size_t>(columns) + static_cast<size_t>(u);
  };
  auto free_for = [&](int32_t u, int32_t v, int32_t palette) {
    const size_t i = at(u, v);
    return covered[i] == 0 && (cells[i] == palette || (gaps && cells[i] == kEmptyCell));
  };
  for (int32_t v = 0; v < vs; ++v) {
    for (int32_t u = 0; u < us;) {
      const size_t i = at(u, v);
      if (cells[i] == kEmptyCell || covered[i] != 0) {
        ++u;
        continue;
      }
      const int32_t palette = cells[i];
      int32_t length = 1;
      for (int32_t k = 1; k < 16 && u + k < us && free_for(u + k, v, palette); ++k) {
        if (cells[at(u + k, v)] == palette) length = k + 1;
        if (!gaps) length = k + 1;
      }
      int32_t depth = 1, last_full = 1;
      while (v + depth < vs) {
        const int32_t across = transposed ? depth + 1 : length, down = transposed ? length : depth + 1;
        if (down > MostDown(across) || across > 16) break;
        bool fits = true, any = false;
        for (int32_t k = 0; k < length && fits; ++k) {
          const size_t j = at(u + k, v + depth);
          fits = gaps ? free_for(u + k, v + depth, palette) : (cells[j] == palette && covered[j] == 0);
          any = any || cells[j] == palette;
        }
        if (!fits) break;
        ++depth;
        if (any) last_full = depth;
      }
      depth = last_full;
      for (int32_t d = 0; d < depth; ++d) {
        for (int32_t k = 0; k < length; ++k) covered[at(u + k, v + d)] = 1;
      }
      CellEntry entry;
      entry.palette = palette;
      if (transposed) {
        entry.column = v, entry.row = u, entry.across = depth, entry.down = length;
      } else {
        entry.column = u, entry.row = v, entry.across = length, entry.down = depth;
      }
      entries.push_back(entry);
      u += length;
    }
  }
}

// The bounds of the non-empty cells cut into pieces of up to 16 x 15 (or 15
// x 16), each shrunk to its own non-empty cells; only when they share one
// palette.
void BoundsCover(const int32_t* cells, int32_t columns, int32_t rows, std::vector<CellEntry>& entries) {
  entries.clear();
  int32_t palette = kEmptyCell;
  int32_t c0 = columns, c1 = -1, r0 = rows, r1 = -1;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c) {
      const int32_t cell = cells[r * columns + c];
      if (cell == kEmptyCell) continue;
      if (palette != kEmptyCell && cell != palette) {
        entries.clear();
        return;
      }
      palette = cell;
      c0 = std::min(c0, c), c1 = std::max(c1, c), r0 = std::min(r0, r), r1 = std::max(r1, r);
    }
  }
  if (palette == kEmptyCell) return;
  const int32_t width = c1 - c0 + 1;
  const int32_t piece_down = MostDown(std::min(width, 16));
  for (int32_t pr = r0; pr <= r1; pr += piece_down) {
    for (int32_t pc = c0; pc <= c1; pc += 16) {
      int32_t a0 = INT32_MAX, a1 = -1, b0 = INT32_MAX, b1 = -1;
      for (int32_t r = pr; r <= std::min(r1, pr + piece_down - 1); ++r) {
        for (int32_t c = pc; c <= std::min(c1, pc + 15); ++c) {
          if (cells[r * columns + c] == kEmptyCell) continue;
          a0 = std::min(a0, c), a1 = std::max(a1, c), b0 = std::min(b0, r), b1 = std::max(b1, r);
        }
      }
      if (a1 < 0) continue;
      entries.push_back({a0, b0, a1 - a0 + 1, b1 - b0 + 1, palette});
    }
  }
}

void TileCover(const int32_t* cells, int32_t columns, int32_t rows, std::vector<CellEntry>& entries) {
  entries.clear();
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c) {
      if (cells[r * columns + c] != kEmptyCell) entries.push_back({c, r, 1, 1, cells[r * columns + c]});
    }
  }
}

uint64_t CoverCodes(const std::vector<CellEntry>& entries) {
  uint64_t codes = 0;
  for (const CellEntry& e : entries) codes += static_cast<uint64_t>(e.across) * static_cast<uint64_t>(e.down);
  return codes;
}

}  // namespace

bool ConsiderCoversOfGrid(SpriteWork& work, const int32_t* cells, int32_t columns, int32_t rows, bool first,
                          CoverChoice& choice) {
  bool taken = false;
  auto consider = [&]() {
    const uint64_t entries = work.candidate.size(), codes = CoverCodes(work.candidate);
    if (codes > choice.bound) return;
    if (entries < choice.entries || (entries == choice.entries && codes < choice.codes)) {
      choice.entries = entries, choice.codes = codes;
      work.best = work.candidate;
      taken = true;
    }
  };
  if (work.settings->layout == SpriteLayout::kTiles) {
    TileCover(cells, columns, rows, work.candidate);
    if (first) choice.bound = CoverCodes(work.candidate);
    consider();
    return taken;
  }
  RunCover(cells, columns, rows, false, false, work.covered, work.candidate);
  if (first) choice.bound = CoverCodes(work.candidate);
  consider();
  RunCover(cells, columns, rows, false, true, work.covered, work.candidate);
  consider();
  RunCover(cells, columns, rows, true, false, work.covered, work.candidate);
  consider();
  RunCover(cells, columns, rows, true, true, work.covered, work.candidate);
  consider();
  BoundsCover(cells, columns, rows, work.candidate);
  if (!work.candidate.empty()) consider();
  return taken;
}

// The frame's entries: the fewest entries whose codes stay within the plain
// cover's, then the fewest codes, over every grid a frame of one palette
// can take; the grid the best cover was found on goes to grid.
void ChooseCover(SpriteWork& work, const StoredFrame& frame, Grid& chosen) {
  SumOpaquePixels(work, frame);
  const bool tiles = work.settings->layout == SpriteLayout::kTiles;
  // With one entry a block the grid stays at the opaque pixels' top left, where
  // the distinct tiles are counted.
  const int32_t shifts = frame.single && !tiles ? kBlockPixels : 1;
  CoverChoice choice;
  for (int32_t shift = 0; shift < shifts; ++shift) {
    Grid grid;
    grid.gx = frame.single ? frame.bx - shift % kBlockSize : frame.gx;
    grid.gy = frame.single ? frame.by - shift / kBlockSize : frame.gy;
    grid.columns = CeilDiv(frame.bx + frame.bw - grid.gx, kBlockSize);
    grid.rows = CeilDiv(frame.by + frame.bh - grid.gy, kBlockSize);
    FillCells(work, frame, grid);
    if (ConsiderCoversOfGrid(work, work.cells.data(), grid.columns, grid.rows, shift == 0, choice)) chosen = grid;
  }
}

// The cover on the grid at the frame's opaque pixels' top left that the
// layout is bounded by: its entry count.
size_t BoundingCoverEntries(SpriteWork& work, const StoredFrame& frame) {
  SumOpaquePixels(work, frame);
  Grid grid;
  grid.gx = frame.bx, grid.gy = frame.by;
  grid.columns = CeilDiv(frame.bw, kBlockSize), grid.rows = CeilDiv(frame.bh, kBlockSize);
  FillCells(work, frame, grid);
  if (work.settings->layout == SpriteLayout::kTiles) {
    TileCover(work.cells.data(), grid.columns, grid.rows, work.candidate);
  } else {
    RunCover(work.cells.data(), grid.columns, grid.rows, false, false, work.covered, work.candidate);
  }
  return work.candidate.size();
}

void PlainCover(const int32_t* cells, int32_t columns, int32_t rows, std::vector<CellEntry>& entries) {
  std::vector<uint8_t> covered;
  RunCover(cells, columns, rows, false, false, covered, entries);
}

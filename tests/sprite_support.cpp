/*
 * Reads a Frames file back into records and entries, draws those entries into sparse pixel maps,
 * and compares or measures such maps. Raw bytes go through ReadFramesTable into DrawFrames, whose
 * maps FramesUnlike sets against an expected list; SourceFrame builds maps of the same shape
 * straight from a sheet. The two counters near the end work on the maps alone, on a 16-pixel grid
 * that starts at a frame's own top left. Malformed input is recorded as a non-fatal test failure
 * and a result is still returned.
 */
#include "tests/sprite_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>

namespace {

uint32_t Word(const Bytes& file, size_t at) { return static_cast<uint32_t>(file[at] << 8 | file[at + 1]); }
// Positions are two's complement: the word 0xFFF0 is 65520 in Word and -16 here.
int32_t SignedWord(const Bytes& file, size_t at) { return static_cast<int16_t>(Word(file, at)); }

// Inclusive on both ends. It starts inside out so that the first pixel sets all four sides; a
// frame with no pixels stays inside out, which is why callers test for an empty frame first.
struct Bounds {
  int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
};
Bounds BoundsOf(const FramePixels& frame) {
  Bounds b;
  for (const auto& [at, colour] : frame) {
    b.x0 = std::min(b.x0, at.first), b.x1 = std::max(b.x1, at.first);
    b.y0 = std::min(b.y0, at.second), b.y1 = std::max(b.y1, at.second);
  }
  return b;
}

using Tile = std::vector<uint16_t>;
Tile TileAt(const FramePixels& frame, int32_t x0, int32_t y0) {
  Tile tile(256, 0xFFFF);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      auto it = frame.find({x0 + x, y0 + y});
      if (it != frame.end()) tile[static_cast<size_t>(y * 16 + x)] = it->second;
    }
  }
  return tile;
}
Tile Flipped(const Tile& tile, bool fx, bool fy) {
  Tile out(256);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) out[static_cast<size_t>(y * 16 + x)] = tile[static_cast<size_t>((fy ? 15 - y : y) * 16 + (fx ? 15 - x : x))];
  }
  return out;
}

}  // namespace

// The file is big-endian: a frame count, 6 bytes a frame (first entry, entry count, duration),
// then 8 bytes an entry. With 2 frames the entries start at byte 2 + 2 * 6 = 14. The length is
// checked before each part is read, since Word does no check of its own.
FramesTable ReadFramesTable(const Bytes& file) {
  FramesTable table;
  if (file.size() < 2) {
    ADD_FAILURE() << "the Frames file has " << file.size() << " bytes";
    return table;
  }
  const size_t frames = Word(file, 0);
  size_t entries = 0;
  if (file.size() < 2 + frames * 6) {
    ADD_FAILURE() << "the Frames file is too short for " << frames << " frames";
    return table;
  }
  for (size_t f = 0; f < frames; ++f) {
    FrameRecord record{Word(file, 2 + 6 * f), Word(file, 4 + 6 * f), Word(file, 6 + 6 * f)};
    EXPECT_EQ(record.first, entries) << "frame " << f << " does not start after the previous one";
    EXPECT_GE(record.duration, 1u) << "frame " << f;
    entries = record.first + record.count;
    table.frames.push_back(record);
  }
  const size_t base = 2 + frames * 6;
  EXPECT_EQ(file.size(), base + entries * 8) << "the Frames file's length";
  if (file.size() < base + entries * 8) return table;
  for (size_t e = 0; e < entries; ++e) {
    const size_t at = base + 8 * e;
    table.entries.push_back({SignedWord(file, at), SignedWord(file, at + 2), Word(file, at + 4), Word(file, at + 6)});
  }
  return table;
}

std::vector<FramePixels> DrawFrames(const FramesTable& table, const RomFiles& roms, const Bytes& palettes,
                                    uint32_t palette_base, uint32_t first_code, std::vector<uint32_t>* codes_used) {
  std::vector<FramePixels> frames;
  std::set<uint32_t> used;
  for (size_t f = 0; f < table.frames.size(); ++f) {
    FramePixels pixels;
    const FrameRecord& record = table.frames[f];
    // The last entry first, so that entry 0 ends on top.
    for (uint32_t i = record.count; i-- > 0;) {
      // Holds for a table returned without its entries. The frame is still added below, so frame
      // numbers stay in step with the table.
      if (record.first + i >= table.entries.size()) break;
      const FramesEntry& entry = table.entries[record.first + i];
      // Attribute 0x2125, for example: palette 5, flipped across, 2 blocks wide and 3 high, as the
      // two size fields hold one less than the size.
      const uint32_t palette = entry.attribute & 0x1F;
      const bool flip_x = (entry.attribute & 0x20) != 0, flip_y = (entry.attribute & 0x40) != 0;
      const uint32_t nx = (entry.attribute >> 8 & 0xF) + 1, ny = (entry.attribute >> 12 & 0xF) + 1;
      EXPECT_EQ(entry.attribute & 0x0080, 0u) << "frame " << f << " entry " << i;
      EXPECT_FALSE(nx == 16 && ny == 16) << "frame " << f << " entry " << i << " would end the list";
      // The first test keeps the unsigned subtraction from wrapping. With palette_base 4 and a
      // file of 64 bytes, palettes 4 and 5 pass, while 6 needs 96 bytes.
      if (palette < palette_base || (palette - palette_base + 1) * 32 > palettes.size()) {
        ADD_FAILURE() << "frame " << f << " entry " << i << " uses palette " << palette << ", outside the file";
        continue;
      }
      const uint8_t* words = palettes.data() + (palette - palette_base) * 32;
      for (uint32_t cy = 0; cy < ny; ++cy) {
        for (uint32_t cx = 0; cx < nx; ++cx) {
          // The column wraps within a row of 16 codes: code 0x1E at column 3, row 1 gives 0x10 + 1
          // + 0x10 = 0x21, not 0x31.
          const uint32_t code = EntryBlockCode(entry.code, cx, cy);
          EXPECT_GE(code, first_code) << "frame " << f << " entry " << i;
          used.insert(code);
          const std::vector<uint8_t> tile = BoardTile16(roms, code);
          // With a flip the whole entry is mirrored: block column cx lands
          // at column nx - 1 - cx.
          const int32_t bx = static_cast<int32_t>(flip_x ? nx - 1 - cx : cx) * 16;
          const int32_t by = static_cast<int32_t>(flip_y ? ny - 1 - cy : cy) * 16;
          for (int ty = 0; ty < 16; ++ty) {
            for (int tx = 0; tx < 16; ++tx) {
              const uint8_t pen = tile[static_cast<size_t>(ty * 16 + tx)];
              if (pen == 15) continue;
              const uint32_t word = static_cast<uint32_t>(words[2 * pen] << 8 | words[2 * pen + 1]);
              // The pixel is mirrored in its block as the block is in its entry: in an entry 2
              // blocks wide and flipped, pixel 0 of column 0 lands at 16 + 15 = 31.
              const int32_t x = entry.x + bx + (flip_x ? 15 - tx : tx);
              const int32_t y = entry.y + by + (flip_y ? 15 - ty : ty);
              pixels[{x, y}] = static_cast<uint16_t>(word & 0x0FFF);
            }
          }
        }
      }
    }
    frames.push_back(std::move(pixels));
  }
  if (codes_used != nullptr) codes_used->assign(used.begin(), used.end());
  return frames;
}

FramePixels SourceFrame(const std::vector<uint16_t>& view, int sheet_width, int x, int y, int width, int height,
                        int origin_x, int origin_y, int place_x, int place_y) {
  FramePixels pixels;
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      const uint16_t colour = view[static_cast<size_t>((y + j) * sheet_width + x + i)];
      if (colour != kSeeThrough) pixels[{place_x + i - origin_x, place_y + j - origin_y}] = colour;
    }
  }
  return pixels;
}

// Returns how many frames differ, though just the first five are spelled out. A different number
// of frames fails the test but isn't in the count.
int FramesUnlike(const std::vector<FramePixels>& seen, const std::vector<FramePixels>& expected) {
  int unlike = 0;
  EXPECT_EQ(seen.size(), expected.size()) << "frames";
  for (size_t f = 0; f < std::min(seen.size(), expected.size()); ++f) {
    if (seen[f] == expected[f]) continue;
    ++unlike;
    std::set<std::pair<int32_t, int32_t>> places;
    for (const auto& [at, c] : seen[f]) places.insert(at);
    for (const auto& [at, c] : expected[f]) places.insert(at);
    // The places are the union of both frames, ordered by x and then y, so a pixel missing on
    // either side is found and the one reported is the leftmost.
    for (const auto& at : places) {
      auto a = seen[f].find(at), b = expected[f].find(at);
      const int shown = a == seen[f].end() ? -1 : a->second, drawn = b == expected[f].end() ? -1 : b->second;
      if (shown == drawn) continue;
      if (unlike <= 5) {
        ADD_FAILURE() << "frame " << f << " differs first at " << at.first << "," << at.second << ": shows "
                      << shown << ", drawn " << drawn << " (-1: transparent)";
      }
      break;
    }
  }
  return unlike;
}

CoverCount PlainCoverOfFrame(const FramePixels& frame) {
  CoverCount count;
  // The untouched bounds of an empty frame would overflow the subtraction below.
  if (frame.empty()) return count;
  const Bounds b = BoundsOf(frame);
  const int columns = (b.x1 - b.x0) / 16 + 1, rows = (b.y1 - b.y0) / 16 + 1;
  std::vector<int> filled(static_cast<size_t>(columns * rows), 0), covered(filled.size(), 0);
  for (const auto& [at, c] : frame) filled[static_cast<size_t>((at.second - b.y0) / 16 * columns + (at.first - b.x0) / 16)] = 1;
  auto open = [&](int c, int r) { return filled[static_cast<size_t>(r * columns + c)] && !covered[static_cast<size_t>(r * columns + c)]; };
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns;) {
      if (!open(c, r)) {
        ++c;
        continue;
      }
      int across = 0;
      while (c + across < columns && across < 16 && open(c + across, r)) ++across;
      int down = 1;
      // An entry 16 across stops at 15 down, and a later entry takes the rows left over. With two
      // filled cells above one, the run of 2 can't go down, so the cover is 2 entries and 3 cells.
      while (r + down < rows && down < (across == 16 ? 15 : 16)) {
        bool all = true;
        for (int k = 0; k < across; ++k) all = all && open(c + k, r + down);
        if (!all) break;
        ++down;
      }
      for (int d = 0; d < down; ++d) {
        for (int k = 0; k < across; ++k) covered[static_cast<size_t>((r + d) * columns + c + k)] = 1;
      }
      ++count.entries;
      count.cells += static_cast<size_t>(across * down);
      c += across;
    }
  }
  return count;
}

size_t DistinctTilesOfFrames(const std::vector<FramePixels>& frames, bool flips) {
  std::set<Tile> seen;
  size_t distinct = 0;
  for (const FramePixels& frame : frames) {
    if (frame.empty()) continue;
    const Bounds b = BoundsOf(frame);
    for (int32_t y = b.y0; y <= b.y1; y += 16) {
      for (int32_t x = b.x0; x <= b.x1; x += 16) {
        const Tile tile = TileAt(frame, x, y);
        if (std::all_of(tile.begin(), tile.end(), [](uint16_t p) { return p == 0xFFFF; })) continue;
        if (seen.count(tile) != 0) continue;
        // Counted apart from the set, which holds up to four orientations of one tile when flips
        // is true.
        ++distinct;
        seen.insert(tile);
        if (!flips) continue;
        seen.insert(Flipped(tile, true, false));
        seen.insert(Flipped(tile, false, true));
        seen.insert(Flipped(tile, true, true));
      }
    }
  }
  return distinct;
}

const std::vector<std::string> kSpriteCutOutputs = {"gfx1", "gfx2", "gfx3", "gfx4", "sheet.pal", "sheet.frames"};

RunResult SpriteCut(const TempFolder& folder, const std::vector<std::string>& options, int offset,
                    const std::string& sheet) {
  std::vector<std::string> arguments = options;
  arguments.push_back(std::to_string(offset));
  arguments.push_back(sheet);
  arguments.insert(arguments.end(), kSpriteCutOutputs.begin(), kSpriteCutOutputs.end());
  return RunProgram(SPRITECUT_PATH, arguments, folder.path);
}

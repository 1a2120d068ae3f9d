#include "sprite_cutter/sprite_cut.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <new>
#include <unordered_map>

#include "common/console.h"
#include "cutter/cut_palettes.h"
#include "cutter/tile_store.h"
#include "palettes/palette_packing.h"
#include "picture/interlaced_limit.h"
#include "board/frames_file.h"
#include "board/object_entry.h"
#include "picture/picture_reader.h"
#include "board/scroll_layout.h"
#include "board/tile_codes.h"
#include "board/tile_encoder.h"

namespace {

constexpr uint8_t kTransparentPen = 15;
constexpr uint32_t kNoGroup = UINT32_MAX;
// Room in the entries' table before it grows.
constexpr size_t kExpectedEntries = 256;
constexpr int32_t kBlockPixels = kBlockSize * kBlockSize;
constexpr int32_t kCodeRows = kSpriteCodes / 16;

// A frame as kept from the reading of the sheet to the cover: its opaque
// pixels' bounds and, inside them, each pixel's index in its colour group
// (4 bits, 15 transparent). A group is a colour set (or, with palette rows,
// a row of the picture's palette): one for the whole frame when its colours
// fit in one palette ("single"), else one for each cell of a fixed grid.
struct StoredFrame {
  int32_t sheet_x = 0, sheet_y = 0;    // the sheet pixel of the frame's rectangle's top left
  int32_t source_x = 0, source_y = 0;  // that rectangle's top left in the frame
  int32_t bx = 0, by = 0, bw = 0, bh = 0;  // opaque bounds in the frame; bw 0: no opaque pixel
  bool single = true;
  uint32_t group = kNoGroup;
  int32_t gx = 0, gy = 0;  // the fixed grid's top left, when not single
  int32_t grid_columns = 0;
  size_t cell_groups = 0;  // index of the fixed grid's first cell in work.cell_groups
  size_t nibbles = 0;      // index of the first pixel in work.nibbles
  int32_t origin_x = 0, origin_y = 0;
  uint32_t duration = 1;
};

// An entry's picture, kept once for all the entries that show it as it is
// or flipped.
struct StoredEntry {
  int32_t across = 0, down = 0;  // blocks
  int32_t palette = 0;
  int32_t code = -1;
};

struct PlacedEntry {
  int32_t x = 0, y = 0;  // top left from the origin
  uint32_t stored = 0;
  uint32_t flips = 0;
};

struct SpriteWork {
  const SpriteSettings* settings = nullptr;
  const char* name = "";
  int32_t sheet_width = 0, sheet_height = 0;
  std::vector<StoredFrame> frames;
  std::vector<uint8_t> nibbles;
  std::vector<uint32_t> cell_groups;
  std::vector<ColourSet> sets;
  ColourSetIndex set_index;
  uint32_t highest_row = 0;
  // Blocks of more than 15 colours in frames that no placement fits: how
  // many, and the first one's refusal; too many palettes for the objects.
  uint32_t crowded_blocks = 0;
  std::string crowded_first;
  // With --fit, once redrawn: the fitted palettes.
  const std::vector<ColourSet>* fitted_palettes = nullptr;
  uint8_t colours[768] = {};
  CutPalettes palettes;
  std::vector<uint32_t> colour_stamp = std::vector<uint32_t>(kBoardColours + 256, 0);
  uint32_t colour_generation = 0;
  std::vector<uint8_t> local_of = std::vector<uint8_t>(kBoardColours + 256, 0);
  // Entries.
  std::vector<StoredEntry> stored;
  TileStore<uint8_t> entry_store;  // their pictures in pens, stored entry n as picture n
  std::vector<PlacedEntry> placed;
  // Frames of one palette, found again as they are or mirrored.
  std::unordered_multimap<uint64_t, uint32_t> frame_index;  // hash -> frame | orientation << 30
  std::unordered_multimap<uint64_t, uint32_t> exact_frame_index;  // hash of the kept indices -> frame
  std::vector<uint8_t> frame_pixels, frame_flipped, other_pixels;
  std::vector<uint32_t> frame_first, frame_count;
  // Scratch for one frame.
  std::vector<uint32_t> opaque_sums;
  std::vector<int32_t> cells;
  std::vector<uint8_t> covered;
  std::vector<CellEntry> candidate, best;
  std::vector<uint8_t> image;
  // The sheet's rows being read, and their keys.
  std::vector<uint8_t> band;
  std::vector<uint16_t> keys;
};

// Empties the work of the cut before, keeping the memory it took.
void StartWork(SpriteWork& work, const SpriteSettings& settings, const char* name) {
  work.settings = &settings;
  work.name = name;
  work.sheet_width = work.sheet_height = 0;
  work.frames.clear();
  work.nibbles.clear();
  work.cell_groups.clear();
  work.sets.clear();
  work.set_index.clear();
  work.highest_row = 0;
  work.crowded_blocks = 0;
  work.crowded_first.clear();
  work.fitted_palettes = nullptr;
  std::memset(work.colours, 0, sizeof work.colours);
  work.palettes.count = 0;
  work.palettes.palette_of_set.clear();
  work.palettes.pen_of.clear();
  work.stored.clear();
  StartTileStore(work.entry_store, kExpectedEntries, 0, settings.colours.allow_flips,
                 FirstOrientation::kMirroredBothWays);
  work.placed.clear();
  work.frame_index.clear();
  work.exact_frame_index.clear();
  work.frame_first.clear();
  work.frame_count.clear();
}

bool IsPaletteRows(const SpriteWork& work) { return work.settings->colours.palette_rows; }

uint32_t NextGeneration(SpriteWork& work) {
  if (++work.colour_generation == 0) {
    std::fill(work.colour_stamp.begin(), work.colour_stamp.end(), 0u);
    work.colour_generation = 1;
  }
  return work.colour_generation;
}

// The frame's pixel at frame coordinates (x, y), transparent outside the
// rectangle the sheet holds.
struct FrameKeys {
  const uint16_t* keys = nullptr;  // the rectangle's top left
  size_t stride = 0;               // keys a sheet row
  int32_t width = 0, height = 0, source_x = 0, source_y = 0;
  uint16_t At(int32_t x, int32_t y) const {
    const int32_t rx = x - source_x, ry = y - source_y;
    if (rx < 0 || ry < 0 || rx >= width || ry >= height) return kTransparentKey;
    return keys[static_cast<size_t>(ry) * stride + static_cast<size_t>(rx)];
  }
};

// The colours (or rows) of the opaque pixels of a rectangle of the frame:
// at most 15 found, count says how many there are up to 16; with palette
// rows, count is the number of distinct rows up to 2.
size_t FindColours(SpriteWork& work, const FrameKeys& frame, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                   uint16_t* found) {
  const uint32_t generation = NextGeneration(work);
  const bool rows = IsPaletteRows(work);
  const size_t limit = rows ? 1 : kPaletteColours;
  uint32_t* stamps = work.colour_stamp.data();
  // Only what lies inside the rectangle the sheet holds has pixels.
  x0 = std::max(x0, frame.source_x), y0 = std::max(y0, frame.source_y);
  x1 = std::min(x1, frame.source_x + frame.width), y1 = std::min(y1, frame.source_y + frame.height);
  size_t count = 0;
  for (int32_t y = y0; y < y1; ++y) {
    const uint16_t* row = frame.keys + static_cast<size_t>(y - frame.source_y) * frame.stride;
    for (int32_t x = x0; x < x1; ++x) {
      const uint16_t key = row[x - frame.source_x];
      if (key == kTransparentKey) continue;
      const uint16_t group = rows ? static_cast<uint16_t>(key >> 4) : key;
      if (stamps[group] == generation) continue;
      stamps[group] = generation;
      if (count == limit) return count + 1;
      found[count++] = group;
    }
  }
  return count;
}

// The group of a set of colours (or a row), found among those seen or added.
uint32_t TakeGroup(SpriteWork& work, uint16_t* found, size_t count) {
  if (IsPaletteRows(work)) {
    const uint32_t row = count == 0 ? 0 : found[0];
    work.highest_row = std::max(work.highest_row, row);
    return row;
  }
  return FindOrAddColourSet(work.set_index, work.sets, found, count);
}

// A pixel's index within its group.
uint8_t LocalIndex(const SpriteWork& work, uint16_t key) {
  if (key == kTransparentKey) return kTransparentPen;
  return IsPaletteRows(work) ? static_cast<uint8_t>(key & 0x0F) : work.local_of[key];
}

void SetLocalIndices(SpriteWork& work, uint32_t group) {
  if (IsPaletteRows(work)) return;
  const ColourSet& set = work.sets[group];
  for (size_t k = 0; k < set.size; ++k) work.local_of[set.colours[k]] = static_cast<uint8_t>(k);
}

int32_t CeilDiv(int32_t a, int32_t b) { return (a + b - 1) / b; }

std::string FramePlace(const SpriteWork& work, size_t index, const StoredFrame& frame) {
  return FormatText("Frame %zu of %s (at pixel %d,%d)", index, work.name, frame.sheet_x, frame.sheet_y);
}

// A frame whose colours don't fit in one palette: the first grid, from the
// opaque pixels' top left moved up and left by 0 to 15 pixels, whose every
// cell fits in one; its cells' groups.
bool FixFrameGrid(SpriteWork& work, const FrameKeys& keys, StoredFrame& frame, std::string& refusal) {
  uint16_t found[kPaletteColours + 1];
  int32_t bad_x = 0, bad_y = 0;
  for (int32_t shift = 0; shift < kBlockPixels; ++shift) {
    const int32_t gx = frame.bx - shift % kBlockSize, gy = frame.by - shift / kBlockSize;
    const int32_t columns = CeilDiv(frame.bx + frame.bw - gx, kBlockSize);
    const int32_t rows = CeilDiv(frame.by + frame.bh - gy, kBlockSize);
    bool fits = true;
    for (int32_t r = 0; r < rows && fits; ++r) {
      for (int32_t c = 0; c < columns && fits; ++c) {
        const int32_t x0 = gx + c * kBlockSize, y0 = gy + r * kBlockSize;
        const size_t count = FindColours(work, keys, x0, y0, x0 + kBlockSize, y0 + kBlockSize, found);
        if (count <= (IsPaletteRows(work) ? 1 : kPaletteColours)) continue;
        fits = false;
        if (shift == 0) bad_x = x0, bad_y = y0;
      }
    }
    if (!fits) continue;
    frame.single = false;
    frame.gx = gx, frame.gy = gy, frame.grid_columns = columns;
    frame.cell_groups = work.cell_groups.size();
    for (int32_t r = 0; r < rows; ++r) {
      for (int32_t c = 0; c < columns; ++c) {
        const int32_t x0 = gx + c * kBlockSize, y0 = gy + r * kBlockSize;
        const size_t count = FindColours(work, keys, x0, y0, x0 + kBlockSize, y0 + kBlockSize, found);
        work.cell_groups.push_back(count == 0 ? kNoGroup : TakeGroup(work, found, count));
      }
    }
    return true;
  }
  const int32_t sheet_x = frame.sheet_x + bad_x - frame.source_x, sheet_y = frame.sheet_y + bad_y - frame.source_y;
  const size_t index = work.frames.size();
  if (IsPaletteRows(work)) {
    refusal = FormatText(
        "%s: the 16 x 16 block at pixel %d,%d of the sheet mixes palette rows, and no other placement of the "
        "blocks keeps each within one row of 16 colours.\n",
        FramePlace(work, index, frame).c_str(), sheet_x, sheet_y);
    return false;
  }
  // Every crowded block of the grid at the opaque pixels' top left counts;
  // the sheet is refused (or redrawn, with --fit) once all are read.
  const int32_t columns = CeilDiv(frame.bw, kBlockSize), rows = CeilDiv(frame.bh, kBlockSize);
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c) {
      const int32_t x0 = frame.bx + c * kBlockSize, y0 = frame.by + r * kBlockSize;
      if (FindColours(work, keys, x0, y0, x0 + kBlockSize, y0 + kBlockSize, found) > kPaletteColours) ++work.crowded_blocks;
    }
  }
  if (work.crowded_first.empty()) {
    work.crowded_first = FormatText(
        "%s: the 16 x 16 block at pixel %d,%d of the sheet has more than 15 colours besides transparency, and "
        "no other placement of the blocks keeps each within 15",
        FramePlace(work, index, frame).c_str(), sheet_x, sheet_y);
  }
  return false;
}

std::string CrowdedRefusal(const SpriteWork& work) {
  const std::string others =
      work.crowded_blocks == 1 ? std::string() : FormatText(", the first of %u blocks over 15", work.crowded_blocks);
  return FormatText("%s%s (%s).\n", work.crowded_first.c_str(), others.c_str(), kFitHint);
}

// With the colours fitted, whether one fitted palette holds all the colours.
bool WithinAFittedPalette(const SpriteWork& work, const uint16_t* found, size_t count) {
  for (const ColourSet& palette : *work.fitted_palettes) {
    size_t k = 0;
    while (k < count && std::find(palette.colours, palette.colours + palette.size, found[k]) != palette.colours + palette.size) ++k;
    if (k == count) return true;
  }
  return false;
}

// The common frame, of colours that fit in one palette, in one pass over
// its bounds: each colour numbered as it is first seen and its pixels'
// indices kept so; then, the set known, the numbers made its pens' order.
// false, nothing kept, for a frame of more colours.
bool TakeFrameOfOnePalette(SpriteWork& work, const FrameKeys& keys, StoredFrame& frame) {
  const uint32_t generation = NextGeneration(work);
  uint32_t* stamps = work.colour_stamp.data();
  uint8_t* seen_as = work.local_of.data();
  uint16_t found[kPaletteColours];
  size_t count = 0;
  const size_t start = work.nibbles.size();
  const size_t pixels = static_cast<size_t>(frame.bw) * static_cast<size_t>(frame.bh);
  work.nibbles.resize(start + (pixels + 1) / 2, 0);
  uint8_t* nibbles = work.nibbles.data() + start;
  size_t i = 0;
  for (int32_t y = frame.by; y < frame.by + frame.bh; ++y) {
    const uint16_t* row = keys.keys + static_cast<size_t>(y - keys.source_y) * keys.stride + (frame.bx - keys.source_x);
    for (int32_t x = 0; x < frame.bw; ++x, ++i) {
      const uint16_t key = row[x];
      uint8_t local = kTransparentPen;
      if (key != kTransparentKey) {
        if (stamps[key] != generation) {
          if (count == kPaletteColours) {
            work.nibbles.resize(start);
            return false;
          }
          stamps[key] = generation;
          seen_as[key] = static_cast<uint8_t>(count);
          found[count++] = key;
        }
        local = seen_as[key];
      }
      nibbles[i / 2] = static_cast<uint8_t>(nibbles[i / 2] | local << (4 * (i & 1)));
    }
  }
  uint16_t sorted[kPaletteColours];
  std::copy(found, found + count, sorted);
  frame.group = TakeGroup(work, sorted, count);
  SetLocalIndices(work, frame.group);
  uint8_t pen_of_seen[16];
  for (size_t k = 0; k < 16; ++k) pen_of_seen[k] = kTransparentPen;
  for (size_t k = 0; k < count; ++k) pen_of_seen[k] = work.local_of[found[k]];
  uint8_t pair[256];
  for (size_t b = 0; b < 256; ++b) pair[b] = static_cast<uint8_t>(pen_of_seen[b & 15] | pen_of_seen[b >> 4] << 4);
  for (size_t b = 0; b < (pixels + 1) / 2; ++b) nibbles[b] = pair[nibbles[b]];
  frame.nibbles = start;
  work.frames.push_back(frame);
  return true;
}

// Keeps one frame: its bounds, groups and pixels' indices.
bool TakeFrame(SpriteWork& work, const FrameKeys& keys, const SpriteFrame& description, std::string& refusal) {
  StoredFrame frame;
  frame.sheet_x = description.x, frame.sheet_y = description.y;
  frame.source_x = description.source_x, frame.source_y = description.source_y;
  frame.origin_x = description.origin_x, frame.origin_y = description.origin_y;
  frame.duration = description.duration;
  // The opaque pixels' bounds: each row looked at from both ends.
  int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
  for (int32_t y = 0; y < keys.height; ++y) {
    const uint16_t* row = keys.keys + static_cast<size_t>(y) * keys.stride;
    int32_t left = 0;
    while (left < keys.width && row[left] == kTransparentKey) ++left;
    if (left == keys.width) continue;
    int32_t right = keys.width - 1;
    while (row[right] == kTransparentKey) --right;
    x0 = std::min(x0, left), x1 = std::max(x1, right);
    y0 = std::min(y0, y), y1 = y;
  }
  if (x0 == INT32_MAX) {
    work.frames.push_back(frame);
    return true;
  }
  frame.bx = x0 + keys.source_x, frame.by = y0 + keys.source_y;
  frame.bw = x1 - x0 + 1, frame.bh = y1 - y0 + 1;
  // Redrawn, a frame is of one palette only when one fitted palette holds it.
  const bool fitted = work.fitted_palettes != nullptr;
  if (!IsPaletteRows(work) && !fitted && TakeFrameOfOnePalette(work, keys, frame)) return true;
  uint16_t found[kPaletteColours + 1];
  const size_t count = FindColours(work, keys, frame.bx, frame.by, frame.bx + frame.bw, frame.by + frame.bh, found);
  if (count <= (IsPaletteRows(work) ? 1 : kPaletteColours) && (!fitted || WithinAFittedPalette(work, found, count))) {
    frame.group = TakeGroup(work, found, count);
  } else if (!FixFrameGrid(work, keys, frame, refusal)) {
    if (!refusal.empty()) return false;
    // A crowded frame, counted: kept empty while the rest are read.
    frame.bw = frame.bh = 0;
    work.frames.push_back(frame);
    return true;
  }
  frame.nibbles = work.nibbles.size();
  const size_t pixels = static_cast<size_t>(frame.bw) * static_cast<size_t>(frame.bh);
  work.nibbles.resize(frame.nibbles + (pixels + 1) / 2, 0);
  uint8_t* nibbles = work.nibbles.data() + frame.nibbles;
  size_t i = 0;
  if (frame.single) {
    // One group: its indices looked up straight from each row.
    SetLocalIndices(work, frame.group);
    const bool rows = IsPaletteRows(work);
    const uint8_t* local_of = work.local_of.data();
    for (int32_t y = frame.by; y < frame.by + frame.bh; ++y) {
      const uint16_t* row = keys.keys + static_cast<size_t>(y - keys.source_y) * keys.stride + (frame.bx - keys.source_x);
      for (int32_t x = 0; x < frame.bw; ++x, ++i) {
        const uint16_t key = row[x];
        const uint8_t local = key == kTransparentKey ? kTransparentPen
                              : rows                 ? static_cast<uint8_t>(key & 0x0F)
                                                     : local_of[key];
        nibbles[i / 2] = static_cast<uint8_t>(nibbles[i / 2] | local << (4 * (i & 1)));
      }
    }
    work.frames.push_back(frame);
    return true;
  }
  uint32_t current = kNoGroup;
  for (int32_t y = frame.by; y < frame.by + frame.bh; ++y) {
    for (int32_t x = frame.bx; x < frame.bx + frame.bw; ++x, ++i) {
      const uint16_t key = keys.At(x, y);
      uint32_t group = frame.group;
      if (!frame.single) {
        const size_t cell = static_cast<size_t>((y - frame.gy) / kBlockSize) * static_cast<size_t>(frame.grid_columns) +
                            static_cast<size_t>((x - frame.gx) / kBlockSize);
        group = work.cell_groups[frame.cell_groups + cell];
      }
      if (key != kTransparentKey && group != current) SetLocalIndices(work, current = group);
      const uint8_t local = LocalIndex(work, key);
      nibbles[i / 2] = static_cast<uint8_t>(nibbles[i / 2] | local << (4 * (i & 1)));
    }
  }
  work.frames.push_back(frame);
  return true;
}

// ---- Reading the sheet ----

void KeysOfRows(const SpriteWork& work, const uint8_t* rows, size_t count, uint16_t* keys) {
  if (!IsPaletteRows(work)) {
    KeysFromRgba(work.settings->colours, rows, count, keys);
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    keys[i] = (rows[i] & 0x0F) == kTransparentPen ? kTransparentKey : static_cast<uint16_t>(rows[i]);
  }
}

bool ReadKeyRows(SpriteWork& work, PictureReader& reader, std::vector<uint8_t>& band, size_t count, uint16_t* keys,
                 std::string& refusal) {
  const size_t width = static_cast<size_t>(work.sheet_width);
  const size_t bytes = IsPaletteRows(work) ? 1 : 4;
  if (band.size() < width * count * bytes + kDecodeSlack) band.resize(width * count * bytes + kDecodeSlack);
  const bool read = IsPaletteRows(work) ? ReadPictureRows(reader, band.data(), count, refusal)
                                        : ReadPictureRowsRgba(reader, band.data(), count, refusal);
  if (!read) return false;
  KeysOfRows(work, band.data(), width * count, keys);
  return true;
}

bool ReadGrid(SpriteWork& work, PictureReader& reader, std::string& refusal) {
  const SpriteSettings& settings = *work.settings;
  const int32_t fw = settings.frame_width, fh = settings.frame_height;
  if (work.sheet_width % fw != 0 || work.sheet_height % fh != 0) {
    refusal = FormatText("%s is %d x %d pixels, not a whole number of %d x %d frames each way.\n", work.name,
                         work.sheet_width, work.sheet_height, fw, fh);
    return false;
  }
  // A row of frames is held at once: as many pixels as a sheet held whole.
  const uint64_t row_pixels = static_cast<uint64_t>(work.sheet_width) * static_cast<uint64_t>(fh);
  if (row_pixels > kMaxWholeSheetPixels) {
    refusal = FormatText(
        "%s is %d pixels wide: a row of its frames %d pixels high is %llu pixels, more than the %llu SpriteCut holds at "
        "once.\n",
        work.name, work.sheet_width, fh, static_cast<unsigned long long>(row_pixels),
        static_cast<unsigned long long>(kMaxWholeSheetPixels));
    return false;
  }
  const int32_t across = work.sheet_width / fw, down = work.sheet_height / fh;
  const int64_t cells = static_cast<int64_t>(across) * down;
  if (settings.frame_count > cells) {
    refusal = FormatText("--frames %d is more than the %lld frames of the grid of %s.\n", settings.frame_count,
                         static_cast<long long>(cells), work.name);
    return false;
  }
  const int64_t wanted = settings.frame_count < 0 ? cells : settings.frame_count;
  // Refused before the frames are kept: a grid of tiny cells would hold
  // millions of them first.
  if (wanted > kMostFramesFileItems) {
    refusal = FormatText("--frame %dx%d cuts %s into %lld frames; the Frames file holds at most %lld (--frames N takes "
                         "the first N).\n",
                         fw, fh, work.name, static_cast<long long>(wanted), static_cast<long long>(kMostFramesFileItems));
    return false;
  }
  std::vector<uint8_t>& band = work.band;
  std::vector<uint16_t>& keys = work.keys;
  keys.resize(static_cast<size_t>(work.sheet_width) * static_cast<size_t>(fh));
  int64_t taken = 0;
  for (int32_t r = 0; r < down && taken < wanted; ++r) {
    if (!ReadKeyRows(work, reader, band, static_cast<size_t>(fh), keys.data(), refusal)) return false;
    for (int32_t c = 0; c < across && taken < wanted; ++c, ++taken) {
      SpriteFrame description;
      description.x = c * fw, description.y = r * fh, description.width = fw, description.height = fh;
      description.origin_x = settings.origin_x, description.origin_y = settings.origin_y;
      FrameKeys frame;
      frame.keys = keys.data() + static_cast<size_t>(c) * static_cast<size_t>(fw);
      frame.stride = static_cast<size_t>(work.sheet_width);
      frame.width = fw, frame.height = fh;
      if (!TakeFrame(work, frame, description, refusal)) return false;
    }
  }
  return true;
}

// The whole sheet held as keys, for one frame or frames anywhere in it.
bool ReadWholeSheet(SpriteWork& work, PictureReader& reader, std::string& refusal) {
  const uint64_t pixels = static_cast<uint64_t>(work.sheet_width) * static_cast<uint64_t>(work.sheet_height);
  if (pixels > kMaxWholeSheetPixels) {
    refusal = FormatText(
        "%s is %d x %d pixels; SpriteCut holds sheets of up to %llu pixels whole, so cut it with --frame.\n",
        work.name, work.sheet_width, work.sheet_height, static_cast<unsigned long long>(kMaxWholeSheetPixels));
    return false;
  }
  if (work.settings->listed_frames != nullptr) {
    // Each frame's pixels are below 2^62, so the sum stops before it could wrap.
    uint64_t covered = 0;
    for (const SpriteFrame& d : *work.settings->listed_frames) {
      covered += static_cast<uint64_t>(d.width) * static_cast<uint64_t>(d.height);
      if (covered > kMaxListedFramePixels) break;
    }
    if (covered > kMaxListedFramePixels) {
      refusal = FormatText(
          "The frames of %s cover more than the %llu pixels SpriteCut keeps, counting frames that overlap each time.\n",
          work.name, static_cast<unsigned long long>(kMaxListedFramePixels));
      return false;
    }
  }
  const size_t width = static_cast<size_t>(work.sheet_width);
  std::vector<uint16_t>& keys = work.keys;
  keys.resize(static_cast<size_t>(pixels));
  std::vector<uint8_t>& band = work.band;
  for (int32_t y = 0; y < work.sheet_height; y += kBlockSize) {
    const size_t count = static_cast<size_t>(std::min(kBlockSize, work.sheet_height - y));
    if (!ReadKeyRows(work, reader, band, count, keys.data() + static_cast<size_t>(y) * width, refusal)) return false;
  }
  std::vector<SpriteFrame> whole;
  const std::vector<SpriteFrame>* frames = work.settings->listed_frames;
  if (frames == nullptr) {
    SpriteFrame description;
    description.width = work.sheet_width, description.height = work.sheet_height;
    description.origin_x = work.settings->origin_x, description.origin_y = work.settings->origin_y;
    whole.push_back(description);
    frames = &whole;
  }
  for (size_t f = 0; f < frames->size(); ++f) {
    const SpriteFrame& d = (*frames)[f];
    if (d.x < 0 || d.y < 0 || d.width < 0 || d.height < 0 || d.x > work.sheet_width - d.width ||
        d.y > work.sheet_height - d.height) {
      refusal = FormatText("Frame %zu (%d,%d, %d x %d) lies outside %s, which is %d x %d pixels.\n", f, d.x, d.y,
                           d.width, d.height, work.name, work.sheet_width, work.sheet_height);
      return false;
    }
    FrameKeys frame;
    frame.keys = keys.data() + static_cast<size_t>(d.y) * width + static_cast<size_t>(d.x);
    frame.stride = width;
    frame.width = d.width, frame.height = d.height;
    frame.source_x = d.source_x, frame.source_y = d.source_y;
    if (!TakeFrame(work, frame, d, refusal)) return false;
  }
  return true;
}

// ---- Palettes ----

bool MakePalettes(SpriteWork& work, SpriteResult& result, std::string& refusal) {
  CutColours colours;
  colours.name = work.name, colours.parts = "frames", colours.owner = "the objects have";
  colours.palette_base = work.settings->colours.palette_base;
  colours.fit_palettes = work.settings->fit_palettes;
  colours.palette_rows = IsPaletteRows(work);
  colours.highest_row = work.highest_row;
  colours.picture_colours = work.colours;
  colours.sets = &work.sets;
  colours.fitted = work.fitted_palettes;
  if (!MakeCutPalettes(colours, work.palettes, result.palette_file, refusal)) return false;
  result.palettes = work.palettes.count;
  return true;
}

int32_t PaletteOfGroup(const SpriteWork& work, uint32_t group) {
  if (group == kNoGroup) return kEmptyCell;
  return IsPaletteRows(work) ? static_cast<int32_t>(group) : static_cast<int32_t>(work.palettes.palette_of_set[group]);
}

// ---- Covers ----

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

struct Grid {
  int32_t gx = 0, gy = 0, columns = 0, rows = 0;
};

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

// The frame's entries: the fewest entries whose codes stay within the plain
// cover's, then the fewest codes, over every grid a frame of one palette
// can take; the grid the best cover was found on goes to grid.
void ChooseCover(SpriteWork& work, const StoredFrame& frame, Grid& chosen) {
  SumOpaquePixels(work, frame);
  const bool tiles = work.settings->layout == SpriteLayout::kTiles;
  // With one entry a block the grid stays at the opaque pixels' top left, where
  // the distinct tiles are counted.
  const int32_t shifts = frame.single && !tiles ? kBlockPixels : 1;
  uint64_t bound = 0, best_entries = UINT64_MAX, best_codes = UINT64_MAX;
  for (int32_t shift = 0; shift < shifts; ++shift) {
    Grid grid;
    grid.gx = frame.single ? frame.bx - shift % kBlockSize : frame.gx;
    grid.gy = frame.single ? frame.by - shift / kBlockSize : frame.gy;
    grid.columns = CeilDiv(frame.bx + frame.bw - grid.gx, kBlockSize);
    grid.rows = CeilDiv(frame.by + frame.bh - grid.gy, kBlockSize);
    FillCells(work, frame, grid);
    const int32_t* cells = work.cells.data();
    auto consider = [&]() {
      const uint64_t entries = work.candidate.size(), codes = CoverCodes(work.candidate);
      if (codes > bound) return;
      if (entries < best_entries || (entries == best_entries && codes < best_codes)) {
        best_entries = entries, best_codes = codes;
        work.best = work.candidate;
        chosen = grid;
      }
    };
    if (tiles) {
      TileCover(cells, grid.columns, grid.rows, work.candidate);
      if (shift == 0) bound = CoverCodes(work.candidate);
      consider();
      continue;
    }
    RunCover(cells, grid.columns, grid.rows, false, false, work.covered, work.candidate);
    if (shift == 0) bound = CoverCodes(work.candidate);
    consider();
    RunCover(cells, grid.columns, grid.rows, false, true, work.covered, work.candidate);
    consider();
    RunCover(cells, grid.columns, grid.rows, true, false, work.covered, work.candidate);
    consider();
    RunCover(cells, grid.columns, grid.rows, true, true, work.covered, work.candidate);
    consider();
    BoundsCover(cells, grid.columns, grid.rows, work.candidate);
    if (!work.candidate.empty()) consider();
  }
}

// ---- Entries ----

// The entry's picture in pens, from the frame's kept indices.
void DrawEntry(SpriteWork& work, const StoredFrame& frame, const Grid& grid, const CellEntry& entry) {
  const int32_t width = entry.across * kBlockSize, height = entry.down * kBlockSize;
  work.image.assign(static_cast<size_t>(width) * static_cast<size_t>(height), kTransparentPen);
  const uint8_t* nibbles = work.nibbles.data() + frame.nibbles;
  const uint8_t* pens = IsPaletteRows(work) ? nullptr : work.palettes.pen_of.data() + static_cast<size_t>(entry.palette) * kBoardColours;
  const int32_t left = grid.gx + entry.column * kBlockSize, top = grid.gy + entry.row * kBlockSize;
  const int32_t x0 = std::max(left, frame.bx), x1 = std::min(left + width, frame.bx + frame.bw);
  const int32_t y0 = std::max(top, frame.by), y1 = std::min(top + height, frame.by + frame.bh);
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1; ++x) {
      const size_t i = static_cast<size_t>(y - frame.by) * static_cast<size_t>(frame.bw) + static_cast<size_t>(x - frame.bx);
      const uint8_t local = (nibbles[i / 2] >> (4 * (i & 1))) & 0x0F;
      if (local == kTransparentPen) continue;
      uint8_t pen = local;
      if (pens != nullptr) {
        uint32_t group = frame.group;
        if (!frame.single) {
          const size_t cell = static_cast<size_t>((y - frame.gy) / kBlockSize) * static_cast<size_t>(frame.grid_columns) +
                              static_cast<size_t>((x - frame.gx) / kBlockSize);
          group = work.cell_groups[frame.cell_groups + cell];
        }
        pen = pens[work.sets[group].colours[local]];
      }
      work.image[static_cast<size_t>(y - top) * static_cast<size_t>(width) + static_cast<size_t>(x - left)] = pen;
    }
  }
}

// The kept entry that shows the picture in work.image (as it is or
// flipped), kept now if there is none yet.
void TakeEntry(SpriteWork& work, const CellEntry& entry, uint32_t& stored, uint32_t& flips) {
  const int32_t width = entry.across * kBlockSize, height = entry.down * kBlockSize;
  const uint32_t palette = static_cast<uint32_t>(entry.palette);
  const uint32_t hash = HashPicture(work.image.data(), width, height, palette);
  stored = FindPicture(work.entry_store, work.image.data(), width, height, palette, hash, flips);
  if (stored != kNotInStore) return;
  StoredEntry kept;
  kept.across = entry.across, kept.down = entry.down, kept.palette = entry.palette;
  stored = AddPicture(work.entry_store, work.image.data(), width, height, palette, hash), flips = 0;
  work.stored.push_back(kept);
}

// The frame's indices within its bounds, a byte each: two at a time from
// each byte of nibbles.
void UnpackFrame(const SpriteWork& work, const StoredFrame& frame, std::vector<uint8_t>& pixels) {
  const size_t count = static_cast<size_t>(frame.bw) * static_cast<size_t>(frame.bh);
  pixels.resize(count + 8);
  const uint8_t* nibbles = work.nibbles.data() + frame.nibbles;
  uint8_t* out = pixels.data();
  for (size_t b = 0; b < (count + 1) / 2; ++b) {
    out[2 * b] = nibbles[b] & 0x0F;
    out[2 * b + 1] = static_cast<uint8_t>(nibbles[b] >> 4);
  }
  std::fill(pixels.begin() + static_cast<std::ptrdiff_t>(count), pixels.end(), 0);
}

uint64_t HashFrame(const uint8_t* pixels, const StoredFrame& frame) {
  return HashPicture(pixels, frame.bw, frame.bh, frame.group);
}

// The hash of a frame's kept indices as they are, packed.
uint64_t HashNibbles(const SpriteWork& work, const StoredFrame& frame) {
  const size_t bytes = (static_cast<size_t>(frame.bw) * static_cast<size_t>(frame.bh) + 1) / 2;
  const uint8_t* nibbles = work.nibbles.data() + frame.nibbles;
  uint64_t hash = 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(frame.bw) << 20 ^ static_cast<uint64_t>(frame.bh) << 40 ^
                  static_cast<uint64_t>(frame.group) << 52;
  size_t i = 0;
  for (; i + 8 <= bytes; i += 8) {
    uint64_t word;
    std::memcpy(&word, nibbles + i, sizeof word);
    hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 32;
  }
  for (; i < bytes; ++i) hash = (hash ^ nibbles[i]) * 0x100000001B3ull;
  return hash ^ hash >> 29;
}

// An earlier frame of one palette that this one is exactly, or kNoGroup.
uint32_t FindSameFrame(const SpriteWork& work, const StoredFrame& frame, uint64_t hash) {
  const size_t bytes = (static_cast<size_t>(frame.bw) * static_cast<size_t>(frame.bh) + 1) / 2;
  auto [first, last] = work.exact_frame_index.equal_range(hash);
  for (auto it = first; it != last; ++it) {
    const StoredFrame& other = work.frames[it->second];
    if (other.bw != frame.bw || other.bh != frame.bh || other.group != frame.group) continue;
    if (std::memcmp(work.nibbles.data() + other.nibbles, work.nibbles.data() + frame.nibbles, bytes) == 0) return it->second;
  }
  return kNoGroup;
}

// An earlier frame of one palette that this one is, as it is or mirrored
// (its pixels in work.frame_pixels), or kNoGroup.
uint32_t FindEqualFrame(SpriteWork& work, const StoredFrame& frame, uint32_t& orientation) {
  const size_t count = static_cast<size_t>(frame.bw) * static_cast<size_t>(frame.bh);
  auto [first, last] = work.frame_index.equal_range(HashFrame(work.frame_pixels.data(), frame));
  for (auto it = first; it != last; ++it) {
    const uint32_t index = it->second & 0x3FFFFFFFu, flips = it->second >> 30;
    const StoredFrame& other = work.frames[index];
    if (other.bw != frame.bw || other.bh != frame.bh || other.group != frame.group) continue;
    if (flips == 0) {
      // As it is: the kept indices compare as they are.
      if (std::memcmp(work.nibbles.data() + other.nibbles, work.nibbles.data() + frame.nibbles, (count + 1) / 2) != 0) continue;
      orientation = 0;
      return index;
    }
    UnpackFrame(work, other, work.other_pixels);
    work.frame_flipped.resize(count);
    FlipPicture(work.other_pixels.data(), frame.bw, frame.bh, flips, work.frame_flipped.data());
    if (std::memcmp(work.frame_flipped.data(), work.frame_pixels.data(), count) != 0) continue;
    orientation = flips;
    return index;
  }
  return kNoGroup;
}

void KeepFrame(SpriteWork& work, const StoredFrame& frame, uint32_t index) {
  const size_t count = static_cast<size_t>(frame.bw) * static_cast<size_t>(frame.bh);
  work.frame_index.emplace(HashFrame(work.frame_pixels.data(), frame), index);
  if (!work.settings->colours.allow_flips) return;
  work.frame_flipped.assign(count + 8, 0);
  for (uint32_t f = kFlipX; f <= (kFlipX | kFlipY); ++f) {
    FlipPicture(work.frame_pixels.data(), frame.bw, frame.bh, f, work.frame_flipped.data());
    work.frame_index.emplace(HashFrame(work.frame_flipped.data(), frame), index | f << 30);
  }
}

// The entries of an earlier frame that this one is (mirrored by flips),
// moved to this frame's bounds and origin.
void ReuseFrame(SpriteWork& work, const StoredFrame& frame, uint32_t other_index, uint32_t flips) {
  const StoredFrame& other = work.frames[other_index];
  const uint32_t first = work.frame_first[other_index], count = work.frame_count[other_index];
  for (uint32_t e = first; e < first + count; ++e) {
    PlacedEntry placed = work.placed[e];
    const StoredEntry& entry = work.stored[placed.stored];
    const int32_t rx = placed.x + other.origin_x - other.bx, ry = placed.y + other.origin_y - other.by;
    const int32_t mx = (flips & kFlipX) != 0 ? other.bw + MirroredObjectPlace(rx, static_cast<uint32_t>(entry.across)) : rx;
    const int32_t my = (flips & kFlipY) != 0 ? other.bh + MirroredObjectPlace(ry, static_cast<uint32_t>(entry.down)) : ry;
    placed.x = frame.bx + mx - frame.origin_x;
    placed.y = frame.by + my - frame.origin_y;
    placed.flips ^= flips;
    work.placed.push_back(placed);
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

bool CoverFrame(SpriteWork& work, size_t f, std::string& refusal) {
  const StoredFrame& frame = work.frames[f];
  Grid grid;
  ChooseCover(work, frame, grid);
  if (work.best.size() > kMaxFrameEntries) {
    refusal = FormatText("%s needs %zu object entries; the board shows at most 256.\n",
                         FramePlace(work, f, frame).c_str(), work.best.size());
    return false;
  }
  for (const CellEntry& entry : work.best) {
    PlacedEntry placed;
    const int64_t x = static_cast<int64_t>(grid.gx) + entry.column * kBlockSize - frame.origin_x;
    const int64_t y = static_cast<int64_t>(grid.gy) + entry.row * kBlockSize - frame.origin_y;
    if (x < INT16_MIN || x > INT16_MAX || y < INT16_MIN || y > INT16_MAX) {
      refusal = FormatText("%s has an entry at %lld,%lld from its origin, outside the Frames file's -32768 to 32767.\n",
                           FramePlace(work, f, frame).c_str(), static_cast<long long>(x), static_cast<long long>(y));
      return false;
    }
    placed.x = static_cast<int32_t>(x), placed.y = static_cast<int32_t>(y);
    DrawEntry(work, frame, grid, entry);
    TakeEntry(work, entry, placed.stored, placed.flips);
    work.placed.push_back(placed);
  }
  return true;
}

bool MakeEntries(SpriteWork& work, std::string& refusal) {
  for (size_t f = 0; f < work.frames.size(); ++f) {
    const StoredFrame& frame = work.frames[f];
    const uint32_t first = static_cast<uint32_t>(work.placed.size());
    work.frame_first.push_back(first);
    if (frame.bw == 0) {
      work.frame_count.push_back(0);
      continue;
    }
    // A frame drawn before, as it is or mirrored, takes that frame's
    // entries unless its own bounding cover has fewer.
    bool reused = false;
    if (frame.single) {
      // An exact repeat is found from the kept indices alone; only a frame
      // that is none is unpacked to be looked for mirrored.
      const uint64_t exact_hash = HashNibbles(work, frame);
      uint32_t flips = 0;
      uint32_t other = FindSameFrame(work, frame, exact_hash);
      if (other == kNoGroup) {
        UnpackFrame(work, frame, work.frame_pixels);
        other = FindEqualFrame(work, frame, flips);
      }
      // The same frame unflipped has the same bounding cover.
      if (other != kNoGroup && (flips == 0 || work.frame_count[other] <= BoundingCoverEntries(work, frame))) {
        const int64_t span = std::max<int64_t>(frame.bx + frame.bw - frame.origin_x, frame.by + frame.bh - frame.origin_y);
        const int64_t least = std::min<int64_t>(frame.bx - frame.origin_x, frame.by - frame.origin_y) - 256;
        if (span < INT16_MAX - 256 && least > INT16_MIN) {
          ReuseFrame(work, frame, other, flips);
          reused = true;
        }
      }
      if (!reused) {
        if (flips == 0 && other != kNoGroup) UnpackFrame(work, frame, work.frame_pixels);
        KeepFrame(work, frame, static_cast<uint32_t>(f));
        work.exact_frame_index.emplace(exact_hash, static_cast<uint32_t>(f));
      }
    }
    if (!reused && !CoverFrame(work, f, refusal)) return false;
    work.frame_count.push_back(static_cast<uint32_t>(work.placed.size()) - first);
  }
  if (work.placed.size() > kMostFramesFileItems || work.frames.size() > kMostFramesFileItems) {
    refusal = FormatText("The Frames file of %s would hold %zu frames and %zu entries; it holds at most %u of each.\n",
                         work.name, work.frames.size(), work.placed.size(), kMostFramesFileItems);
    return false;
  }
  return true;
}

// ---- Codes ----

uint16_t ColumnMask(int32_t start, int32_t across) {
  const uint32_t run = (1u << across) - 1;
  const uint32_t rotated = run << start | run >> (16 - start);
  return static_cast<uint16_t>(across == 16 ? 0xFFFFu : rotated & 0xFFFFu);
}

// Every kept entry a place in the code space: rows of 16 codes from the
// first code's row, an entry's columns wrapping within its rows; the
// largest first, each in the lowest row where it fits.
bool PlaceCodes(SpriteWork& work, SpriteResult& result, std::string& refusal) {
  const int32_t first_code = FirstCodeAt(work.settings->offset, kSpriteCodeStride);
  const int32_t first_row = first_code / 16;
  std::vector<uint16_t> taken(static_cast<size_t>(kCodeRows), 0);
  if (first_row < kCodeRows) taken[static_cast<size_t>(first_row)] = static_cast<uint16_t>((1u << (first_code % 16)) - 1);
  std::vector<uint32_t> order(work.stored.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const StoredEntry &x = work.stored[a], &y = work.stored[b];
    return x.down != y.down ? x.down > y.down : x.across > y.across;
  });
  int32_t open_row = first_row;
  int32_t highest = -1;
  uint32_t codes = 0;
  for (uint32_t index : order) {
    StoredEntry& entry = work.stored[index];
    while (open_row < kCodeRows && taken[static_cast<size_t>(open_row)] == 0xFFFF) ++open_row;
    bool placed = false;
    for (int32_t row = open_row; row + entry.down <= kCodeRows && !placed; ++row) {
      for (int32_t start = 0; start < 16 && !placed; ++start) {
        const uint16_t mask = ColumnMask(start, entry.across);
        bool free = true;
        for (int32_t d = 0; d < entry.down && free; ++d) free = (taken[static_cast<size_t>(row + d)] & mask) == 0;
        if (!free) continue;
        for (int32_t d = 0; d < entry.down; ++d) taken[static_cast<size_t>(row + d)] |= mask;
        entry.code = row * 16 + start;
        placed = true;
        for (int32_t d = 0; d < entry.down; ++d) {
          for (int32_t c = 0; c < entry.across; ++c) {
            const uint32_t block = ObjectBlockCode(static_cast<uint32_t>(entry.code), static_cast<uint32_t>(c),
                                                   static_cast<uint32_t>(d));
            highest = std::max(highest, static_cast<int32_t>(block));
          }
        }
      }
    }
    if (!placed) {
      refusal = SpriteCodesRunOutRefusal(work.name, work.settings->offset);
      return false;
    }
    codes += static_cast<uint32_t>(entry.across * entry.down);
  }
  result.codes = codes;
  result.next_offset = highest < 0 ? work.settings->offset : static_cast<int32_t>(CodePosition(static_cast<uint32_t>(highest + 1), kSpriteCodeStride));
  return true;
}

void EncodeEntries(const SpriteWork& work, RomImageSet& roms) {
  uint8_t block[kBlockPixels];
  for (uint32_t stored = 0; stored < work.stored.size(); ++stored) {
    const StoredEntry& entry = work.stored[stored];
    const size_t width = static_cast<size_t>(entry.across) * kBlockSize;
    for (int32_t cy = 0; cy < entry.down; ++cy) {
      for (int32_t cx = 0; cx < entry.across; ++cx) {
        const uint8_t* from = PicturePixels(work.entry_store, stored) + static_cast<size_t>(cy) * kBlockSize * width +
                              static_cast<size_t>(cx) * kBlockSize;
        for (size_t y = 0; y < kBlockSize; ++y) std::memcpy(block + y * kBlockSize, from + y * width, kBlockSize);
        const uint32_t code = ObjectBlockCode(static_cast<uint32_t>(entry.code), static_cast<uint32_t>(cx),
                                              static_cast<uint32_t>(cy));
        EncodeTileRow(block, kBlockSize, kBlockSize, CodePosition(code, kSpriteCodeStride), roms);
      }
    }
  }
}

void WriteFrames(const SpriteWork& work, SpriteResult& result) {
  FramesFile table;
  table.frames.resize(work.frames.size());
  for (size_t f = 0; f < work.frames.size(); ++f) {
    table.frames[f] = {work.frame_first[f], work.frame_count[f], work.frames[f].duration};
    result.most_entries = std::max(result.most_entries, work.frame_count[f]);
  }
  table.entries.resize(work.placed.size());
  for (size_t e = 0; e < work.placed.size(); ++e) {
    const PlacedEntry& placed = work.placed[e];
    const StoredEntry& entry = work.stored[placed.stored];
    const uint32_t palette = work.settings->colours.palette_base + static_cast<uint32_t>(entry.palette);
    // The places were checked to fit a signed word when they were made.
    ObjectEntry& words = table.entries[e];
    words.x = static_cast<int16_t>(placed.x), words.y = static_cast<int16_t>(placed.y);
    words.code = static_cast<uint16_t>(entry.code);
    words.attribute = MakeObjectAttribute(palette, (placed.flips & kFlipX) != 0, (placed.flips & kFlipY) != 0,
                                          static_cast<uint32_t>(entry.across), static_cast<uint32_t>(entry.down));
  }
  StoreFramesFile(table, result.frames_file);
  result.frames = static_cast<uint32_t>(work.frames.size());
  result.entries = static_cast<uint32_t>(work.placed.size());
}

// ---- Fitting the colours (--fit) ----

// The frames as described: the grid's first frames, those listed, or the
// whole sheet (the first reading has checked them).
void ListFrames(const SpriteWork& work, std::vector<SpriteFrame>& frames) {
  const SpriteSettings& settings = *work.settings;
  frames.clear();
  if (settings.listed_frames != nullptr) {
    frames = *settings.listed_frames;
    return;
  }
  SpriteFrame description;
  description.origin_x = settings.origin_x, description.origin_y = settings.origin_y;
  if (settings.frame_width <= 0) {
    description.width = work.sheet_width, description.height = work.sheet_height;
    frames.push_back(description);
    return;
  }
  const int32_t across = work.sheet_width / settings.frame_width, down = work.sheet_height / settings.frame_height;
  const int64_t cells = static_cast<int64_t>(across) * down;
  const int64_t wanted = settings.frame_count < 0 ? cells : settings.frame_count;
  for (int64_t f = 0; f < wanted; ++f) {
    description.x = static_cast<int32_t>(f % across) * settings.frame_width;
    description.y = static_cast<int32_t>(f / across) * settings.frame_height;
    description.width = settings.frame_width, description.height = settings.frame_height;
    frames.push_back(description);
  }
}

// The sheet read whole again as the fit reads it: 0xRRGGBB, or
// kFitTransparent where the cut sees transparency.
bool ReadSheetForFit(SpriteWork& work, ByteSource& source, std::vector<uint32_t>& pixels, std::string& refusal) {
  const uint64_t count = static_cast<uint64_t>(work.sheet_width) * static_cast<uint64_t>(work.sheet_height);
  if (count > kMaxFitSheetPixels) {
    refusal = FormatText(
        "%s is %d x %d pixels, and its blocks don't fit in the palettes; SpriteCut fits the colours (--fit) of "
        "sheets of up to %llu pixels.\n",
        work.name, work.sheet_width, work.sheet_height, static_cast<unsigned long long>(kMaxFitSheetPixels));
    return false;
  }
  PictureReader reader;
  PictureInfo info;
  if (!OpenRgbaPictureReader(source, work.name, reader, info, refusal)) return false;
  const size_t width = static_cast<size_t>(work.sheet_width);
  pixels.resize(static_cast<size_t>(count));
  std::vector<uint8_t>& band = work.band;
  for (int32_t y = 0; y < work.sheet_height; y += kBlockSize) {
    const size_t rows = static_cast<size_t>(std::min(kBlockSize, work.sheet_height - y));
    if (band.size() < width * rows * 4 + kDecodeSlack) band.resize(width * rows * 4 + kDecodeSlack);
    if (!ReadPictureRowsRgba(reader, band.data(), rows, refusal)) return false;
    FitPixelsFromRgba(work.settings->colours, band.data(), width * rows, pixels.data() + static_cast<size_t>(y) * width);
  }
  return true;
}

// Each frame's blocks on the grid at its opaque pixels' top left, those
// with an opaque pixel one after another in a picture one block wide (the
// fit's tiles), and where each frame's grid lies.
bool GatherFitBlocks(const SpriteWork& work, const std::vector<uint32_t>& pixels, const std::vector<SpriteFrame>& frames,
                     std::vector<uint32_t>& blocks, std::vector<FittedFrame>& places, std::vector<int64_t>& block_of_cell,
                     std::string& refusal) {
  const size_t width = static_cast<size_t>(work.sheet_width);
  blocks.clear();
  places.assign(frames.size(), FittedFrame{});
  block_of_cell.clear();
  size_t cells = 0;
  for (size_t f = 0; f < frames.size(); ++f) {
    const SpriteFrame& d = frames[f];
    auto at = [&](int32_t x, int32_t y) {  // frame coordinates
      const int32_t rx = x - d.source_x, ry = y - d.source_y;
      if (rx < 0 || ry < 0 || rx >= d.width || ry >= d.height) return kFitTransparent;
      return pixels[static_cast<size_t>(d.y + ry) * width + static_cast<size_t>(d.x + rx)];
    };
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (int32_t y = 0; y < d.height; ++y) {
      for (int32_t x = 0; x < d.width; ++x) {
        if (pixels[static_cast<size_t>(d.y + y) * width + static_cast<size_t>(d.x + x)] == kFitTransparent) continue;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
    }
    FittedFrame& place = places[f];
    place.pixels = cells;  // the frame's first cell, until the pixels are placed
    if (x0 == INT32_MAX) continue;
    place.left = x0 + d.source_x, place.top = y0 + d.source_y;
    const int32_t columns = CeilDiv(x1 - x0 + 1, kBlockSize), rows = CeilDiv(y1 - y0 + 1, kBlockSize);
    place.width = columns * kBlockSize, place.height = rows * kBlockSize;
    for (int32_t r = 0; r < rows; ++r) {
      for (int32_t c = 0; c < columns; ++c, ++cells) {
        const size_t start = blocks.size();
        bool opaque = false;
        for (int32_t y = 0; y < kBlockSize; ++y) {
          for (int32_t x = 0; x < kBlockSize; ++x) {
            const uint32_t pixel = at(place.left + c * kBlockSize + x, place.top + r * kBlockSize + y);
            opaque = opaque || pixel != kFitTransparent;
            blocks.push_back(pixel);
          }
        }
        if (!opaque) {
          blocks.resize(start);
          block_of_cell.push_back(-1);
          continue;
        }
        if (start / kBlockPixels >= kMaxFitBlocks) {
          refusal = FormatText(
              "The frames of %s have more than %zu blocks with opaque pixels, and they don't fit in the palettes; "
              "SpriteCut fits the colours (--fit) of up to %zu.\n",
              work.name, kMaxFitBlocks, kMaxFitBlocks);
          return false;
        }
        block_of_cell.push_back(static_cast<int64_t>(start / kBlockPixels));
      }
    }
  }
  return true;
}

// The sheet redrawn: its blocks fitted into K palettes, each frame cut
// again from the blocks as drawn, and the palettes the fitted ones.
bool FitSheet(SpriteWork& work, ByteSource& source, SpriteResult& result, ColourFit& fit, std::string& refusal) {
  std::vector<SpriteFrame> frames;
  ListFrames(work, frames);
  std::vector<FittedFrame>& places = result.shown_frames;
  std::vector<int64_t> block_of_cell;
  std::vector<uint32_t> blocks;
  {
    // The first cut's keys and the sheet's pixels go before the fit.
    std::vector<uint16_t>().swap(work.keys);
    std::vector<uint32_t> pixels;
    if (!ReadSheetForFit(work, source, pixels, refusal) ||
        !GatherFitBlocks(work, pixels, frames, blocks, places, block_of_cell, refusal)) {
      return false;
    }
  }
  const size_t block_count = blocks.size() / kBlockPixels;
  FitColours(FitPicture{blocks.data(), kBlockSize, static_cast<int32_t>(block_count) * kBlockSize, kBlockSize},
             work.settings->fit_palettes, work.settings->dither, fit);
  std::vector<uint32_t>().swap(blocks);
  // Each frame's grid as drawn, pixel for pixel.
  static_assert(kShownTransparent == kTransparentKey, "the fit's transparency is the cut's");
  std::vector<uint16_t>& shown = result.shown;
  shown.clear();
  size_t cell = 0;
  for (FittedFrame& place : places) {
    const size_t start = shown.size();
    shown.resize(start + static_cast<size_t>(place.width) * static_cast<size_t>(place.height), kShownTransparent);
    const int32_t columns = place.width / kBlockSize, rows = place.height / kBlockSize;
    for (int32_t r = 0; r < rows; ++r) {
      for (int32_t c = 0; c < columns; ++c, ++cell) {
        if (block_of_cell[cell] < 0) continue;
        const uint16_t* from = fit.shown.data() + static_cast<size_t>(block_of_cell[cell]) * kBlockPixels;
        for (int32_t y = 0; y < kBlockSize; ++y) {
          std::memcpy(shown.data() + start + static_cast<size_t>(r * kBlockSize + y) * static_cast<size_t>(place.width) +
                          static_cast<size_t>(c * kBlockSize),
                      from + y * kBlockSize, kBlockSize * sizeof(uint16_t));
        }
      }
    }
    place.pixels = start;
  }
  // The cut again, from the frames as drawn.
  const int32_t sheet_width = work.sheet_width, sheet_height = work.sheet_height;
  StartWork(work, *work.settings, work.name);
  work.sheet_width = sheet_width, work.sheet_height = sheet_height;
  work.fitted_palettes = &fit.palettes;
  for (size_t f = 0; f < frames.size(); ++f) {
    const FittedFrame& place = places[f];
    SpriteFrame description = frames[f];
    description.source_x = place.left, description.source_y = place.top;
    FrameKeys keys;
    keys.keys = shown.data() + place.pixels;
    keys.stride = static_cast<size_t>(place.width);
    keys.width = place.width, keys.height = place.height;
    keys.source_x = place.left, keys.source_y = place.top;
    if (!TakeFrame(work, keys, description, refusal)) return false;
  }
  if (work.crowded_blocks != 0) {
    refusal = CrowdedRefusal(work);  // not reached: every fitted block is within a palette
    return false;
  }
  return MakePalettes(work, result, refusal);
}

}  // namespace

void PlainCover(const int32_t* cells, int32_t columns, int32_t rows, std::vector<CellEntry>& entries) {
  std::vector<uint8_t> covered;
  RunCover(cells, columns, rows, false, false, covered, entries);
}

uint32_t DurationInVideoFrames(int64_t milliseconds) {
  if (milliseconds <= 0) return 1;
  const int64_t frames = (milliseconds * 59637 + 500000) / 1000000;
  return static_cast<uint32_t>(std::clamp<int64_t>(frames, 1, 0xFFFF));
}

// The caller's workspace: the work of a cut, kept between cuts.
struct SpriteWorkspace {
  SpriteWork work;
};

void SpriteWorkspaceRelease::operator()(SpriteWorkspace* workspace) const { delete workspace; }

SpriteWorkspacePointer MakeSpriteWorkspace() {
  return SpriteWorkspacePointer(new (std::nothrow) SpriteWorkspace);
}

bool CutSprites(ByteSource& source, const char* name, const SpriteSettings& settings, RomImageSet& roms,
                SpriteWorkspace& workspace, SpriteResult& result, std::string& refusal) {
  SpriteWork& work = workspace.work;
  StartWork(work, settings, name);
  refusal.clear();
  PictureReader reader;
  PictureInfo info;
  const bool opened = settings.colours.palette_rows ? OpenPictureReader(source, name, reader, info, refusal)
                                                    : OpenRgbaPictureReader(source, name, reader, info, refusal);
  if (!opened || !CheckInterlacedPixels(reader, info, "SpriteCut", name, kMaxInterlacedSheetPixels, refusal)) return false;
  if (info.width > kMaxSheetWidth) {
    refusal = FormatText("%s is %d pixels wide; SpriteCut reads sheets of up to %d.\n", name, info.width,
                         kMaxSheetWidth);
    return false;
  }
  work.sheet_width = info.width, work.sheet_height = info.height;
  std::memcpy(work.colours, info.source_colours, sizeof work.colours);
  const bool grid = settings.frame_width > 0 && settings.listed_frames == nullptr;
  if (!(grid ? ReadGrid(work, reader, refusal) : ReadWholeSheet(work, reader, refusal))) return false;
  ColourFit fit;
  auto cut = [&] {
    if (work.crowded_blocks == 0) return MakePalettes(work, result, refusal);
    refusal = CrowdedRefusal(work);
    return false;
  };
  auto over_colours = [&] { return work.crowded_blocks != 0 || work.palettes.too_many; };
  auto redraw_and_cut = [&] { return FitSheet(work, source, result, fit, refusal); };
  if (!CutWithFit(settings.fit_palettes, cut, over_colours, redraw_and_cut, result.fitted, refusal)) return false;
  if (!MakeEntries(work, refusal) || !PlaceCodes(work, result, refusal)) return false;
  EncodeEntries(work, roms);
  WriteFrames(work, result);
  return true;
}

// SpriteCut: reading the sheet into kept frames.
#include "sprite_cutter/sprite_work.h"

#include <algorithm>
#include <array>

#include "board/frames_file.h"
#include "common/console.h"

namespace {

uint32_t NextGeneration(SpriteWork& work) {
  if (++work.colour_generation == 0) {
    std::fill(work.colour_stamp.begin(), work.colour_stamp.end(), 0u);
    work.colour_generation = 1;
  }
  return work.colour_generation;
}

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

// The grid from the opaque pixels' top left moved up and left by shift % 16
// and shift / 16 pixels.
Grid GridAtShift(const StoredFrame& frame, int32_t shift) {
  Grid grid;
  grid.gx = frame.bx - shift % kBlockSize, grid.gy = frame.by - shift / kBlockSize;
  grid.columns = CeilDiv(frame.bx + frame.bw - grid.gx, kBlockSize);
  grid.rows = CeilDiv(frame.by + frame.bh - grid.gy, kBlockSize);
  return grid;
}

// Whether every cell of the grid fits in one palette (or row); else the
// first cell that doesn't goes to bad_x, bad_y.
bool GridFits(SpriteWork& work, const FrameKeys& keys, const Grid& grid, int32_t& bad_x, int32_t& bad_y) {
  uint16_t found[kPaletteColours + 1];
  for (int32_t r = 0; r < grid.rows; ++r) {
    for (int32_t c = 0; c < grid.columns; ++c) {
      const int32_t x0 = grid.gx + c * kBlockSize, y0 = grid.gy + r * kBlockSize;
      const size_t count = FindColours(work, keys, x0, y0, x0 + kBlockSize, y0 + kBlockSize, found);
      if (count <= (IsPaletteRows(work) ? 1 : kPaletteColours)) continue;
      bad_x = x0, bad_y = y0;
      return false;
    }
  }
  return true;
}

// The frame's grid fixed at shift: its cells' groups.
void FixGrid(SpriteWork& work, const FrameKeys& keys, StoredFrame& frame, int32_t shift) {
  uint16_t found[kPaletteColours + 1];
  const Grid grid = GridAtShift(frame, shift);
  frame.single = false;
  frame.gx = grid.gx, frame.gy = grid.gy, frame.grid_columns = grid.columns;
  frame.cell_groups = work.cell_groups.size();
  for (int32_t r = 0; r < grid.rows; ++r) {
    for (int32_t c = 0; c < grid.columns; ++c) {
      const int32_t x0 = grid.gx + c * kBlockSize, y0 = grid.gy + r * kBlockSize;
      const size_t count = FindColours(work, keys, x0, y0, x0 + kBlockSize, y0 + kBlockSize, found);
      work.cell_groups.push_back(count == 0 ? kNoGroup : TakeGroup(work, found, count));
    }
  }
}

// A frame whose colours don't fit in one palette: the first grid, from the
// opaque pixels' top left moved up and left by 0 to 15 pixels, whose every
// cell fits in one. With palette rows or fitted palettes (or past the
// keys a whole sheet holds) that grid is fixed now; else the frame waits, its pixels kept, for ChooseFrameGrids
// to choose among the grids that fit with the whole sheet in view.
bool FixFrameGrid(SpriteWork& work, const FrameKeys& keys, StoredFrame& frame, bool& waits, std::string& refusal) {
  waits = false;
  int32_t bad_x = 0, bad_y = 0;
  for (int32_t shift = 0; shift < kBlockPixels; ++shift) {
    int32_t x = 0, y = 0;
    if (!GridFits(work, keys, GridAtShift(frame, shift), x, y)) {
      if (shift == 0) bad_x = x, bad_y = y;
      continue;
    }
    // Past as many kept keys as a whole sheet holds, frames take it now.
    const size_t pixels = static_cast<size_t>(frame.bw) * static_cast<size_t>(frame.bh);
    if (IsPaletteRows(work) || work.fitted_palettes != nullptr || work.waiting_keys.size() + pixels > kMaxWholeSheetPixels) {
      FixGrid(work, keys, frame, shift);
      return true;
    }
    frame.single = false;
    WaitingFrame waiting;
    waiting.frame = static_cast<uint32_t>(work.frames.size());
    waiting.first_shift = shift;
    waiting.keys = work.waiting_keys.size();
    for (int32_t fy = frame.by; fy < frame.by + frame.bh; ++fy) {
      for (int32_t fx = frame.bx; fx < frame.bx + frame.bw; ++fx) work.waiting_keys.push_back(keys.At(fx, fy));
    }
    work.waiting.push_back(waiting);
    waits = true;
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
  uint16_t found[kPaletteColours + 1];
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

// The indices of a frame of a fixed grid, each pixel in its cell's group.
void KeepGridIndices(SpriteWork& work, const FrameKeys& keys, StoredFrame& frame) {
  frame.nibbles = work.nibbles.size();
  const size_t pixels = static_cast<size_t>(frame.bw) * static_cast<size_t>(frame.bh);
  work.nibbles.resize(frame.nibbles + (pixels + 1) / 2, 0);
  uint8_t* nibbles = work.nibbles.data() + frame.nibbles;
  size_t i = 0;
  uint32_t current = kNoGroup;
  for (int32_t y = frame.by; y < frame.by + frame.bh; ++y) {
    for (int32_t x = frame.bx; x < frame.bx + frame.bw; ++x, ++i) {
      const uint16_t key = keys.At(x, y);
      const size_t cell = static_cast<size_t>((y - frame.gy) / kBlockSize) * static_cast<size_t>(frame.grid_columns) +
                          static_cast<size_t>((x - frame.gx) / kBlockSize);
      const uint32_t group = work.cell_groups[frame.cell_groups + cell];
      if (key != kTransparentKey && group != current) SetLocalIndices(work, current = group);
      const uint8_t local = LocalIndex(work, key);
      nibbles[i / 2] = static_cast<uint8_t>(nibbles[i / 2] | local << (4 * (i & 1)));
    }
  }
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

}  // namespace

std::string FramePlace(const SpriteWork& work, size_t index, const StoredFrame& frame) {
  return FormatText("Frame %zu of %s (at pixel %d,%d)", index, work.name, frame.sheet_x, frame.sheet_y);
}

std::string CrowdedRefusal(const SpriteWork& work) {
  const std::string others =
      work.crowded_blocks == 1 ? std::string() : FormatText(", the first of %u blocks over 15", work.crowded_blocks);
  return FormatText("%s%s (%s).\n", work.crowded_first.c_str(), others.c_str(), kFitHint);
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
  } else {
    bool waits = false;
    if (!FixFrameGrid(work, keys, frame, waits, refusal)) {
      if (!refusal.empty()) return false;
      // A crowded frame, counted: kept empty while the rest are read.
      frame.bw = frame.bh = 0;
      work.frames.push_back(frame);
      return true;
    }
    if (waits) {
      work.frames.push_back(frame);
      return true;
    }
  }
  if (!frame.single) {
    KeepGridIndices(work, keys, frame);
    work.frames.push_back(frame);
    return true;
  }
  frame.nibbles = work.nibbles.size();
  const size_t pixels = static_cast<size_t>(frame.bw) * static_cast<size_t>(frame.bh);
  work.nibbles.resize(frame.nibbles + (pixels + 1) / 2, 0);
  uint8_t* nibbles = work.nibbles.data() + frame.nibbles;
  size_t i = 0;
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

// ---- The grids of frames of more than one palette ----

namespace {

// The search's budget, in sets packed: a count of work, not a clock, so the
// same sheet takes the same grids on any machine.
constexpr uint64_t kGridSearchWork = uint64_t{1} << 21;

FrameKeys KeysOfWaitingFrame(const SpriteWork& work, const WaitingFrame& waiting) {
  const StoredFrame& frame = work.frames[waiting.frame];
  FrameKeys keys;
  keys.keys = work.waiting_keys.data() + waiting.keys;
  keys.stride = static_cast<size_t>(frame.bw);
  keys.width = frame.bw, keys.height = frame.bh;
  keys.source_x = frame.bx, keys.source_y = frame.by;
  return keys;
}

// A waiting frame on one of its grids: its cells' colour sets (-1 for an
// empty cell, else an index into sets).
struct GridBlocks {
  int32_t shift = 0, columns = 0, rows = 0;
  std::vector<int32_t> cells;
  std::vector<ColourSet> sets;
};

void BlocksAtShift(SpriteWork& work, const FrameKeys& keys, const StoredFrame& frame, int32_t shift, GridBlocks& blocks) {
  const Grid grid = GridAtShift(frame, shift);
  blocks.shift = shift, blocks.columns = grid.columns, blocks.rows = grid.rows;
  blocks.cells.clear();
  blocks.sets.clear();
  uint16_t found[kPaletteColours + 1];
  for (int32_t r = 0; r < grid.rows; ++r) {
    for (int32_t c = 0; c < grid.columns; ++c) {
      const int32_t x0 = grid.gx + c * kBlockSize, y0 = grid.gy + r * kBlockSize;
      // Every block of a grid that fits has at most 15 colours.
      const size_t count = std::min(FindColours(work, keys, x0, y0, x0 + kBlockSize, y0 + kBlockSize, found), kPaletteColours);
      if (count == 0) {
        blocks.cells.push_back(-1);
        continue;
      }
      ColourSet set;
      set.size = static_cast<uint8_t>(count);
      std::sort(found, found + count);
      std::copy(found, found + count, set.colours);
      blocks.cells.push_back(static_cast<int32_t>(blocks.sets.size()));
      blocks.sets.push_back(set);
    }
  }
}

// The sheet's distinct sets as the cut will number them: the frames of one
// palette's first, then each waiting frame's blocks in order; where each
// waiting frame's block sets went.
void SheetSets(const SpriteWork& work, const std::vector<GridBlocks>& chosen, std::vector<ColourSet>& sets,
               std::vector<std::vector<uint32_t>>& number_of) {
  sets = work.sets;
  ColourSetIndex index;
  for (size_t s = 0; s < sets.size(); ++s) {
    std::array<uint16_t, kPaletteColours + 1> key = {};
    key[0] = sets[s].size;
    std::copy(sets[s].colours, sets[s].colours + sets[s].size, key.begin() + 1);
    index.emplace(key, static_cast<uint32_t>(s));
  }
  number_of.resize(chosen.size());
  for (size_t f = 0; f < chosen.size(); ++f) {
    number_of[f].clear();
    for (const ColourSet& set : chosen[f].sets) {
      uint16_t colours[kPaletteColours];
      std::copy(set.colours, set.colours + set.size, colours);
      number_of[f].push_back(FindOrAddColourSet(index, sets, colours, set.size));
    }
  }
}

// A waiting frame's grid judged: the sheet's palettes and their colours,
// and the frame's best cover (its codes within bound) in those palettes.
struct GridScore {
  size_t palettes = 0, colours = 0;
  bool over = false;  // no cover within the codes' bound
  uint64_t entries = 0, codes = 0;
};

GridScore ScoreOfGrid(SpriteWork& work, const GridBlocks& blocks, const std::vector<uint32_t>& number_of,
                      const PalettePacking& packing, uint64_t bound, std::vector<int32_t>& cells) {
  GridScore score;
  score.palettes = packing.palettes.size();
  for (const ColourSet& palette : packing.palettes) score.colours += palette.size;
  cells.assign(blocks.cells.size(), kEmptyCell);
  for (size_t i = 0; i < blocks.cells.size(); ++i) {
    if (blocks.cells[i] < 0) continue;
    cells[i] = static_cast<int32_t>(packing.palette_of_set[number_of[static_cast<size_t>(blocks.cells[i])]]);
  }
  CoverChoice choice;
  choice.bound = bound;
  ConsiderCoversOfGrid(work, cells.data(), blocks.columns, blocks.rows, false, choice);
  if (choice.entries == UINT64_MAX) {
    // No cover within the bound (a grid that saves palettes may cost codes):
    // the best of any codes, after every grid within it.
    score.over = true;
    choice.bound = UINT64_MAX;
    ConsiderCoversOfGrid(work, cells.data(), blocks.columns, blocks.rows, false, choice);
  }
  score.entries = choice.entries, score.codes = choice.codes;
  return score;
}

bool FewerEntries(const GridScore& a, const GridScore& b) {
  if (a.over != b.over) return !a.over;
  return a.entries < b.entries || (a.entries == b.entries && a.codes < b.codes);
}

// Fewer palettes, then fewer colours in them, then fewer entries.
bool ByColours(const GridScore& a, const GridScore& b) {
  if (a.palettes != b.palettes) return a.palettes < b.palettes;
  if (a.colours != b.colours) return a.colours < b.colours;
  return FewerEntries(a, b);
}

// No more palettes, and fewer entries; or fewer palettes.
bool ByEntries(const GridScore& a, const GridScore& b) {
  if (a.palettes != b.palettes) return a.palettes < b.palettes;
  return FewerEntries(a, b);
}

}  // namespace

// Each waiting frame starts on the grid at its opaque pixels' top left when
// every block there fits (else on the first grid that fits), and then, one
// frame at a time, takes the grid that packs the sheet into fewest palettes,
// then gives the frame fewest entries whose codes stay within the starting
// grid's plain cover's, then fewest codes. A move is kept only when it is
// better so, so the sheet never needs more palettes than on the starting
// grids.
void ChooseFrameGrids(SpriteWork& work) {
  if (work.waiting.empty()) return;
  const size_t count = work.waiting.size();
  std::vector<GridBlocks> chosen(count);
  std::vector<std::vector<int32_t>> fitting(count);
  int32_t bad_x = 0, bad_y = 0;
  for (size_t f = 0; f < count; ++f) {
    const WaitingFrame& waiting = work.waiting[f];
    const StoredFrame& frame = work.frames[waiting.frame];
    const FrameKeys keys = KeysOfWaitingFrame(work, waiting);
    for (int32_t shift = waiting.first_shift; shift < kBlockPixels; ++shift) {
      if (GridFits(work, keys, GridAtShift(frame, shift), bad_x, bad_y)) fitting[f].push_back(shift);
    }
    BlocksAtShift(work, keys, frame, waiting.first_shift, chosen[f]);
  }
  std::vector<ColourSet> sets;
  std::vector<std::vector<uint32_t>> number_of;
  std::vector<int32_t> cells;
  // The plain cover on the starting grid covers each non-empty cell once.
  std::vector<uint64_t> bounds(count, 0);
  for (size_t f = 0; f < count; ++f) {
    for (int32_t cell : chosen[f].cells) bounds[f] += cell >= 0 ? 1 : 0;
  }
  uint64_t work_left = kGridSearchWork;
  // A packing's work grows with its sets and, as it tries to empty each
  // palette into each of the others, with the square of its palettes: both
  // are counted, so that a sheet of many palettes can't make the search run
  // for minutes.
  auto take_work = [&work_left](uint64_t amount) {
    if (work_left <= amount) {
      work_left = 0;
      return false;
    }
    work_left -= amount + 1;
    return true;
  };
  GridBlocks trial;
  // Frame f's grids, the others in view as they are (view[at] is f's):
  // the one kept is better by colours (by_colours) or by entries.
  auto improve = [&](std::vector<GridBlocks>& view, size_t at, size_t f, bool by_colours) {
    const WaitingFrame& waiting = work.waiting[f];
    const StoredFrame& frame = work.frames[waiting.frame];
    const FrameKeys keys = KeysOfWaitingFrame(work, waiting);
    if (!take_work(sets.size())) return;
    SheetSets(work, view, sets, number_of);
    PalettePacking packing = PackColourSets(sets);
    GridScore best = ScoreOfGrid(work, view[at], number_of[at], packing, bounds[f], cells);
    for (int32_t shift : fitting[f]) {
      if (shift == view[at].shift) continue;
      const uint64_t palettes = packing.palettes.size() + 1;
      if (!take_work(sets.size() * palettes * palettes)) return;
      BlocksAtShift(work, keys, frame, shift, trial);
      std::swap(view[at], trial);
      SheetSets(work, view, sets, number_of);
      packing = PackColourSets(sets);
      const GridScore score = ScoreOfGrid(work, view[at], number_of[at], packing, bounds[f], cells);
      if (by_colours ? ByColours(score, best) : ByEntries(score, best)) {
        best = score;
      } else {
        std::swap(view[at], trial);
      }
    }
  };
  auto sheet_score = [&](const std::vector<GridBlocks>& view) {
    SheetSets(work, view, sets, number_of);
    const PalettePacking packing = PackColourSets(sets);
    GridScore score;
    score.palettes = packing.palettes.size();
    for (const ColourSet& palette : packing.palettes) score.colours += palette.size;
    return score;
  };
  // Each frame's best grid beside the frames of one palette alone: where
  // the frames' mixed blocks share palettes, no one frame's move frees one,
  // and the moves below would keep the mix.
  // A frame the budget leaves unreached keeps its starting grid, one that fits.
  std::vector<GridBlocks> alone = chosen, one(1);
  for (size_t f = 0; f < count && work_left > 0; ++f) {
    one[0] = chosen[f];
    improve(one, 0, f, true);
    alone[f] = one[0];
  }
  if (ByColours(sheet_score(alone), sheet_score(chosen))) chosen = alone;
  // Then one frame at a time with the whole sheet in view: first the
  // palettes and, where they tie, the colours in them (moving one frame's
  // blocks off a mixed set often frees colours before it frees a palette);
  // then, the palettes no more, the entries.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t f = 0; f < count && work_left > 0; ++f) improve(chosen, f, f, pass == 0);
  }
  for (size_t f = 0; f < count; ++f) {
    const WaitingFrame& waiting = work.waiting[f];
    StoredFrame& frame = work.frames[waiting.frame];
    const FrameKeys keys = KeysOfWaitingFrame(work, waiting);
    FixGrid(work, keys, frame, chosen[f].shift);
    KeepGridIndices(work, keys, frame);
  }
  work.waiting.clear();
  std::vector<uint16_t>().swap(work.waiting_keys);
}

// SpriteCut: every frame's entries, each entry's picture kept once.
#include "sprite_cutter/sprite_work.h"

#include <algorithm>
#include <cstring>

#include "common/console.h"
#include "board/frames_file.h"
#include "board/object_entry.h"

namespace {

// The entry's picture in pens, from the frame's kept indices.
void DrawEntry(SpriteWork& work, const StoredFrame& frame, const Grid& grid, const CellEntry& entry) {
  const int32_t width = entry.across * kBlockSize, height = entry.down * kBlockSize;
  // Starts wholly transparent, so the parts of an entry that reach past the frame's bounds stay
  // so; the loops below visit only the overlap of the two.
  work.image.assign(static_cast<size_t>(width) * static_cast<size_t>(height), kTransparentPen);
  const uint8_t* nibbles = work.nibbles.data() + frame.nibbles;
  // With palette rows a kept index is already the pen, so no table is needed. Otherwise each
  // palette has its own run of kBoardColours pens, one for each colour.
  const uint8_t* pens = IsPaletteRows(work) ? nullptr : work.palettes.pen_of.data() + static_cast<size_t>(entry.palette) * kBoardColours;
  const int32_t left = grid.gx + entry.column * kBlockSize, top = grid.gy + entry.row * kBlockSize;
  const int32_t x0 = std::max(left, frame.bx), x1 = std::min(left + width, frame.bx + frame.bw);
  const int32_t y0 = std::max(top, frame.by), y1 = std::min(top + height, frame.by + frame.bh);
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1; ++x) {
      const size_t i = static_cast<size_t>(y - frame.by) * static_cast<size_t>(frame.bw) + static_cast<size_t>(x - frame.bx);
      // Even pixels lie in the low four bits and odd ones in the high four: pixel 5 is in byte 2,
      // shifted down by 4.
      const uint8_t local = (nibbles[i / 2] >> (4 * (i & 1))) & 0x0F;
      // This must come before the group is looked up: a cell without opaque pixels has kNoGroup as
      // its group, which is no index into work.sets.
      if (local == kTransparentPen) continue;
      uint8_t pen = local;
      if (pens != nullptr) {
        uint32_t group = frame.group;
        if (!frame.single) {
          // The pixel's group comes from the frame's own fixed grid, frame.gx and frame.gy, not
          // from the grid of the cover being drawn. Cells are numbered row by row.
          const size_t cell = static_cast<size_t>((y - frame.gy) / kBlockSize) * static_cast<size_t>(frame.grid_columns) +
                              static_cast<size_t>((x - frame.gx) / kBlockSize);
          group = work.cell_groups[frame.cell_groups + cell];
        }
        // An index counts within its group's colours, so it becomes a colour first and then that
        // colour's pen in the entry's palette.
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
  // Grows together with the picture store, so the number AddPicture gave also finds the entry's
  // size in work.stored, as ReuseFrame needs.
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
  // An odd count unpacks one value too many: 5 pixels take 3 bytes and write 6 values. The sixth
  // is cleared here with the rest of the 8 spare bytes, which may hold an earlier frame's pixels,
  // as the vector is used again.
  std::fill(pixels.begin() + static_cast<std::ptrdiff_t>(count), pixels.end(), 0);
}

uint64_t HashFrame(const uint8_t* pixels, const StoredFrame& frame) {
  // The group is hashed too, since equal indices in different groups stand for different colours.
  return HashPicture(pixels, frame.bw, frame.bh, frame.group);
}

// The hash of a frame's kept indices as they are, packed.
uint64_t HashNibbles(const SpriteWork& work, const StoredFrame& frame) {
  const size_t bytes = (static_cast<size_t>(frame.bw) * static_cast<size_t>(frame.bh) + 1) / 2;
  // The bounds go in with the bytes, because frames of different shapes can pack alike: 2 x 6 and
  // 3 x 4 pixels both take 6 bytes.
  return HashBytes(work.nibbles.data() + frame.nibbles, bytes,
                   static_cast<uint64_t>(frame.bw) << 20 ^ static_cast<uint64_t>(frame.bh) << 40 ^
                       static_cast<uint64_t>(frame.group) << 52);
}

// An earlier frame of one palette that this one is exactly, or kNoGroup.
uint32_t FindSameFrame(const SpriteWork& work, const StoredFrame& frame, uint64_t hash) {
  const size_t bytes = (static_cast<size_t>(frame.bw) * static_cast<size_t>(frame.bh) + 1) / 2;
  auto [first, last] = work.exact_frame_index.equal_range(hash);
  for (auto it = first; it != last; ++it) {
    const StoredFrame& other = work.frames[it->second];
    // Different frames can share a hash, so bounds and group are compared before the bytes. Equal
    // bounds also make it right to read the same number of bytes from both.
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
    // The value packs the flips in the top two bits above the frame's index, as KeepFrame wrote
    // it: 3 << 30 | 5 is frame 5 with flips 3. An index must therefore stay below 2^30.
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
    // The earlier frame is turned, not this one, so the flips found are those ReuseFrame must
    // apply to the earlier frame's entries.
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
  // Without flips only the frame as it is gets filed, so FindEqualFrame can't return a mirrored
  // match.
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
    // A copy, not a reference: the push_back below may move work.placed. The range was fixed
    // before the loop, so the entries added here aren't visited.
    PlacedEntry placed = work.placed[e];
    const StoredEntry& entry = work.stored[placed.stored];
    // Places are kept from the origin; mirroring needs them from the bounds' top left. With x -6,
    // origin 16 and bounds at 10, rx is 0; unmirrored in a frame with bounds at 40 and origin 50,
    // it becomes -10.
    const int32_t rx = placed.x + other.origin_x - other.bx, ry = placed.y + other.origin_y - other.by;
    const int32_t mx = (flips & kFlipX) != 0 ? other.bw + MirroredObjectPlace(rx, static_cast<uint32_t>(entry.across)) : rx;
    const int32_t my = (flips & kFlipY) != 0 ? other.bh + MirroredObjectPlace(ry, static_cast<uint32_t>(entry.down)) : ry;
    placed.x = frame.bx + mx - frame.origin_x;
    placed.y = frame.by + my - frame.origin_y;
    // Exclusive or, so an entry already flipped the same way comes out unflipped.
    placed.flips ^= flips;
    work.placed.push_back(placed);
  }
}

bool CoverFrame(SpriteWork& work, size_t f, std::string& refusal) {
  const StoredFrame& frame = work.frames[f];
  Grid grid;
  ChooseCover(work, frame, grid);
  // Checked before anything is drawn or placed, so a frame refused here adds no entries.
  if (work.best.size() > kMaxFrameEntries) {
    refusal = FormatText("%s needs %zu object entries; the board shows at most 256.\n",
                         FramePlace(work, f, frame).c_str(), work.best.size());
    return false;
  }
  for (const CellEntry& entry : work.best) {
    PlacedEntry placed;
    const int64_t x = static_cast<int64_t>(grid.gx) + entry.column * kBlockSize - frame.origin_x;
    const int64_t y = static_cast<int64_t>(grid.gy) + entry.row * kBlockSize - frame.origin_y;
    // Tested in 64 bits, before the places are narrowed below.
    if (x < INT16_MIN || x > INT16_MAX || y < INT16_MIN || y > INT16_MAX) {
      refusal = FormatText("%s has an entry at %lld,%lld from its origin, outside the Frames file's -32768 to 32767.\n",
                           FramePlace(work, f, frame).c_str(), static_cast<long long>(x), static_cast<long long>(y));
      return false;
    }
    placed.x = static_cast<int32_t>(x), placed.y = static_cast<int32_t>(y);
    // Leaves the picture in work.image, where TakeEntry reads it, so the two calls must stay in
    // this order for each entry.
    DrawEntry(work, frame, grid, entry);
    TakeEntry(work, entry, placed.stored, placed.flips);
    work.placed.push_back(placed);
  }
  return true;
}

}  // namespace

bool MakeEntries(SpriteWork& work, std::string& refusal) {
  for (size_t f = 0; f < work.frames.size(); ++f) {
    const StoredFrame& frame = work.frames[f];
    const uint32_t first = static_cast<uint32_t>(work.placed.size());
    // Each frame passed gets one item here and one in frame_count, empty frames included, so both
    // can be indexed by frame number. ReuseFrame looks up earlier frames that way.
    work.frame_first.push_back(first);
    if (frame.bw == 0) {
      work.frame_count.push_back(0);
      continue;
    }
    // A frame drawn before, as it is or mirrored, takes that frame's
    // entries unless its own bounding cover has fewer.
    bool reused = false;
    // Frames with a group for each cell aren't looked up or filed as repeats; they go straight to
    // CoverFrame.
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
        // ReuseFrame doesn't check the 16-bit range, so a frame that comes within 256 pixels of it
        // is left to CoverFrame, which checks each entry. A far edge 32600 from the origin isn't
        // below 32511, so that frame isn't reused.
        if (span < INT16_MAX - 256 && least > INT16_MIN) {
          ReuseFrame(work, frame, other, flips);
          reused = true;
        }
      }
      if (!reused) {
        // An exact repeat skipped the unpacking above, but KeepFrame reads work.frame_pixels,
        // which may still hold another frame.
        if (flips == 0 && other != kNoGroup) UnpackFrame(work, frame, work.frame_pixels);
        KeepFrame(work, frame, static_cast<uint32_t>(f));
        // Only frames that get a cover of their own are filed, so a match leads to a frame whose
        // entries CoverFrame made.
        work.exact_frame_index.emplace(exact_hash, static_cast<uint32_t>(f));
      }
    }
    if (!reused && !CoverFrame(work, f, refusal)) return false;
    // Taken from how far work.placed grew, which serves reused and newly covered frames alike:
    // from 40 to 43 is 3 entries.
    work.frame_count.push_back(static_cast<uint32_t>(work.placed.size()) - first);
  }
  // Repeats share pictures but still add placed entries, so the total is known only after the last
  // frame.
  if (work.placed.size() > kMostFramesFileItems || work.frames.size() > kMostFramesFileItems) {
    refusal = FormatText("The Frames file of %s would hold %zu frames and %zu entries; it holds at most %u of each.\n",
                         work.name, work.frames.size(), work.placed.size(), kMostFramesFileItems);
    return false;
  }
  return true;
}

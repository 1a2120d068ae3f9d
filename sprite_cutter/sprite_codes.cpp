// SpriteCut: the entries' codes, their blocks in the images, the Frames file.
#include "sprite_cutter/sprite_work.h"

#include <algorithm>
#include <cstring>

#include "board/frames_file.h"
#include "board/object_entry.h"
#include "board/tile_codes.h"
#include "board/tile_encoder.h"

namespace {

// The space is handled as rows of 16 codes, one 16-bit word a row in PlaceCodes, bit n standing
// for column n.
constexpr int32_t kCodeRows = kSpriteCodes / 16;

// Sets the bits of the columns an entry covers, those past column 15 coming round to column 0 of
// the same row. With start 14 and across 4 the run 0xF gives 0x3C000 | 0x3, cut to 0xC003: columns
// 14, 15, 0 and 1.
uint16_t ColumnMask(int32_t start, int32_t across) {
  const uint32_t run = (1u << across) - 1;
  const uint32_t rotated = run << start | run >> (16 - start);
  return static_cast<uint16_t>(across == 16 ? 0xFFFFu : rotated & 0xFFFFu);
}

}  // namespace

// Every kept entry a place in the code space: rows of 16 codes from the
// first code's row, an entry's columns wrapping within its rows; the
// largest first, each in the lowest row where it fits.
bool PlaceCodes(SpriteWork& work, SpriteResult& result, std::string& refusal) {
  const int32_t first_code = FirstCodeAt(work.settings->offset, kSpriteCodeStride);
  const int32_t first_row = first_code / 16;
  std::vector<uint16_t> taken(static_cast<size_t>(kCodeRows), 0);
  // Columns before the first code count as taken, so that an entry wrapping round in this row
  // can't land on them: a first code in column 5 sets 0x1F. The test keeps a first row at the very
  // end of the space from being indexed.
  if (first_row < kCodeRows) taken[static_cast<size_t>(first_row)] = static_cast<uint16_t>((1u << (first_code % 16)) - 1);
  std::vector<uint32_t> order(work.stored.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  // The sort is stable, so entries of one size keep their stored order and the same sheet gets the
  // same codes each time.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const StoredEntry &x = work.stored[a], &y = work.stored[b];
    return x.down != y.down ? x.down > y.down : x.across > y.across;
  });
  // Rows are filled and never freed, so this only moves down and full rows aren't searched again
  // for later entries.
  int32_t open_row = first_row;
  int32_t highest = -1;
  uint32_t codes = 0;
  for (uint32_t index : order) {
    StoredEntry& entry = work.stored[index];
    while (open_row < kCodeRows && taken[static_cast<size_t>(open_row)] == 0xFFFF) ++open_row;
    bool placed = false;
    // Columns wrap but rows don't: an entry has to end by the last row. That is why every start
    // column is tried, even for a wide entry.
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
            // The last block needn't have the highest code: 4 across from column 14 of row 2 takes
            // 46, 47, 32 and 33.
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
  // The offset counts from the highest code used, so gaps left below it stay unused; with no
  // entries the offset comes back as it was given.
  result.next_offset = highest < 0 ? work.settings->offset : static_cast<int32_t>(CodePosition(static_cast<uint32_t>(highest + 1), kSpriteCodeStride));
  return true;
}

// Needs the codes PlaceCodes gave. Each stored picture is across x 16 pixels wide, so a block's
// rows lie apart in it and are gathered into one 16 x 16 buffer first. In an entry 3 across, the
// block at column 2, row 1 starts at pixel 1 x 16 x 48 + 2 x 16 = 800.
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

// The table keeps the order of work.placed, since each frame finds its entries by first index and
// count. most_entries is only ever raised here, so result has to come in with it at zero.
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
    // Several placed entries may share one stored entry: code, palette and size come from the
    // stored one, position and flips from each placing.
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

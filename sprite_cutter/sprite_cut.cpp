/*
 * Runs the cut of one sheet from the opened picture to the ROM images, the palette file and the
 * Frames file. CutSprites empties the work, reads the frames, chooses their grids and makes the
 * palettes, then the entries, their codes, the tiles and the table, each step using what earlier
 * ones left in SpriteWork. When the colours don't fit and fitting is asked for, FitSheet reads the
 * sheet a second time, redraws its blocks in fitted palettes and takes the frames again from the
 * redrawn pixels. Both routes go through StartWork first and end in MakePalettes, so the later
 * steps needn't know which was taken.
 */
#include "sprite_cutter/sprite_cut.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/console.h"
#include "picture/interlaced_limit.h"
#include "sprite_cutter/sprite_work.h"

namespace {

// Room in the entries' table before it grows.
constexpr size_t kExpectedEntries = 256;

// Empties the work of the cut before, keeping the memory it took.
void StartWork(SpriteWork& work, const SpriteSettings& settings, const char* name) {
  // Only the addresses of settings and name are kept, so both have to outlive the cut.
  work.settings = &settings;
  work.name = name;
  // The sheet's size is lost here too; FitSheet saves it before starting again.
  work.sheet_width = work.sheet_height = 0;
  work.frames.clear();
  work.nibbles.clear();
  work.cell_groups.clear();
  work.sets.clear();
  work.set_index.clear();
  work.waiting.clear();
  work.waiting_keys.clear();
  work.highest_row = 0;
  work.crowded_blocks = 0;
  work.crowded_first.clear();
  // Cleared so that a cut can't use the palettes of an earlier fit, whose ColourFit is gone by
  // then.
  work.fitted_palettes = nullptr;
  std::memset(work.colours, 0, sizeof work.colours);
  work.palettes.count = 0;
  work.palettes.palette_of_set.clear();
  work.palettes.pen_of.clear();
  work.stored.clear();
  StartTileStore(work.entry_store, kExpectedEntries, settings.colours.allow_flips, FirstOrientation::kMirroredBothWays);
  work.placed.clear();
  work.frame_index.clear();
  work.exact_frame_index.clear();
  work.frame_first.clear();
  work.frame_count.clear();
}

// Serves both cuts: in the first, fitted is null and the palettes come from the sets gathered
// while reading; after a fit it points to the fitted palettes. The count in result is set only on
// success.
bool MakePalettes(SpriteWork& work, SpriteResult& result, std::string& refusal) {
  CutColours colours =
      ColoursOfCut(work.name, "frames", "the objects have", work.settings->colours, work.settings->fit.palettes);
  colours.highest_row = work.highest_row, colours.picture_colours = work.colours;
  colours.sets = &work.sets, colours.fitted = work.fitted_palettes;
  if (!MakeCutPalettes(colours, work.palettes, result.palette_file, refusal)) return false;
  result.palettes = work.palettes.count;
  return true;
}

// ---- Fitting the colours (--fit) ----

// The frames as described: the grid's first frames, those listed, or the
// whole sheet (the first reading has checked them).
void ListFrames(const SpriteWork& work, std::vector<SpriteFrame>& frames) {
  const SpriteSettings& settings = *work.settings;
  frames.clear();
  // A list wins over the grid's numbers, as it does where CutSprites chooses how to read the
  // sheet; the two have to agree, or the fit would redraw other frames than those first read.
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
  // The division drops a partial cell at the right or bottom edge: a sheet 100 wide holds 3 frames
  // of 32.
  const int32_t across = work.sheet_width / settings.frame_width, down = work.sheet_height / settings.frame_height;
  const int64_t cells = static_cast<int64_t>(across) * down;
  // A negative count stands for every cell.
  const int64_t wanted = settings.frame_count < 0 ? cells : settings.frame_count;
  for (int64_t f = 0; f < wanted; ++f) {
    // Cells go left to right, then down: with 3 across, frame 5 is in column 2, row 1.
    description.x = static_cast<int32_t>(f % across) * settings.frame_width;
    description.y = static_cast<int32_t>(f / across) * settings.frame_height;
    description.width = settings.frame_width, description.height = settings.frame_height;
    frames.push_back(description);
  }
}

// The sheet read whole again as the fit reads it: 0xRRGGBB, or
// kFitTransparent where the cut sees transparency.
bool ReadSheetForFit(SpriteWork& work, ByteSource& source, std::vector<uint32_t>& pixels, std::string& refusal) {
  // Multiplied in 64 bits and checked before pixels is sized, so an oversized sheet is refused
  // without taking the memory.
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
  // The source is opened anew, since the first reader has already gone through its rows.
  if (!OpenRgbaPictureReader(source, work.name, reader, info, refusal)) return false;
  const size_t width = static_cast<size_t>(work.sheet_width);
  pixels.resize(static_cast<size_t>(count));
  std::vector<uint8_t>& band = work.band;
  // Read in bands of up to 16 rows so that only one band is held as RGBA at a time; a sheet 40
  // high takes 16, 16 and 8.
  for (int32_t y = 0; y < work.sheet_height; y += kBlockSize) {
    const size_t rows = static_cast<size_t>(std::min(kBlockSize, work.sheet_height - y));
    // The band only grows, and keeps kDecodeSlack bytes beyond the rows' own.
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
  // A frame without opaque pixels keeps this zero size, so it has no cells and FitSheet copies
  // nothing for it.
  places.assign(frames.size(), FittedFrame{});
  block_of_cell.clear();
  size_t cells = 0;
  for (size_t f = 0; f < frames.size(); ++f) {
    const SpriteFrame& d = frames[f];
    // A grid rounded up to whole blocks can reach past the frame's rectangle. What lies there
    // reads as transparent; taken straight from the sheet it would be a neighbouring frame's
    // pixels or lie outside the buffer.
    auto at = [&](int32_t x, int32_t y) {  // frame coordinates
      const int32_t rx = x - d.source_x, ry = y - d.source_y;
      if (rx < 0 || ry < 0 || rx >= d.width || ry >= d.height) return kFitTransparent;
      return pixels[static_cast<size_t>(d.y + ry) * width + static_cast<size_t>(d.x + rx)];
    };
    // The bounds are found in the rectangle's own coordinates; source_x and source_y are added
    // afterwards to place them in the whole frame.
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
    // Opaque bounds of 20 x 10 pixels give 2 columns and 1 row, a grid of 32 x 16.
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
        // A block with nothing opaque is taken back out and its cell marked -1, so it takes no
        // part in the fit and doesn't count towards the limit.
        if (!opaque) {
          blocks.resize(start);
          block_of_cell.push_back(-1);
          continue;
        }
        // start / kBlockPixels is this block's index from 0, so a full kMaxFitBlocks passes and
        // the next opaque block is refused.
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
    // Declared in this inner scope so that the whole sheet's pixels are freed before FitColours
    // runs.
    std::vector<uint32_t> pixels;
    if (!ReadSheetForFit(work, source, pixels, refusal) ||
        !GatherFitBlocks(work, pixels, frames, blocks, places, block_of_cell, refusal)) {
      return false;
    }
  }
  const size_t block_count = blocks.size() / kBlockPixels;
  // The blocks are stacked in one column, so block n of the fit's picture starts at pixel n x
  // kBlockPixels, which the copy below relies on.
  FitColours(FitPicture{blocks.data(), kBlockSize, static_cast<int32_t>(block_count) * kBlockSize, kBlockSize},
             work.settings->fit.palettes, work.settings->fit.dither, fit);
  // Swapping with an empty vector gives the memory back, where clear() would keep it.
  std::vector<uint32_t>().swap(blocks);
  // Each frame's grid as drawn, pixel for pixel.
  static_assert(kShownTransparent == kTransparentKey, "the fit's transparency is the cut's");
  std::vector<uint16_t>& shown = result.shown;
  shown.clear();
  // Counts the cells through all frames in the order GatherFitBlocks listed them: frame, row,
  // column. A change of order in one place has to be made in the other.
  size_t cell = 0;
  for (FittedFrame& place : places) {
    const size_t start = shown.size();
    // Filled with transparency first, so cells marked -1 can simply be skipped.
    shown.resize(start + static_cast<size_t>(place.width) * static_cast<size_t>(place.height), kShownTransparent);
    const int32_t columns = place.width / kBlockSize, rows = place.height / kBlockSize;
    for (int32_t r = 0; r < rows; ++r) {
      for (int32_t c = 0; c < columns; ++c, ++cell) {
        if (block_of_cell[cell] < 0) continue;
        const uint16_t* from = fit.shown.data() + static_cast<size_t>(block_of_cell[cell]) * kBlockPixels;
        for (int32_t y = 0; y < kBlockSize; ++y) {
          // The block's rows are contiguous in the fit's picture but place.width apart in the
          // frame's grid, hence one copy a row.
          std::memcpy(shown.data() + start + static_cast<size_t>(r * kBlockSize + y) * static_cast<size_t>(place.width) +
                          static_cast<size_t>(c * kBlockSize),
                      from + y * kBlockSize, kBlockSize * sizeof(uint16_t));
        }
      }
    }
    // Replaces the first cell's index with the frame's offset in shown. An offset stays good while
    // shown grows, where a pointer could be left dangling; the pointers are taken only in the loop
    // below.
    place.pixels = start;
  }
  // The cut again, from the frames as drawn.
  const int32_t sheet_width = work.sheet_width, sheet_height = work.sheet_height;
  // Frames, sets and crowded blocks of the first cut have to go, or the redrawn frames would be
  // added to them.
  StartWork(work, *work.settings, work.name);
  work.sheet_width = sheet_width, work.sheet_height = sheet_height;
  // Set after StartWork, which clears it. The fit belongs to CutSprites, so the pointer stays good
  // for the steps that follow this function.
  work.fitted_palettes = &fit.palettes;
  for (size_t f = 0; f < frames.size(); ++f) {
    const FittedFrame& place = places[f];
    // Origin, duration and place in the sheet stay as described; only the top left in the frame
    // moves, to that of the redrawn grid, so positions measured from the origin don't shift.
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

// Works in whole numbers: 59637 / 1000000 frames a millisecond, with 500000 added to round. 100 ms
// gives 6463700 / 1000000 = 6; 8 ms comes to 0 and is raised to 1. Long durations stop at 65535.
uint32_t DurationInVideoFrames(int64_t milliseconds) {
  if (milliseconds <= 0) return 1;
  const int64_t frames = (milliseconds * 59637 + 500000) / 1000000;
  return static_cast<uint32_t>(std::clamp<int64_t>(frames, 1, 0xFFFF));
}

// The caller's workspace: the work of a cut, kept between cuts.
struct SpriteWorkspace {
  SpriteWork work;
};

// Defined here, where SpriteWorkspace is a complete type, so that code knowing only its
// declaration can still let the pointer destroy it.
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
  // The limits are checked before any rows are read; the interlace check uses reader and info, so
  // it has to follow a successful opening.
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
  // Lives until the end of the cut because work.fitted_palettes points into it.
  ColourFit fit;
  // Crowded blocks are refused first, before any grids or palettes are made from the sheet.
  auto cut = [&] {
    if (work.crowded_blocks != 0) {
      refusal = CrowdedRefusal(work);
      return false;
    }
    ChooseFrameGrids(work);
    return MakePalettes(work, result, refusal);
  };
  // Tells a cut refused for its colours, by a crowded block or by too many palettes, from one
  // refused for another reason.
  auto over_colours = [&] { return work.crowded_blocks != 0 || work.palettes.too_many; };
  auto redraw_and_cut = [&] { return FitSheet(work, source, result, fit, refusal); };
  if (!CutWithFit(settings.fit.palettes, cut, over_colours, redraw_and_cut, result.fitted, refusal)) return false;
  // MakeEntries has to come first, as PlaceCodes gives codes to the entries it stored.
  if (!MakeEntries(work, refusal) || !PlaceCodes(work, result, refusal)) return false;
  // The ROM images are first written here, once the codes are settled, and no step from here on
  // refuses.
  EncodeEntries(work, roms);
  WriteFrames(work, result);
  return true;
}

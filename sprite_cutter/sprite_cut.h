#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/file_input.h"
#include "cutter/colour_options.h"
#include "board/rom_image_set.h"
#include "board/tile_codes.h"

// Cutting a sprite sheet into the board's objects: the frames' 16 x 16
// blocks in the graphics ROM images (sprite code n at n x 32 of each image),
// the palettes they use, and every frame's object entries (position from the
// frame's origin, code, attribute) in the Frames file.

constexpr int32_t kBlockSize = 16;
constexpr uint32_t kMaxFrameEntries = 256;     // object RAM holds 256 entries
constexpr int32_t kMaxSheetWidth = 32768;
// The most pixels of a sheet held whole (one frame, or frames named by an
// Aseprite file): 32 MiB of keys.
constexpr uint64_t kMaxWholeSheetPixels = 16777216;
// The most pixels the frames an Aseprite file names cover together (frames
// that overlap, as merged duplicates do, count each time): each frame's are
// kept, 128 MiB at 4 bits.
constexpr uint64_t kMaxListedFramePixels = 268435456;
// Most pixels of an interlaced PNG, which the reader decodes whole (16 MiB
// of RGBA), as for SceneCut.
constexpr uint64_t kMaxInterlacedSheetPixels = 4194304;
// With --fit: the most pixels of a sheet read whole again when its colours
// are fitted (16 MiB as the fit reads them, let go before the fit), and the
// most blocks with opaque pixels fitted (the fit's picture, 2 MiB).
constexpr uint64_t kMaxFitSheetPixels = 4194304;
constexpr size_t kMaxFitBlocks = 2048;

enum class SpriteLayout { kBlocks, kTiles };

// One frame: where it lies in the sheet and where the sheet's rectangle lies
// in the frame (a trimmed frame starts past the frame's top left).
struct SpriteFrame {
  int32_t x = 0, y = 0, width = 0, height = 0;  // in the sheet
  int32_t source_x = 0, source_y = 0;           // its top left in the frame
  int32_t origin_x = 0, origin_y = 0;           // from the frame's top left
  uint32_t duration = 1;                        // video frames
};

struct SpriteTag {
  std::string name;
  uint32_t from = 0, to = 0;
  std::string direction;  // forward, reverse, pingpong, pingpong_reverse
};

struct SpriteSettings {
  int32_t offset = 0;  // a multiple of 32, 0 to 524288
  SpriteLayout layout = SpriteLayout::kBlocks;
  ColourOptions colours;
  // The grid of --frame (0 x 0: the whole sheet is one frame) and --frames
  // (-1: every cell).
  int32_t frame_width = 0, frame_height = 0;
  int32_t frame_count = -1;
  int32_t origin_x = 0, origin_y = 0;
  // Frames named by an Aseprite file instead of a grid (their origins
  // already set), or nullptr.
  const std::vector<SpriteFrame>* listed_frames = nullptr;
  // With fit.palettes K (1 to 32 - palette base), a sheet whose blocks
  // don't fit in K palettes is redrawn in K palettes of board colours.
  FitOptions fit;
};

// A frame as the fit redrew it: the grid of blocks at its opaque pixels' top
// left (left, top in the frame, width x height pixels), each pixel 0xRGB or
// kShownTransparent, at SpriteResult::shown + pixels, row after row.
struct FittedFrame {
  int32_t left = 0, top = 0, width = 0, height = 0;
  size_t pixels = 0;
};

struct SpriteResult {
  uint32_t frames = 0;
  uint32_t entries = 0;
  uint32_t most_entries = 0;  // of one frame
  uint32_t codes = 0;         // codes written
  uint32_t palettes = 0;
  int32_t next_offset = 0;    // just past the highest code written
  std::vector<uint8_t> palette_file;  // 32 bytes a palette
  std::vector<uint8_t> frames_file;
  bool fitted = false;  // the sheet was redrawn in fitted palettes
  std::vector<uint16_t> shown;             // when fitted, the frames as drawn
  std::vector<FittedFrame> shown_frames;   // each frame's place in shown
};

// The work memory of a cut (the frames kept, the entries' pictures, the
// rows being read), the caller's to hold and to hand to every cut; a cut
// empties it first and keeps what it grew to.
struct SpriteWorkspace;
struct SpriteWorkspaceRelease {
  void operator()(SpriteWorkspace* workspace) const;
};
using SpriteWorkspacePointer = std::unique_ptr<SpriteWorkspace, SpriteWorkspaceRelease>;
// nullptr when the system gives no memory.
SpriteWorkspacePointer MakeSpriteWorkspace();

// The whole cut of one sheet, already open as source (name is used in
// messages). The settings' numbers have been checked by the caller. On
// refusal returns false with a one-line message in refusal; roms may then
// hold part of the tiles, so the caller writes nothing.
bool CutSprites(ByteSource& source, const char* name, const SpriteSettings& settings, RomImageSet& roms,
                SpriteWorkspace& workspace, SpriteResult& result, std::string& refusal);

// The plain cover of a grid of cells, cols x rows, each kEmptyCell or a
// palette: from the top row down, each run of consecutive non-empty cells
// of one palette (at most 16) becomes an entry, extended downward while
// every cell below it is non-empty, of that palette and not yet covered (at
// most 16 rows, never 16 x 16).
constexpr int32_t kEmptyCell = -1;
struct CellEntry {
  int32_t column = 0, row = 0, across = 0, down = 0, palette = 0;
};
void PlainCover(const int32_t* cells, int32_t columns, int32_t rows, std::vector<CellEntry>& entries);

// Video frames for an Aseprite duration: ms x 59.637 / 1000 rounded, at
// least 1.
uint32_t DurationInVideoFrames(int64_t milliseconds);

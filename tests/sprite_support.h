#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/board_decoder.h"
#include "tests/scene_support.h"
#include "tests/test_support.h"

// SpriteCut's Frames file read back, and every frame drawn from its entries
// the way the board draws objects, written from the board's own rules (the
// entry words, the block of column cx and row cy of an entry at code
// (code & ~0xF) + ((code + cx) & 0xF) + 0x10 x cy, a flip mirroring the whole
// entry, entry 0 on top, pen 15 transparent, colour n x 0x11) rather than
// from SpriteCut's code.

struct FrameRecord {
  uint32_t first = 0, count = 0, duration = 0;
};
// An object entry as the Frames file holds it, read by the tests alone.
struct FramesEntry {
  int32_t x = 0, y = 0;
  uint32_t code = 0, attribute = 0;
};
struct FramesTable {
  std::vector<FrameRecord> frames;
  std::vector<FramesEntry> entries;
};
// Parses the file; a malformed one is a test failure.
FramesTable ReadFramesTable(const Bytes& file);

// A frame as drawn: opaque pixels (0xRGB) by position from the origin.
using FramePixels = std::map<std::pair<int32_t, int32_t>, uint16_t>;

// Every frame drawn. Each entry's flaw (a palette outside the file, a code
// below first_code, an entry of 16 x 16 blocks) is a test failure; every
// block code any entry shows goes to codes_used.
std::vector<FramePixels> DrawFrames(const FramesTable& table, const RomFiles& roms, const Bytes& palettes,
                                    uint32_t palette_base, uint32_t first_code, std::vector<uint32_t>* codes_used);

// The block code that column cx, row cy of an entry at code shows.
constexpr uint32_t EntryBlockCode(uint32_t code, uint32_t cx, uint32_t cy) {
  return (code & ~0xFu) + ((code + cx) & 0xFu) + 0x10u * cy;
}

// A sheet's frame as the user drew it: its opaque pixels as the board shows
// them, by position from the origin. The rectangle (x, y, width, height) of
// the sheet lies at (place_x, place_y) of the frame (trimmed frames).
FramePixels SourceFrame(const std::vector<uint16_t>& view, int sheet_width, int x, int y, int width, int height,
                        int origin_x, int origin_y, int place_x = 0, int place_y = 0);

// Frames that differ, reported as test failures (the first pixel of each).
int FramesUnlike(const std::vector<FramePixels>& seen, const std::vector<FramePixels>& expected);

// The plain cover of one frame of one palette, counted from the board's
// rules: the grid anchored at its opaque pixels' top left, runs of
// non-empty cells across (at most 16), each extended down while every cell
// below is non-empty and not yet covered (at most 16 rows, never 16 x 16).
struct CoverCount {
  size_t entries = 0, cells = 0;
};
CoverCount PlainCoverOfFrame(const FramePixels& frame);
// Distinct 16 x 16 tiles up to flips on that grid, over several frames.
size_t DistinctTilesOfFrames(const std::vector<FramePixels>& frames, bool flips);

// SpriteCut run in a test's folder on sheet, with its outputs there under
// these names: the four images, Palettes and Frames.
extern const std::vector<std::string> kSpriteCutOutputs;
RunResult SpriteCut(const TempFolder& folder, const std::vector<std::string>& options, int offset,
                    const std::string& sheet);

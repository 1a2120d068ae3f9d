#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/options.h"

// A board's ROM set as MAME loads it: each file's name and size and what it
// holds, the graphics mapper's code range of each layer and the palette page
// of each layer. The table of the ffight set is the one board known; another
// board is one more table beside it.

// The layers the graphics mapper gives codes to.
enum class BoardLayer { kObjects, kScroll1, kScroll2, kScroll3 };
constexpr size_t kBoardLayers = 4;

// What a file of the set holds.
enum class RomRole {
  kGraphics,       // a graphics ROM image, Rom1 to Rom4 (index 0 to 3)
  kProgram,        // a quarter of the first 512 KiB of the 68000's space, as Wendrel splits it
  kUpperProgram,   // the 68000's space from 0x80000, 16-bit words byte-swapped
  kSoundProgram,   // the Z80's program
  kSamples,        // a sample ROM image, SampleBank's Rom1 or Rom2 (index 0 or 1)
  kLogic,          // a PAL's dump, which MAME lists but no program reads: zeros
};

struct RomFileEntry {
  const char* name;
  uint32_t size;
  RomRole role;
  uint32_t index;  // which image of its role, in the order the tools name them
};

// The codes the mapper shows on one layer, first to last, and the tile size
// of its codes; Offsets follow at the layer's tile stride (objects are 16 x 16
// tiles, 32 bytes a code; a scroll1 code holds two 8 x 8 tiles in 16 bytes).
struct LayerCodeRange {
  BoardLayer layer;
  const char* name;  // "objects", "scroll1", ...
  int32_t tile_size;
  uint32_t first_code;
  uint32_t last_code;
  uint32_t palette_page;  // the page of 32 palettes the layer's attributes count in
};

constexpr size_t kMaxBoardRomFiles = 24;

struct BoardDescription {
  const char* name;              // the MAME driver: "ffight"
  LayerCodeRange ranges[kBoardLayers];  // in BoardLayer order
  RomFileEntry files[kMaxBoardRomFiles];
  size_t file_count;
  uint32_t program_bytes;        // the program the four kProgram images hold
  uint32_t upper_program_start;  // the 68000 address of the kUpperProgram image's first byte
};

// The board of that driver name, or nullptr.
const BoardDescription* FindBoard(const char* name);

const LayerCodeRange& RangeOfLayer(const BoardDescription& board, BoardLayer layer);

// A layer's Offsets in each graphics ROM image: first_offset to end_offset
// (one past the last byte of its last code).
uint32_t FirstOffsetOfRange(const LayerCodeRange& range);
uint32_t EndOffsetOfRange(const LayerCodeRange& range);

// The file of a role and index, or nullptr.
const RomFileEntry* FindRomFile(const BoardDescription& board, RomRole role, uint32_t index);

// --board NAME of the programs that place codes: the board whose layer
// ranges their codes are checked against (a warning, never a refusal).
constexpr OptionDefinition kBoardOption = {
    "board", "NAME", "warn when the codes lie outside their layer's range on this board: ffight (the default) or none"};

// The board of --board's value (nullptr: not given, so ffight); board gets
// nullptr for none. false with one line in refusal for another name.
bool TakeBoardOption(const char* value, const BoardDescription*& board, std::string& refusal);

// The one warning for codes first_code to end_code (one past the last) of
// tile_size written by a program, when they don't all lie inside one of the
// layers that show that tile size (objects only, with objects_only; the
// scroll layer of that size only, with scroll_only); "" when they do, when
// there are none, or without a board. It names the layers, their codes and
// the Offsets inside them.
std::string CodesOutsideLayersWarning(const BoardDescription* board, int32_t tile_size, uint32_t first_code,
                                      uint32_t end_code, bool objects, bool scroll);

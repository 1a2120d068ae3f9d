#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "board/rom_image_set.h"
#include "board/tile_layout.h"

// Where a run's tiles go in the graphics ROM images, and the codes that show
// them. A run places its tiles one stride apart from the Offset on (a byte
// position within each image); tile n of them has the code Offset / stride
// + n, and the Next Offset, where the next run can place its own, is Offset
// + tiles x stride. Every program counts codes, positions and Next Offsets
// with these, and checks an Offset here, so that the rule and its messages
// are written once.

// Sprites are 16 x 16 blocks: code n at n x 32 of each image, 16384 codes.
constexpr int32_t kSpriteCodeStride = TileStride(16);
constexpr int32_t kSpriteCodes = static_cast<int32_t>(kRomImageSize) / kSpriteCodeStride;

// The code of the first tile placed at offset: offset / stride, truncated
// toward zero (Osmarek takes any Offset, a negative one too; its tile base
// is this code).
constexpr int32_t FirstCodeAt(int32_t offset, int64_t stride) { return static_cast<int32_t>(offset / stride); }

// Tile n of those from first_code on, as a code word holds it (mod 65536).
constexpr uint16_t TileCodeFrom(int32_t first_code, uint32_t tile) {
  return static_cast<uint16_t>(static_cast<uint32_t>(first_code) + tile);
}

// The byte position of a code in each image (code < 65536, so the product
// fits).
constexpr size_t CodePosition(uint32_t code, int32_t stride) {
  return static_cast<size_t>(code) * static_cast<size_t>(stride);
}

// The Next Offset after tiles tiles from offset on (in 64 bits: a count that
// doesn't fit in the images still gives the true figure for a message).
constexpr int64_t OffsetAfter(int32_t offset, int64_t tiles, int32_t stride) { return offset + tiles * stride; }

// How many codes of stride bytes lie from offset (0 to 524288) to the end of
// the images.
constexpr uint32_t CodesFrom(int32_t offset, int32_t stride) {
  return static_cast<uint32_t>((static_cast<int32_t>(kRomImageSize) - offset) / stride);
}

// The bytes a tile of width x height pixels takes in each image, as Osmarek
// counts a tile base by: the tile stride for the board's square tiles (16
// for 8 x 8, which the board counts in 16-byte units), width x height / 8
// for any other size a tile file gives (0 for tiles too small to count by).
constexpr int64_t BytesPerTileOf(int64_t width, int64_t height) {
  if (width == height && IsSupportedTileSize(static_cast<int32_t>(width))) return TileStride(static_cast<int32_t>(width));
  return width * height / 8;
}

// The line a run that places tiles ends with, on standard output: "Next
// Offset = 1024" and then end ("\n"; Kelvane's has none, as it always had).
void PrintNextOffset(int32_t next_offset, const char* end);

// The Offset of the cutters, which place whole codes: from 0 to 524288 and
// a multiple of stride. unit names what a stride holds in the refusal ("a
// 16 x 16 tile", "a sprite code"): "Offset must be from 0 to 524288, not
// -16.", "Offset 40 is not a multiple of 32, the bytes a sprite code takes
// in each image."
bool CheckCodeOffset(int32_t offset, int32_t stride, const char* unit, std::string& refusal);

// Tiles tiles of stride bytes from offset on must lie within the images
// (offset not negative, the Next Offset at most 524288). The refusal names
// the picture: "The tiles of F, from Offset 0 to Next Offset 524320, do not
// fit in the 524288-byte ROM images."; with or_more, " or more" after the
// Next Offset, for a count that is only a lower bound.
bool CheckTilesFit(const char* name, int32_t offset, int64_t tiles, int32_t stride, bool or_more,
                   std::string& refusal);
std::string TilesDoNotFitRefusal(const char* name, int32_t offset, int64_t next_offset, bool or_more);

// TileView's sheet: count tiles from offset (not negative) on must end
// within the images: "The 3 tiles from Offset 524256 end at byte 524304,
// past the end of the 524288-byte ROM images."
bool CheckSheetInImages(int32_t offset, int32_t count, int32_t stride, std::string& refusal);

// SpriteCut's placement ran out of codes: "The blocks of F, from Offset 0,
// do not fit in the 524288-byte ROM images (codes to 16383)."
std::string SpriteCodesRunOutRefusal(const char* name, int32_t offset);

// Entry entry of frame frame in a Frames file shows codes up to last, which
// must lie within the images: "Entry 2 of frame 0 in F shows codes up to
// 16390, past the 16384 the images hold."
bool CheckEntryCodes(uint32_t entry, size_t frame, const char* frames_name, uint32_t last, std::string& refusal);

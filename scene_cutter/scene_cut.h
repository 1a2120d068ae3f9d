#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "board_colours.h"
#include "file_input.h"
#include "rom_image_set.h"
#include "scroll_layout.h"

// Cutting a whole scene picture into the scroll layer's data: its distinct
// tiles (equal up to a flip stored once) in the graphics ROM images, the
// palettes they use, and one entry (tile code, attribute) per cell.

struct SceneSettings {
  int32_t tile_size = 16;  // 8, 16 or 32
  int32_t offset = 0;      // a multiple of the tile stride, 0 to 524288
  MapFormat format = MapFormat::kPages;  // pages or entries
  ColourOptions colours;  // --palette-base, --no-flip, --transparent, --palette-rows
};

// Widest picture read, so that a band of tile rows stays small (4 MiB of RGBA
// for 32 x 32 tiles).
constexpr int32_t kMaxSceneWidth = 32768;
// Most pixels of an interlaced PNG, which is decoded whole (16 MiB of RGBA).
constexpr uint64_t kMaxInterlacedPixels = 4194304;
// Largest Map written: 512 pages, or 2097152 entries.
constexpr size_t kMaxMapBytes = 8388608;

struct SceneResult {
  int32_t columns = 0;      // cells across
  int32_t rows = 0;         // cells down
  uint32_t tiles = 0;       // tiles stored (for 8 x 8, both halves together)
  uint32_t codes = 0;       // tile codes taken from Offset on
  uint32_t palettes = 0;    // palettes in the Palettes file
  int32_t next_offset = 0;  // Offset + codes x stride
  std::vector<uint8_t> palette_file;  // 32 bytes a palette
  std::vector<uint8_t> map_file;
};

// The whole cut of one picture, already open as source (name is used in
// messages). The settings' numbers have been checked by the caller. On
// refusal returns false with a one-line message in refusal; roms may then
// hold part of the tiles, so the caller writes nothing.
bool CutScene(ByteSource& source, const char* name, const SceneSettings& settings, RomImageSet& roms,
              SceneResult& result, std::string& refusal);

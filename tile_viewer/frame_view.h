#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tile_viewer/layer_view.h"
#include "board/frames_file.h"
#include "board/object_entry.h"
#include "board/rom_image_set.h"

// SpriteCut's Frames file (board/frames_file.h) drawn as the board draws objects: every frame from
// its entries (board/object_entry.h; entry 0 on top), pen 15 transparent,
// frames left to right 16 across, each in a cell the size of all frames'
// extent with the origin at the same place.

struct FrameView {
  const RomImageSet* roms = nullptr;
  const LayerPalettes* palettes = nullptr;
  const FramesFile* table = nullptr;
  int32_t left = 0, top = 0;             // the extent's top left from the origin
  int32_t cell_width = 16, cell_height = 16;
  uint32_t columns = 1, rows = 1;        // frames across and down
  std::vector<uint8_t> band;             // up to 16 picture rows of one row of frames, RGBA
  int64_t band_row = -1;                 // the picture row the band starts at
};

// The cells' size from every entry's place, and each entry checked against
// the palettes and the images (frames_name for messages).
bool MeasureFrames(FrameView& view, const char* frames_name, std::string& refusal);

// Row y of the picture as RGBA, for WriteRgbaPreviewPng.
bool MakeFrameRow(FrameView& view, uint32_t y, uint8_t* rgba, std::string& refusal);

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/file_input.h"
#include "cutter/colour_options.h"
#include "cutter/tile_store.h"
#include "palettes/palette_packing.h"
#include "picture/picture_info.h"
#include "board/rom_image_set.h"
#include "board/scroll_layout.h"

// Cutting a whole scene picture into the scroll layer's data: its distinct
// tiles (equal up to a flip stored once) in the graphics ROM images, the
// palettes they use, and one entry (tile code, attribute) per cell.

struct SceneSettings {
  int32_t tile_size = 16;  // 8, 16 or 32
  int32_t offset = 0;      // a multiple of the tile stride, 0 to 524288
  MapFormat format = MapFormat::kPages;  // pages or entries
  ColourOptions colours;
  // With fit.palettes K (1 to 32 - the palette base), a picture whose tiles
  // don't fit in K palettes is redrawn in K palettes of board colours.
  FitOptions fit;
};

// Widest picture read, so that a band of tile rows stays small (4 MiB of RGBA
// for 32 x 32 tiles).
constexpr int32_t kMaxSceneWidth = 32768;
// Most pixels of an interlaced PNG, which is decoded whole (16 MiB of RGBA).
constexpr uint64_t kMaxInterlacedPixels = 4194304;
// Most pixels of a picture redrawn with fit.palettes (2048 x 1024): read
// again from its file band by band, only its tiles' colours (at most
// kFitColourBudget of them) and its redrawn keys are held, within 32 MiB
// even when every pixel has a colour of its own.
constexpr uint64_t kMaxFitPixels = 2097152;
// Largest Map written: 512 pages, or 2097152 entries.
constexpr size_t kMaxMapBytes = 8388608;

constexpr int32_t kMaxSceneTileSize = 32;
// The most tiles a store can hold: the codes of 8 x 8 tiles in an image, and
// the blank tile one past them (so that its refusal can be told).
constexpr uint32_t kMaxStoreTiles = 32768 + 1;
// The work memory of a cut: the band and the tables, sized for the worst
// case (about 6 MiB), on fresh pages (MakeWorkspace) so that only what a
// picture needs is touched, and the distinct tiles, as many as the picture
// has. It may serve one cut after another.
struct SceneWorkspace {
  // A band of tile rows as decoded, and as colour keys.
  alignas(64) uint8_t band[static_cast<size_t>(kMaxSceneWidth) * kMaxSceneTileSize * 4 + kDecodeSlack];
  uint16_t key_band[static_cast<size_t>(kMaxSceneWidth) * kMaxSceneTileSize];
  // The distinct tiles of each column parity (for 8 x 8; else of the
  // picture, in the first), and their colour sets.
  TileStore<uint16_t> stores[2];
  uint32_t store_sets[2][kMaxStoreTiles];
  // The colours seen in the tile at hand: those stamped with the generation.
  uint32_t colour_stamp[kBoardColours];
  uint32_t colour_generation;
};

struct SceneResult {
  int32_t columns = 0;      // cells across
  int32_t rows = 0;         // cells down
  uint32_t tiles = 0;       // tiles stored (for 8 x 8, both halves together)
  uint32_t codes = 0;       // tile codes taken from Offset on
  uint32_t palettes = 0;    // palettes in the Palettes file
  int32_t next_offset = 0;  // Offset + codes x stride
  bool fitted = false;      // the picture was redrawn in fitted palettes
  std::vector<uint16_t> shown;  // when fitted, each pixel as drawn: 0xRGB or kShownTransparent
  std::vector<uint8_t> palette_file;  // 32 bytes a palette
  std::vector<uint8_t> map_file;
};

// The whole cut of one picture, already open as source (name is used in
// messages). The settings' numbers have been checked by the caller. On
// refusal returns false with a one-line message in refusal; roms may then
// hold part of the tiles, so the caller writes nothing.
bool CutScene(ByteSource& source, const char* name, const SceneSettings& settings, RomImageSet& roms,
              SceneWorkspace& workspace, SceneResult& result, std::string& refusal);

#pragma once
// Scenes whose colours are hard to pack, for measuring the palette packing:
// the colour sets of the 16 x 16 tiles of made-up scenes of several kinds.
#include <string>
#include <vector>

#include "palettes/palette_packing.h"

enum class PaletteSceneKind {
  kSmallSets,    // 256 tiles of 2 to 5 colours each from 16 to 19 colours
  kRuns,         // 256 tiles, each a run of 4 to 10 neighbouring colours of a ring of 30 to 80 (gradients)
  kMixedSizes,   // 256 tiles of 1 to 10 colours, mostly few, each from one of 4 to 9 palettes of 15 along a ring of colours, each sharing 10 with the next
  kOverlapping,  // 256 tiles, each a few colours of one of 3 to 8 palettes of 15 that share colours
  kTight32,      // 512 tiles, each 3 to 9 colours of one of 32 palettes of 15 that share none: 32 suffice, all 480 colours used
  kDrawn,        // 1024 tiles drawn as artists do from 4 to 32 palettes of 15, each used whole by some tile
};

struct PaletteScene {
  PaletteSceneKind kind;
  std::string name;
  std::vector<ColourSet> sets;
};

const char* PaletteSceneKindName(PaletteSceneKind kind);

// The 64 hard scenes (16 of small sets, 16 of runs, 16 of mixed sizes, 8
// overlapping, 8 tight at 32), always the same.
std::vector<PaletteScene> HardPaletteScenes();

// Scenes of real art's kind (kDrawn), always the same.
std::vector<PaletteScene> DrawnPaletteScenes(size_t count);

// One scene of a kind from a seed.
PaletteScene MakePaletteScene(PaletteSceneKind kind, uint32_t seed);

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rom_set/manifest.h"

// The scenes of one group drawn one above another into one picture, so
// that one cut packs (or fits) their palettes together: each at the left
// edge, below the one before, the rest transparent.
struct SceneStack {
  std::vector<uint8_t> png;  // the picture, as a PNG in memory
  std::vector<int32_t> top_rows;     // each scene's first row of cells
  std::vector<int32_t> columns, rows;  // each scene's cells
};

// false with one line in refusal: a picture that can't be read, or whose
// size is not whole tiles, or a stack larger than a cut takes.
bool StackScenes(const std::vector<const ManifestScene*>& scenes, int32_t tile_size, SceneStack& stack,
                 std::string& refusal);

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "board/rom_image_set.h"
#include "common/build_files.h"
#include "common/run_files.h"

// What SceneCut's and SpriteCut's runs do around their cut. Their file
// tables list Rom1 to Rom4 from rom1_row on, then Palettes, then the layer's
// own file (SceneCut's Map, SpriteCut's Frames).

// Rom1 to Rom4 from their files: a file that doesn't exist yet is zeros. A
// refusal is printed (false).
bool LoadCutRomImages(const RunFiles& files, size_t rom1_row, RomImageSet& roms);

// Rom1 to Rom4, Palettes and the layer's file, then the symbols and
// dependency files asked for, all or none. A failure is printed (false).
bool WriteCutOutputs(const RunFiles& files, size_t rom1_row, const RomImageSet& roms,
                     const std::vector<uint8_t>& palette_file, const std::vector<uint8_t>& layer_file,
                     const BuildFiles& build_files);

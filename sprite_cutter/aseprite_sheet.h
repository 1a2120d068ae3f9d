#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sprite_cutter/sprite_cut.h"

// A JSON sprite-sheet description as Aseprite (and TexturePacker) export
// it: "frames" as a hash (name to frame, in the file's order) or an array,
// each with its "frame" rectangle in the sheet, "spriteSourceSize" and
// "sourceSize" for a trimmed frame, "duration" in ms, "rotated"; and in
// "meta", "frameTags" and the slice named "origin" whose keys' bounds and
// pivot set the origin from their frame on.
struct AsepriteSheet {
  std::vector<SpriteFrame> frames;  // origins set, durations in video frames
  std::vector<SpriteTag> tags;
};

// Reads the description from text; frames before the origin slice's first
// key (or all, without one) take the origin origin_x, origin_y. On
// refusal returns false with a one-line message naming the file.
bool ReadAsepriteSheet(const uint8_t* text, size_t size, const char* name, int32_t origin_x, int32_t origin_y,
                       AsepriteSheet& sheet, std::string& refusal);

// The largest description read.
constexpr size_t kMaxAsepriteBytes = 67108864;

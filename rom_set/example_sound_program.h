#pragma once

#include <cstddef>
#include <cstdint>

// The example's sound program (examples/sound.s, assembled when RomSet is
// built): what a set without a sound program of its own plays its phrases
// with.
extern const uint8_t kExampleSoundProgram[];
extern const size_t kExampleSoundProgramSize;

#pragma once

#include <cstdint>
#include <string>

#include "picture/picture_reader.h"

// An interlaced PNG can't be read in row order: the reader decodes it whole
// first, so a program that keeps its memory small bounds its size. true for
// any other picture; false with one line in refusal ("scene.png is an
// interlaced PNG of 5000000 pixels; SceneCut decodes interlaced pictures of
// up to 4194304 whole, so save it without interlacing.").
bool CheckInterlacedPixels(const PictureReader& reader, const PictureInfo& info, const char* program,
                           const char* name, uint64_t most, std::string& refusal);

#pragma once

#include <cstdint>
#include <string>

#include "file_input.h"
#include "picture_info.h"
#include "tile_encoder.h"

// Most bytes one band of tile rows can take: the tiles of a band must fit in
// an image, 524288 / stride tiles of tile_size x tile_size pixels, which is
// 4 MiB for 16 x 16 and 32 x 32 tiles.
constexpr size_t kMaxBandBytes = 4194304;

// The whole conversion of one picture: read its header, check it against
// the tile size and the room left in the images from Offset on, then decode
// it band by band, each band of tile_size pixel rows straight into the
// encoder. On success offset holds the Next Offset and info the picture's
// size and palette. On refusal returns false with a one-line message in
// refusal and offset unchanged; roms may hold part of the tiles, so the
// caller writes nothing.
bool ConvertPicture(const char* infile, int32_t tile_size, int32_t& offset, RomImageSet& roms,
                    PictureInfo& info, std::string& refusal);

// The same for a picture already open as source; name is used in messages.
bool ConvertPictureFrom(ByteSource& source, const char* name, int32_t tile_size, int32_t& offset,
                        RomImageSet& roms, PictureInfo& info, std::string& refusal);

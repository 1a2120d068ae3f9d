#pragma once

#include <cstdint>
#include <string>

#include "common/file_input.h"
#include "picture/picture_info.h"
#include "picture/picture_reader.h"
#include "board/rom_image_set.h"
#include "board/tile_encoder.h"
#include "common/work_memory.h"

// Most bytes one band of tile rows can take: the tiles of a band must fit in
// an image, 524288 / stride tiles of tile_size x tile_size pixels, which is
// 4 MiB for 16 x 16 and 32 x 32 tiles.
constexpr size_t kMaxBandBytes = 4194304;

// The whole conversion of one picture: read its header, check it against
// the tile size and the room left in the images from Offset on, then decode
// it band by band, each band of tile_size pixel rows straight into the
// encoder. both_halves (8 x 8 tiles only, refused with any other size):
// every tile goes into both halves of its code, Rom2 and Rom4 holding the
// same bytes as Rom1 and Rom3. On success offset holds the Next Offset and
// info the picture's size and palette. On refusal returns false with a
// one-line message in refusal and offset unchanged; roms may hold part of
// the tiles, so the caller writes nothing.
bool ConvertPicture(const char* infile, int32_t tile_size, int32_t& offset, RomImageSet& roms,
                    PictureInfo& info, std::string& refusal, bool both_halves = false);

// The same for a picture already open as source; name is used in messages.
bool ConvertPictureFrom(ByteSource& source, const char* name, int32_t tile_size, int32_t& offset,
                        RomImageSet& roms, PictureInfo& info, std::string& refusal, bool both_halves = false);

// The same in two steps, so that the images can be loaded knowing which of
// their bytes the tiles will overwrite: StartTileConversion reads and checks
// the header (the tile size first, then the picture; a refusal as above),
// FinishTileConversion decodes the picture into the tiles.
struct TileConversion {
  PictureReader reader;
  PictureInfo info;
  int32_t tile_size = 0;
  int32_t offset = 0;
  int32_t next_offset = 0;
  bool both_halves = false;
  // One band of tile rows as decoded (and the decoder's slack), made by
  // StartTileConversion.
  PagesBlock band;
};

bool StartTileConversion(ByteSource& source, const char* name, int32_t tile_size, int32_t offset, bool both_halves,
                         TileConversion& conversion, std::string& refusal);
// The same for the file infile, opened into source (which the conversion
// reads from until it is finished).
bool StartTileConversionOfFile(const char* infile, ByteSource& source, int32_t tile_size, int32_t offset,
                               bool both_halves, TileConversion& conversion, std::string& refusal);

// Offset to Next Offset of the images that the tiles fill: Rom1 and Rom3
// always, Rom2 and Rom4 unless the tiles are 8 x 8 in one half.
RomImageChange TilesChange(const TileConversion& conversion);

bool FinishTileConversion(TileConversion& conversion, RomImageSet& roms, std::string& refusal);

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pcx_reader.h"

constexpr size_t kRomImageSize = 524288;

// The four graphics ROM images, Rom1 to Rom4 at indices 0 to 3.
struct RomImageSet {
  uint8_t Rom[4][kRomImageSize];
};

bool IsSupportedTileSize(int32_t tile_size);

// Bytes that one tile takes in each image: 16 for 8 x 8, 32 for 16 x 16 and
// 128 for 32 x 32 tiles.
int32_t TileStride(int32_t tile_size);

// Writes the bit planes of every tile of the picture into the images, tile
// after tile from offset on, and returns the Next Offset. The caller has made
// sure that the tile size is supported, the picture divides into whole tiles
// and the encoded area lies inside the images.
int32_t EncodeTiles(const Picture& picture, int32_t tile_size, int32_t offset, RomImageSet& roms);

// Reads the picture, checks it against the tile size and the room left in the
// images, and encodes its tiles. On success offset holds the Next Offset. On
// refusal returns false with the message in refusal; roms and offset are
// unchanged.
bool ConvertPicture(const char* infile, int32_t tile_size, int32_t& offset, Picture& picture,
                    RomImageSet& roms, std::string& refusal);

// The same for a picture already open as source; name is used in messages.
bool ConvertPictureFrom(ByteSource& source, const char* name, int32_t tile_size, int32_t& offset,
                        Picture& picture, RomImageSet& roms, std::string& refusal);

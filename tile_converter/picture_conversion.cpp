#include "picture_conversion.h"

#include <cstring>

#include "console.h"
#include "picture_reader.h"

namespace {

// One band of tile rows; only what a picture's band needs is ever touched.
alignas(64) uint8_t band[kMaxBandBytes + kDecodeSlack];

bool CheckTileSize(int32_t tile_size, std::string& refusal) {
  if (IsSupportedTileSize(tile_size)) return true;
  refusal = FormatText("TileSize must be 8, 16 or 32, not %d.\n", tile_size);
  return false;
}

// From the header alone, before any pixel is decoded.
bool CheckPictureFits(const PictureInfo& info, const char* name, int32_t tile_size, int32_t offset,
                      std::string& refusal) {
  if (info.PictureWidth % tile_size != 0 || info.PictureHeight % tile_size != 0) {
    refusal = FormatText("Picture must be a multiple of %d.\n", tile_size);
    return false;
  }
  // Width and height are below 2^31, so the tile count times the stride
  // fits easily in 64 bits.
  int64_t tiles = static_cast<int64_t>(info.PictureWidth / tile_size) * (info.PictureHeight / tile_size);
  int64_t next_offset = offset + tiles * TileStride(tile_size);
  if (offset < 0 || next_offset > static_cast<int64_t>(kRomImageSize)) {
    refusal = FormatText(
        "The tiles of %s, from Offset %d to Next Offset %lld, do not fit in the 524288-byte ROM "
        "images.\n",
        name, offset, static_cast<long long>(next_offset));
    return false;
  }
  return true;
}

}  // namespace

bool ConvertPicture(const char* infile, int32_t tile_size, int32_t& offset, RomImageSet& roms,
                    PictureInfo& info, std::string& refusal) {
  if (!CheckTileSize(tile_size, refusal)) return false;
  ByteSource source;
  if (OpenFileSource(infile, source) != OpenResult::kOpened) {
    refusal = FormatText("Unable to open %s: %s.\n", infile, std::strerror(source.error));
    return false;
  }
  return ConvertPictureFrom(source, infile, tile_size, offset, roms, info, refusal);
}

bool ConvertPictureFrom(ByteSource& source, const char* name, int32_t tile_size, int32_t& offset,
                        RomImageSet& roms, PictureInfo& info, std::string& refusal) {
  if (!CheckTileSize(tile_size, refusal)) return false;
  PictureReader reader;
  if (!OpenPictureReader(source, name, reader, info, refusal) ||
      !CheckPictureFits(info, name, tile_size, offset, refusal)) {
    return false;
  }
  const size_t width = static_cast<size_t>(info.PictureWidth);
  const size_t rows = static_cast<size_t>(tile_size);
  const int32_t bands = info.PictureHeight / tile_size;
  size_t position = static_cast<size_t>(offset);
  for (int32_t b = 0; b < bands; ++b) {
    if (!ReadPictureRows(reader, band, rows, refusal)) return false;
    position = EncodeTileRow(band, width, tile_size, position, roms);
  }
  offset = static_cast<int32_t>(position);
  return true;
}

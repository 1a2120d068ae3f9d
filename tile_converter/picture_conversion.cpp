#include "tile_converter/picture_conversion.h"

#include <cstring>

#include "board/tile_codes.h"
#include "common/console.h"
#include "picture/picture_reader.h"

namespace {

// The tile size, then the halves that go with it.
bool CheckOptions(int32_t tile_size, bool both_halves, std::string& refusal) {
  if (!IsSupportedTileSize(tile_size)) {
    refusal = FormatText("TileSize must be 8, 16 or 32, not %d.\n", tile_size);
    return false;
  }
  if (!both_halves || tile_size == 8) return true;
  refusal = FormatText("--both-halves is for 8 x 8 tiles, not for TileSize %d.\n", tile_size);
  return false;
}

bool OpenPictureFile(const char* infile, ByteSource& source, std::string& refusal) {
  if (OpenFileSource(infile, source) == OpenResult::kOpened) return true;
  refusal = FormatText("Unable to open %s: %s.\n", infile, std::strerror(source.error));
  return false;
}

// From the header alone, before any pixel is decoded.
bool CheckPictureFits(const PictureInfo& info, const char* name, int32_t tile_size, int32_t offset,
                      std::string& refusal) {
  if (info.width % tile_size != 0 || info.height % tile_size != 0) {
    refusal = FormatText("Picture must be a multiple of %d.\n", tile_size);
    return false;
  }
  // Width and height are below 2^31, so the tile count times the stride
  // fits easily in 64 bits.
  const int64_t tiles = static_cast<int64_t>(info.width / tile_size) * (info.height / tile_size);
  return CheckTilesFit(name, offset, tiles, TileStride(tile_size), false, refusal);
}

// What encoding a band needs besides its pixels.
struct BandEncoding {
  size_t width;
  int32_t tile_size;
  bool both_halves;
  RomImageSet* roms;
};

// One band's tiles from position on; returns the position after them. Both
// halves: the Rom1 and Rom3 bytes just written are the Rom2 and Rom4 bytes
// too, which puts each 8 x 8 tile into the left half of its rows as well.
size_t EncodeBand(const BandEncoding& encoding, const uint8_t* pixels, size_t position) {
  size_t next = EncodeTileRow(pixels, encoding.width, encoding.tile_size, position, *encoding.roms);
  if (encoding.both_halves) {
    RomImageSet& roms = *encoding.roms;
    std::memcpy(roms.rom[kRom2] + position, roms.rom[kRom1] + position, next - position);
    std::memcpy(roms.rom[kRom4] + position, roms.rom[kRom3] + position, next - position);
  }
  return next;
}

// Every band through one buffer, decoded and encoded in turn: the band is
// still in the processor's cache when it is encoded. (Encoding on a second
// thread, one batch of bands behind the decoding, was measured on the
// development machine: at best 0.3 ms faster on a 2048 x 2048 picture, and
// slower, up to several milliseconds, whenever the machine was busy; the
// bands crossing between processors cost about what encoding them does.)
bool ConvertBands(PictureReader& reader, uint8_t* band, size_t rows, int32_t bands, const BandEncoding& encoding,
                  size_t& position, std::string& refusal) {
  for (int32_t b = 0; b < bands; ++b) {
    if (!ReadPictureRows(reader, band, rows, refusal)) return false;
    position = EncodeBand(encoding, band, position);
  }
  return true;
}

}  // namespace

bool ConvertPicture(const char* infile, int32_t tile_size, int32_t& offset, RomImageSet& roms,
                    PictureInfo& info, std::string& refusal, bool both_halves) {
  ByteSource source;
  return CheckOptions(tile_size, both_halves, refusal) && OpenPictureFile(infile, source, refusal) &&
         ConvertPictureFrom(source, infile, tile_size, offset, roms, info, refusal, both_halves);
}

bool StartTileConversionOfFile(const char* infile, ByteSource& source, int32_t tile_size, int32_t offset,
                               bool both_halves, TileConversion& conversion, std::string& refusal) {
  return CheckOptions(tile_size, both_halves, refusal) && OpenPictureFile(infile, source, refusal) &&
         StartTileConversion(source, infile, tile_size, offset, both_halves, conversion, refusal);
}

bool ConvertPictureFrom(ByteSource& source, const char* name, int32_t tile_size, int32_t& offset,
                        RomImageSet& roms, PictureInfo& info, std::string& refusal, bool both_halves) {
  TileConversion conversion;
  if (!StartTileConversion(source, name, tile_size, offset, both_halves, conversion, refusal) ||
      !FinishTileConversion(conversion, roms, refusal)) {
    return false;
  }
  info = conversion.info;
  offset = conversion.next_offset;
  return true;
}

bool StartTileConversion(ByteSource& source, const char* name, int32_t tile_size, int32_t offset, bool both_halves,
                         TileConversion& conversion, std::string& refusal) {
  if (!CheckOptions(tile_size, both_halves, refusal)) return false;
  if (!OpenPictureReader(source, name, conversion.reader, conversion.info, refusal) ||
      !CheckPictureFits(conversion.info, name, tile_size, offset, refusal)) {
    return false;
  }
  const PictureInfo& info = conversion.info;
  const int64_t tiles = static_cast<int64_t>(info.width / tile_size) * (info.height / tile_size);
  conversion.tile_size = tile_size;
  conversion.offset = offset;
  conversion.next_offset = static_cast<int32_t>(OffsetAfter(offset, tiles, TileStride(tile_size)));
  conversion.both_halves = both_halves;
  // The band fits in an image (the tiles were checked to), so at most
  // kMaxBandBytes.
  conversion.band = MakePagesBlock(static_cast<size_t>(info.width) * static_cast<size_t>(tile_size) + kDecodeSlack);
  if (conversion.band == nullptr) {
    refusal = FormatText("Unable to convert %s: out of memory.\n", name);
    return false;
  }
  return true;
}

RomImageChange TilesChange(const TileConversion& conversion) {
  RomImageChange change;
  change.begin = static_cast<size_t>(conversion.offset);
  change.end = static_cast<size_t>(conversion.next_offset);
  const bool left_halves = conversion.tile_size != 8 || conversion.both_halves;
  change.written[0] = change.written[2] = true;
  change.written[1] = change.written[3] = left_halves;
  return change;
}

bool FinishTileConversion(TileConversion& conversion, RomImageSet& roms, std::string& refusal) {
  const int32_t tile_size = conversion.tile_size;
  const BandEncoding encoding = {static_cast<size_t>(conversion.info.width), tile_size, conversion.both_halves,
                                 &roms};
  size_t position = static_cast<size_t>(conversion.offset);
  return ConvertBands(conversion.reader, conversion.band.get(), static_cast<size_t>(tile_size),
                      conversion.info.height / tile_size, encoding, position, refusal);
}

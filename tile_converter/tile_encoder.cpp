#include "tile_encoder.h"

#include <bit>
#include <cstring>

#include "console.h"

static_assert(std::endian::native == std::endian::little,
              "pixel groups are loaded as little-endian words");

namespace {

enum RomIndex { kRom1 = 0, kRom2 = 1, kRom3 = 2, kRom4 = 3 };

uint64_t LoadGroup(const uint8_t* pixels) {
  uint64_t group;
  std::memcpy(&group, pixels, sizeof group);
  return group;
}

// Plane p of eight pixels, the leftmost pixel (lowest byte) in bit 7: the
// multiply gathers bit 8i of the masked word into bit 63 - i, without carries.
uint8_t PlaneByte(uint64_t group, unsigned plane) {
  uint64_t bits = (group >> plane) & 0x0101010101010101ULL;
  return static_cast<uint8_t>((bits * 0x8040201008040201ULL) >> 56);
}

// Planes 0 and 1 (or 2 and 3) of a group as the two bytes of a row slot half,
// the lower plane at the lower byte.
void StorePlanePair(uint8_t* destination, uint64_t group, unsigned first_plane) {
  destination[0] = PlaneByte(group, first_plane);
  destination[1] = PlaneByte(group, first_plane + 1);
}

// Even pixel groups go to Rom2 and Rom4, odd ones to Rom1 and Rom3; groups 2
// and 3 fill the second half of a 32 x 32 tile's 4-byte row slot.
void StoreGroup(RomImageSet& roms, size_t position, uint64_t group, bool odd_group) {
  uint8_t* low_planes = roms.Rom[odd_group ? kRom1 : kRom2] + position;
  uint8_t* high_planes = roms.Rom[odd_group ? kRom3 : kRom4] + position;
  StorePlanePair(low_planes, group, 0);
  StorePlanePair(high_planes, group, 2);
}

// Walks the picture row by row: pixel row r of tile row ty feeds row slot r of
// every tile in that tile row, each a tile stride further on.
template <int32_t kTileSize>
void EncodeTilesOfSize(const Picture& picture, size_t offset, RomImageSet& roms) {
  constexpr size_t kRowSlot = kTileSize == 32 ? 4 : 2;
  constexpr size_t kStride = kTileSize * kRowSlot;
  const size_t width = static_cast<size_t>(picture.PictureWidth);
  const size_t tiles_across = width / kTileSize;
  const size_t tiles_down = static_cast<size_t>(picture.PictureHeight) / kTileSize;
  for (size_t ty = 0; ty < tiles_down; ++ty) {
    for (size_t r = 0; r < kTileSize; ++r) {
      const uint8_t* row = picture.PixelBuffer + (ty * kTileSize + r) * width;
      size_t position = offset + ty * tiles_across * kStride + r * kRowSlot;
      for (size_t tx = 0; tx < tiles_across; ++tx, row += kTileSize, position += kStride) {
        if constexpr (kTileSize == 8) {
          // 8 x 8 tiles take the odd-group half of a row slot.
          StoreGroup(roms, position, LoadGroup(row), true);
        } else {
          StoreGroup(roms, position, LoadGroup(row), false);
          StoreGroup(roms, position, LoadGroup(row + 8), true);
          if constexpr (kTileSize == 32) {
            StoreGroup(roms, position + 2, LoadGroup(row + 16), false);
            StoreGroup(roms, position + 2, LoadGroup(row + 24), true);
          }
        }
      }
    }
  }
}

}  // namespace

bool IsSupportedTileSize(int32_t tile_size) {
  return tile_size == 8 || tile_size == 16 || tile_size == 32;
}

int32_t TileStride(int32_t tile_size) {
  return tile_size == 32 ? 128 : tile_size * 2;
}

int32_t EncodeTiles(const Picture& picture, int32_t tile_size, int32_t offset, RomImageSet& roms) {
  const size_t start = static_cast<size_t>(offset);
  switch (tile_size) {
    case 8:
      EncodeTilesOfSize<8>(picture, start, roms);
      break;
    case 16:
      EncodeTilesOfSize<16>(picture, start, roms);
      break;
    case 32:
      EncodeTilesOfSize<32>(picture, start, roms);
      break;
  }
  int64_t tiles = static_cast<int64_t>(picture.PictureWidth / tile_size) *
                  (picture.PictureHeight / tile_size);
  return static_cast<int32_t>(offset + tiles * TileStride(tile_size));
}

namespace {

bool CheckTileSize(int32_t tile_size, std::string& refusal) {
  if (IsSupportedTileSize(tile_size)) return true;
  refusal = FormatText("TileSize must be 8, 16 or 32, not %d.\n", tile_size);
  return false;
}

// The checks on a decoded picture, then the encoding.
bool FitAndEncode(const Picture& picture, const char* infile, int32_t tile_size, int32_t& offset,
                  RomImageSet& roms, std::string& refusal) {
  if (picture.PictureWidth % tile_size != 0 || picture.PictureHeight % tile_size != 0) {
    refusal = FormatText("Picture must be a multiple of %d.\n", tile_size);
    return false;
  }
  // Width and height are at most 65536, so the product of the tile counts
  // and the stride fits easily in 64 bits.
  int64_t tiles = static_cast<int64_t>(picture.PictureWidth / tile_size) *
                  (picture.PictureHeight / tile_size);
  int64_t next_offset = offset + tiles * TileStride(tile_size);
  if (offset < 0 || next_offset > static_cast<int64_t>(kRomImageSize)) {
    refusal = FormatText(
        "The tiles of %s, from Offset %d to Next Offset %lld, do not fit in the 524288-byte ROM "
        "images.\n",
        infile, offset, static_cast<long long>(next_offset));
    return false;
  }
  offset = EncodeTiles(picture, tile_size, offset, roms);
  return true;
}

}  // namespace

bool ConvertPicture(const char* infile, int32_t tile_size, int32_t& offset, Picture& picture,
                    RomImageSet& roms, std::string& refusal) {
  return CheckTileSize(tile_size, refusal) && ReadPcxPicture(infile, picture, refusal) &&
         FitAndEncode(picture, infile, tile_size, offset, roms, refusal);
}

bool ConvertPictureFrom(ByteSource& source, const char* infile, int32_t tile_size, int32_t& offset,
                        Picture& picture, RomImageSet& roms, std::string& refusal) {
  return CheckTileSize(tile_size, refusal) && DecodePcxPicture(source, infile, picture, refusal) &&
         FitAndEncode(picture, infile, tile_size, offset, roms, refusal);
}

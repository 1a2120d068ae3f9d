/*
 * Decides whether tiles and codes lie inside the ROM images and words the refusals for when they
 * don't. A check that passes returns true and leaves refusal as it was; one that fails puts a
 * whole line in refusal and returns false, so printing it is left to the caller.
 */
#include "board/tile_codes.h"

#include "common/console.h"

void PrintNextOffset(int32_t next_offset, const char* end) { PrintMessage("Next Offset = %d%s", next_offset, end); }

bool CheckCodeOffset(int32_t offset, int32_t stride, const char* unit, std::string& refusal) {
  // The very end, 524288, passes although no tile fits there: room for the tiles is a separate
  // question, which CheckTilesFit answers.
  if (offset < 0 || offset > static_cast<int32_t>(kRomImageSize)) {
    refusal = FormatText("Offset must be from 0 to %zu, not %d.\n", kRomImageSize, offset);
    return false;
  }
  if (offset % stride != 0) {
    refusal = FormatText("Offset %d is not a multiple of %d, the bytes %s takes in each image.\n", offset, stride,
                         unit);
    return false;
  }
  return true;
}

bool CheckTilesFit(const char* name, int32_t offset, int64_t tiles, int32_t stride, bool or_more,
                   std::string& refusal) {
  const int64_t next_offset = OffsetAfter(offset, tiles, stride);
  // A negative offset needs its own test, as its Next Offset can look right: one 32-byte tile from
  // -32 on gives 0.
  if (offset >= 0 && next_offset <= static_cast<int64_t>(kRomImageSize)) return true;
  refusal = TilesDoNotFitRefusal(name, offset, next_offset, or_more);
  return false;
}

std::string TilesDoNotFitRefusal(const char* name, int32_t offset, int64_t next_offset, bool or_more) {
  return FormatText("The tiles of %s, from Offset %d to Next Offset %lld%s, do not fit in the %zu-byte ROM images.\n",
                    name, offset, static_cast<long long>(next_offset), or_more ? " or more" : "", kRomImageSize);
}

bool CheckSheetInImages(int32_t offset, int32_t count, int32_t stride, std::string& refusal) {
  const int64_t end = OffsetAfter(offset, count, stride);
  // end is one past the last byte, so 2 tiles of 16 bytes from 524256 on end at 524288 and pass.
  if (end <= static_cast<int64_t>(kRomImageSize)) return true;
  refusal = FormatText("The %d tiles from Offset %d end at byte %lld, past the end of the %zu-byte ROM images.\n", count,
                       offset, static_cast<long long>(end), kRomImageSize);
  return false;
}

std::string SpriteCodesRunOutRefusal(const char* name, int32_t offset) {
  return FormatText("The blocks of %s, from Offset %d, do not fit in the %zu-byte ROM images (codes to %d).\n", name,
                    offset, kRomImageSize, kSpriteCodes - 1);
}

bool CheckEntryCodes(uint32_t entry, size_t frame, const char* frames_name, uint32_t last, std::string& refusal) {
  // last is a code, not a count: 16383 passes, 16384 is refused.
  if (last < static_cast<uint32_t>(kSpriteCodes)) return true;
  refusal = FormatText("Entry %u of frame %zu in %s shows codes up to %u, past the %d the images hold.\n", entry, frame,
                       frames_name, last, kSpriteCodes);
  return false;
}

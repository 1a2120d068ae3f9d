/*
 * Weighs an interlaced PNG's pixel count against the caller's limit, leaving refusal untouched
 * unless the picture is turned down.
 */
#include "picture/interlaced_limit.h"

#include "common/console.h"

bool CheckInterlacedPixels(const PictureReader& reader, const PictureInfo& info, const char* program,
                           const char* name, uint64_t most, std::string& refusal) {
  if (reader.format != PictureFormat::kPng || !reader.png.interlaced) return true;
  // Widened before multiplying: 65536 x 65536 gives 4294967296, too big for 32 bits. A count equal
  // to most still passes.
  const uint64_t pixels = static_cast<uint64_t>(info.width) * static_cast<uint64_t>(info.height);
  if (pixels <= most) return true;
  refusal = FormatText(
      "%s is an interlaced PNG of %llu pixels; %s decodes interlaced pictures of up to %llu whole, so "
      "save it without interlacing.\n",
      name, static_cast<unsigned long long>(pixels), program, static_cast<unsigned long long>(most));
  return false;
}

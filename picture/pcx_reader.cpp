#include "picture/pcx_reader.h"

#include <array>
#include <bit>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "common/console.h"
#include "common/cpu_features.h"

static_assert(std::endian::native == std::endian::little,
              "pixel groups are assembled as little-endian words");

namespace {

constexpr size_t kHeaderSize = 128;
constexpr size_t kPaletteSize = 768;

// The eight pixels of a plane byte, leftmost pixel (bit 7) in the lowest byte
// of the word, each pixel 0 or 1.
constexpr std::array<uint64_t, 256> MakePlaneExpansion() {
  std::array<uint64_t, 256> table{};
  for (unsigned value = 0; value < 256; ++value) {
    uint64_t pixels = 0;
    for (unsigned pixel = 0; pixel < 8; ++pixel) {
      if (value & (0x80u >> pixel)) pixels |= uint64_t{1} << (8 * pixel);
    }
    table[value] = pixels;
  }
  return table;
}
constexpr std::array<uint64_t, 256> kPlaneExpansion = MakePlaneExpansion();

// The two pixels of a packed byte, the high nibble (left pixel) first in memory.
constexpr std::array<uint16_t, 256> MakeNibblePairs() {
  std::array<uint16_t, 256> table{};
  for (unsigned value = 0; value < 256; ++value) {
    table[value] = static_cast<uint16_t>((value >> 4) | (value & 0x0Fu) << 8);
  }
  return table;
}
constexpr std::array<uint16_t, 256> kNibblePairs = MakeNibblePairs();

unsigned ReadLittle16(const uint8_t* bytes) {
  return static_cast<unsigned>(bytes[0]) | static_cast<unsigned>(bytes[1]) << 8;
}

constexpr size_t kRunSlack = kDecodeSlack;

#if defined(__x86_64__)
// 64 bytes of run-length data at a time: a mask of the bytes of 0xC0 and up
// tells every marker of the window at once. Where a window holds no real run
// (only literals, and markers of count 1 or 0: a single pixel of 0xC0 or
// more, as every PCX writer stores one, or nothing) its pixels are its bytes
// less the markers (and less the values of count-0 markers), packed eight
// input bytes at a time with one shuffle each; otherwise its items are
// decoded one by one from the mask. Near the end of the line the plain
// decoder below takes over from the same item.

// For each set of kept bytes of eight, the shuffle that packs them to the front.
struct PackShuffles {
  alignas(16) uint8_t control[256][16];
};
constexpr PackShuffles MakePackShuffles() {
  PackShuffles table{};
  for (unsigned keep = 0; keep < 256; ++keep) {
    unsigned n = 0;
    for (unsigned i = 0; i < 8; ++i) {
      if (keep & (1u << i)) table.control[keep][n++] = static_cast<uint8_t>(i);
    }
    for (; n < 16; ++n) table.control[keep][n] = 0x80;  // zero
  }
  return table;
}
constexpr PackShuffles kPackShuffles = MakePackShuffles();

// Of the 64 bytes: bit i set where byte i is 0xC0 or more (high), is 0xC1
// (count one) and is 0xC0 (count zero).
struct WindowMasks {
  uint64_t high, count_one, count_zero;
};
__attribute__((target("ssse3,popcnt,bmi"))) inline WindowMasks MaskWindow(const uint8_t* bytes) {
  const __m128i c0 = _mm_set1_epi8(static_cast<char>(0xC0));
  const __m128i c1 = _mm_set1_epi8(static_cast<char>(0xC1));
  WindowMasks masks = {0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
    auto lane = [](__m128i equal) { return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(equal))); };
    masks.high |= lane(_mm_cmpeq_epi8(_mm_and_si128(chunk, c0), c0)) << (16 * i);
    masks.count_one |= lane(_mm_cmpeq_epi8(chunk, c1)) << (16 * i);
    masks.count_zero |= lane(_mm_cmpeq_epi8(chunk, c0)) << (16 * i);
  }
  return masks;
}

// Stores count copies of value at out with fixed 16-byte stores; what passes
// the run's end is rewritten later or falls into the slack.
__attribute__((target("ssse3,popcnt,bmi"))) inline void StoreRun(uint8_t* out, uint8_t value, size_t count) {
  const __m128i splat = _mm_set1_epi8(static_cast<char>(value));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), splat);
  if (count > 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), splat);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), splat);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48), splat);
  }
}

// Packs the kept bytes of eight input bytes to out; returns how many.
__attribute__((target("ssse3,popcnt,bmi"))) inline size_t PackGroup(const uint8_t* in, unsigned keep, uint8_t* out) {
  __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in));
  __m128i control = _mm_load_si128(reinterpret_cast<const __m128i*>(kPackShuffles.control[keep]));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(bytes, control));
  return static_cast<size_t>(std::popcount(keep));
}

// Decodes whole windows while their pixels fit before out_end; moves next
// and out past what it decoded, always to the start of an item. Needs 65
// bytes at hand from next, and may store up to 64 bytes past out_end.
__attribute__((target("ssse3,popcnt,bmi"))) void DecodeWindows(const uint8_t*& next_item, const uint8_t* end,
                                                                 uint8_t*& next_pixel, uint8_t* out_end) {
  // Locals, not the references: stores of pixels could alias them.
  const uint8_t* next = next_item;
  uint8_t* out = next_pixel;
  while (end - next >= 65 && out_end - out >= 64) {
    const WindowMasks masks = MaskWindow(next);
    const uint64_t high = masks.high;
    // Runs of bytes of 0xC0 and up alternate marker, value, marker...: the
    // markers are those at an even distance from the start of their run.
    const uint64_t starts = high & ~(high << 1);
    constexpr uint64_t kEven = 0x5555555555555555ULL;
    const uint64_t runs_from_even = high & ~(high + (starts & kEven));
    const uint64_t markers = (runs_from_even & kEven) | (high & ~runs_from_even & ~kEven);
    // Every value byte is kept once, except those of count-0 markers; a run
    // of count 2 or more adds its other copies right after its value.
    const uint64_t keep = ~markers & ~((markers & masks.count_zero) << 1);
    const uint64_t long_runs = markers & ~(masks.count_one | masks.count_zero) & ~(1ULL << 63);
    const bool last_is_marker = markers >> 63;
    size_t pixels = static_cast<size_t>(std::popcount(keep));
    for (uint64_t m = long_runs; m; m &= m - 1) pixels += (next[std::countr_zero(m)] & 0x3Fu) - 1;
    if (last_is_marker) pixels += next[63] & 0x3Fu;
    if (pixels > static_cast<size_t>(out_end - out)) break;
    if (long_runs == 0) {
      // Each group's place comes from the counts of kept bytes before it,
      // all at once (byte g of the product is the sum of counts 0 to g), so
      // the eight stores don't wait on one another.
      uint64_t counts = keep - ((keep >> 1) & 0x5555555555555555ULL);
      counts = (counts & 0x3333333333333333ULL) + ((counts >> 2) & 0x3333333333333333ULL);
      counts = (counts + (counts >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
      const uint64_t before = (counts * 0x0101010101010101ULL) << 8;
      for (unsigned g = 0; g < 8; ++g) {
        PackGroup(next + 8 * g, static_cast<unsigned>(keep >> (8 * g)) & 0xFFu, out + ((before >> (8 * g)) & 0xFFu));
      }
      out += static_cast<size_t>(std::popcount(keep));
    } else {
      uint64_t run_values = long_runs << 1;
      for (unsigned g = 0; g < 8; ++g) {
      unsigned group_keep = static_cast<unsigned>(keep >> (8 * g)) & 0xFFu;
      unsigned group_runs = static_cast<unsigned>(run_values >> (8 * g)) & 0xFFu;
      while (group_runs) {
        // The bytes up to the run's value, then the run's other copies.
        const unsigned q = static_cast<unsigned>(std::countr_zero(group_runs));
        const unsigned head = group_keep & ((2u << q) - 1);
        out += PackGroup(next + 8 * g, head, out);
        const size_t at = 8 * g + q;
        const size_t more = (next[at - 1] & 0x3Fu) - 1;
        StoreRun(out, next[at], more);
        out += more;
        group_keep &= ~((2u << q) - 1);
        group_runs &= group_runs - 1;
      }
      out += PackGroup(next + 8 * g, group_keep, out);
      }
    }
    // A marker in the last byte has its value in the next window's first.
    if (last_is_marker) {
      const size_t count = next[63] & 0x3Fu;
      StoreRun(out, next[64], count);
      out += count;
    }
    next += last_is_marker ? 65 : 64;
  }
  next_item = next;
  next_pixel = out;
}

// The window decoder needs SSSE3, POPCNT and BMI.
bool CanDecodeWindows() { return HasSsse3PopcntBmi(); }
#endif

// Fills one scan line of run-length-encoded data. A run may go on from one
// plane line into the next; whatever of a run would pass the end of the
// scan line is dropped. False when the data end first.
bool DecodeRunLengthScanLine(ByteSource& source, uint8_t* line, size_t length) {
  uint8_t* out = line;
  uint8_t* const out_end = line + length;
  while (out < out_end) {
    // The fast loop works on the bytes at hand while a whole item (a
    // literal, or a marker and its value) is sure to be among them.
    const uint8_t* next = source.next;
    const uint8_t* const end = source.end;
#if defined(__x86_64__)
    if (CanDecodeWindows()) DecodeWindows(next, end, out, out_end);
#endif
    // Eight bytes at a time: the literals before the first marker among them
    // are stored with one 8-byte store (what lies beyond them is rewritten
    // later or falls into the slack), then the marker's run, if any.
    while (out < out_end && end - next >= 9) {
      uint64_t word;
      std::memcpy(&word, next, 8);
      const uint64_t markers = word & (word << 1) & 0x8080808080808080ULL;  // bytes 0xC0 and up
      size_t literals = markers ? static_cast<size_t>(std::countr_zero(markers)) / 8 : 8;
      std::memcpy(out, &word, 8);
      size_t room = static_cast<size_t>(out_end - out);
      if (literals >= room) {
        out = out_end;
        next += room;
        break;
      }
      out += literals;
      next += literals;
      if (literals == 8) continue;
      const uint8_t value = next[1];
      size_t count = next[0] & 0x3Fu;
      next += 2;
      room -= literals;
      count = count < room ? count : room;
      const uint64_t splat = value * 0x0101010101010101ULL;
      std::memcpy(out, &splat, 8);
      std::memcpy(out + 8, &splat, 8);
      if (count > 16) std::memset(out + 16, value, kRunSlack - 16);
      out += count;
    }
    source.next = next;
    if (out == out_end) break;
    // An item split across two reads, or the end of the data.
    int byte = NextSourceByte(source);
    if (byte < 0) return false;
    if (byte < 0xC0) {
      *out++ = static_cast<uint8_t>(byte);
      continue;
    }
    int value = NextSourceByte(source);
    if (value < 0) return false;
    size_t count = static_cast<size_t>(byte) & 0x3Fu;
    size_t room = static_cast<size_t>(out_end - out);
    if (count > room) count = room;
    std::memset(out, value, count);
    out += count;
  }
  return true;
}

bool CopyStoredScanLine(ByteSource& source, uint8_t* line, size_t length) {
  return ReadSourceStream(source, line, length) == length;
}

// Turns one scan line into one row of colour indices.
void StoreRow(PcxColourFormat format, const uint8_t* line, size_t plane_line_bytes, int32_t width,
              uint8_t* row) {
  size_t pixels = static_cast<size_t>(width);
  switch (format) {
    case PcxColourFormat::kIndexed256:
      std::memcpy(row, line, pixels);
      break;
    case PcxColourFormat::kPlanar16: {
      const uint8_t* plane0 = line;
      const uint8_t* plane1 = line + plane_line_bytes;
      const uint8_t* plane2 = line + 2 * plane_line_bytes;
      const uint8_t* plane3 = line + 3 * plane_line_bytes;
      size_t x = 0;
      for (size_t i = 0; x < pixels; ++i, x += 8) {
        uint64_t group = kPlaneExpansion[plane0[i]] | kPlaneExpansion[plane1[i]] << 1 |
                         kPlaneExpansion[plane2[i]] << 2 | kPlaneExpansion[plane3[i]] << 3;
        size_t take = pixels - x < 8 ? pixels - x : 8;
        std::memcpy(row + x, &group, take);
      }
      break;
    }
    case PcxColourFormat::kPacked16: {
      size_t x = 0;
      for (size_t i = 0; x + 1 < pixels; ++i, x += 2) std::memcpy(row + x, &kNibblePairs[line[i]], 2);
      if (x < pixels) row[x] = line[x / 2] >> 4;
      break;
    }
  }
}

}  // namespace

bool ReadPcxHeader(ByteSource& source, const char* name, PcxReader& reader, PictureInfo& info,
                   std::string& refusal) {
  uint8_t header[kHeaderSize];
  size_t got = ReadSourceAt(source, 0, header, kHeaderSize);
  if (source.error != 0) {
    refusal = FormatText("Unable to read %s: %s.\n", name, std::strerror(source.error));
    return false;
  }
  if (got < kHeaderSize) {
    refusal = FormatText("%s is not a PCX picture: it is shorter than the 128-byte header.\n", name);
    return false;
  }
  if (header[0] != 0x0A) {
    refusal = FormatText("%s is not a PCX picture.\n", name);
    return false;
  }
  if (header[1] != 5) {
    refusal = FormatText("%s is a version %d PCX picture; only version 5 is read.\n", name, header[1]);
    return false;
  }
  const unsigned encoding = header[2];
  if (encoding > 1) {
    refusal = FormatText("%s uses PCX encoding %u; only 1 (run-length) and 0 (stored) are read.\n",
                         name, encoding);
    return false;
  }
  const unsigned bits_per_pixel = header[3];
  const unsigned planes = header[65];
  PcxColourFormat format;
  size_t width_bytes_per_plane;
  int32_t width = static_cast<int32_t>(ReadLittle16(header + 8)) -
                  static_cast<int32_t>(ReadLittle16(header + 4)) + 1;
  int32_t height = static_cast<int32_t>(ReadLittle16(header + 10)) -
                   static_cast<int32_t>(ReadLittle16(header + 6)) + 1;
  if (width < 0 || height < 0) {
    refusal = FormatText("%s has a negative size (%d x %d pixels).\n", name, width, height);
    return false;
  }
  const size_t pixels_per_row = static_cast<size_t>(width);
  if (bits_per_pixel == 8 && planes == 1) {
    format = PcxColourFormat::kIndexed256;
    width_bytes_per_plane = pixels_per_row;
  } else if (bits_per_pixel == 1 && planes == 4) {
    format = PcxColourFormat::kPlanar16;
    width_bytes_per_plane = (pixels_per_row + 7) / 8;
  } else if (bits_per_pixel == 4 && planes == 1) {
    format = PcxColourFormat::kPacked16;
    width_bytes_per_plane = (pixels_per_row + 1) / 2;
  } else {
    refusal = FormatText(
        "%s stores %u-bit pixels in %u plane(s); only 16-colour (1 bit in 4 planes or 4 bits in "
        "1 plane) and 256-colour (8 bits in 1 plane) pictures are read.\n",
        name, bits_per_pixel, planes);
    return false;
  }

  uint64_t data_end = source.size;
  std::memset(info.source_palette, 0, sizeof info.source_palette);
  std::memset(info.source_colours, 0, sizeof info.source_colours);
  if (format == PcxColourFormat::kIndexed256) {
    if (source.size < kHeaderSize + kPaletteSize) {
      refusal = FormatText("%s is too short to hold its 768-byte palette after the header.\n", name);
      return false;
    }
    data_end = source.size - kPaletteSize;
    uint8_t palette[kPaletteSize];
    if (ReadSourceAt(source, data_end, palette, kPaletteSize) != kPaletteSize) {
      refusal = FormatText("Unable to read %s: %s.\n", name,
                           std::strerror(source.error != 0 ? source.error : EIO));
      return false;
    }
    std::memcpy(info.source_colours, palette, kPaletteSize);
  } else {
    std::memcpy(info.source_colours, header + 16, 48);
  }
  for (size_t i = 0; i < kPaletteSize; ++i) info.source_palette[i] = info.source_colours[i] >> 2;

  // Plane lines are as long as the header says, or as the width needs if the
  // header says less; the bytes past the width are padding.
  size_t plane_line_bytes = ReadLittle16(header + 66);
  if (plane_line_bytes < width_bytes_per_plane) plane_line_bytes = width_bytes_per_plane;

  info.width = width;
  info.height = height;
  reader.format = format;
  reader.encoding = encoding;
  reader.plane_line_bytes = plane_line_bytes;
  reader.scan_line_bytes = planes * plane_line_bytes;
  reader.width = width;
  reader.height = height;
  reader.rows_read = 0;
  // A scan line that isn't a row of pixels as it stands is decoded here first.
  const bool in_place = format == PcxColourFormat::kIndexed256 && reader.scan_line_bytes == static_cast<size_t>(width);
  reader.scan_line.assign(in_place ? 0 : reader.scan_line_bytes + kRunSlack, 0);
  StartSourceStream(source, kHeaderSize, data_end);
  return true;
}

bool ReadPcxRows(ByteSource& source, const char* name, PcxReader& reader, uint8_t* rows, size_t count,
                 std::string& refusal) {
  const size_t pixels_per_row = static_cast<size_t>(reader.width);
  // A 256-colour scan line without padding is a row of pixels: it is decoded
  // straight into place, the next row overwriting what spills past it.
  const bool decode_in_place =
      reader.format == PcxColourFormat::kIndexed256 && reader.scan_line_bytes == pixels_per_row;
  for (size_t r = 0; r < count; ++r) {
    uint8_t* row = rows + r * pixels_per_row;
    uint8_t* line = decode_in_place ? row : reader.scan_line.data();
    bool complete = reader.encoding == 1 ? DecodeRunLengthScanLine(source, line, reader.scan_line_bytes)
                                         : CopyStoredScanLine(source, line, reader.scan_line_bytes);
    if (!complete) {
      if (source.error != 0) {
        refusal = FormatText("Unable to read %s: %s.\n", name, std::strerror(source.error));
      } else {
        refusal = FormatText("%s ends before its last row of pixels (row %d of %d).\n", name,
                             reader.rows_read + 1, reader.height);
      }
      return false;
    }
    if (!decode_in_place) StoreRow(reader.format, line, reader.plane_line_bytes, reader.width, row);
    ++reader.rows_read;
  }
  return true;
}

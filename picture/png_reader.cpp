#include "picture/png_reader.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

#include "common/console.h"

namespace {

// Each Guarded function is the only place its calls into libpng can return
// from by longjmp; they hold nothing that needs destroying.

bool ReadInfoGuarded(PngReader& reader) {
  if (setjmp(png_jmpbuf(reader.png))) return false;
  png_read_info(reader.png, reader.info);
  return true;
}

bool StartRowsGuarded(PngReader& reader) {
  if (setjmp(png_jmpbuf(reader.png))) return false;
  // One byte a pixel whatever the bit depth: the indices, not colours.
  if (png_get_bit_depth(reader.png, reader.info) < 8) png_set_packing(reader.png);
  if (reader.interlaced) png_set_interlace_handling(reader.png);
  png_read_update_info(reader.png, reader.info);
  return true;
}

// Every colour type and bit depth to 8-bit red, green, blue, alpha: palettes
// and tRNS expanded, grey copied to all three, 16-bit samples scaled (not cut)
// to 8, and opaque alpha added where the file has none.
bool StartRgbaRowsGuarded(PngReader& reader) {
  if (setjmp(png_jmpbuf(reader.png))) return false;
  // Only the transforms the file needs: an 8-bit RGBA file takes none.
  const int colour_type = png_get_color_type(reader.png, reader.info);
  const bool has_trns = png_get_valid(reader.png, reader.info, PNG_INFO_tRNS) != 0;
  if (colour_type == PNG_COLOR_TYPE_PALETTE || has_trns || png_get_bit_depth(reader.png, reader.info) < 8) {
    png_set_expand(reader.png);
  }
  if (png_get_bit_depth(reader.png, reader.info) == 16) png_set_scale_16(reader.png);
  if ((colour_type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(reader.png);
  if ((colour_type & PNG_COLOR_MASK_ALPHA) == 0 && !has_trns) png_set_add_alpha(reader.png, 0xFF, PNG_FILLER_AFTER);
  if (reader.interlaced) png_set_interlace_handling(reader.png);
  png_read_update_info(reader.png, reader.info);
  if (png_get_rowbytes(reader.png, reader.info) == reader.row_bytes) return true;
  std::snprintf(reader.glue.reason, sizeof reader.glue.reason, "rows of %zu bytes, not RGBA",
                static_cast<size_t>(png_get_rowbytes(reader.png, reader.info)));
  return false;
}

bool ReadRowsGuarded(PngReader& reader, uint8_t* rows, size_t count) {
  if (setjmp(png_jmpbuf(reader.png))) return false;
  for (size_t r = 0; r < count; ++r) png_read_row(reader.png, rows + r * reader.row_bytes, nullptr);
  return true;
}

bool ReadWholeGuarded(PngReader& reader, png_bytep* row_pointers) {
  if (setjmp(png_jmpbuf(reader.png))) return false;
  png_read_image(reader.png, row_pointers);
  return true;
}

bool ReadEndGuarded(PngReader& reader) {
  if (setjmp(png_jmpbuf(reader.png))) return false;
  png_read_end(reader.png, nullptr);
  return true;
}

const char* ColourTypeName(int colour_type) {
  switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY:
      return "greyscale";
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return "greyscale-with-alpha";
    case PNG_COLOR_TYPE_RGB:
      return "RGB";
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return "RGBA";
    default:
      return "unknown colour type";
  }
}

std::string DescribeFailure(const char* name, const PngReader& reader) {
  if (reader.glue.read_error != 0) {
    return FormatText("Unable to read %s: %s.\n", name, std::strerror(reader.glue.read_error));
  }
  if (reader.glue.ended_early) return FormatText("%s is cut short: the PNG data end early.\n", name);
  // libpng says what is wrong with a header in a warning just before it stops.
  if (std::strcmp(reader.glue.reason, "Invalid IHDR data") == 0 && reader.glue.warning[0] != '\0') {
    return FormatText("Unable to decode %s: %s.\n", name, reader.glue.warning);
  }
  return FormatText("Unable to decode %s: %s.\n", name, reader.glue.reason);
}

bool DecodeWholeInterlaced(const char* name, PngReader& reader, std::string& refusal) {
  const size_t row_bytes = reader.row_bytes;
  const size_t height = static_cast<size_t>(reader.height);
  // Mapped rather than allocated, so that its pages can be given back one
  // by one once their rows are handed out.
  reader.whole_bytes = row_bytes * height;
  void* whole = mmap(nullptr, reader.whole_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  reader.whole_picture = whole == MAP_FAILED ? nullptr : static_cast<uint8_t*>(whole);
  png_bytep* row_pointers = new (std::nothrow) png_bytep[height];
  bool decoded = false;
  if (reader.whole_picture == nullptr || row_pointers == nullptr) {
    refusal = FormatText("Unable to decode %s: out of memory.\n", name);
  } else {
    for (size_t y = 0; y < height; ++y) row_pointers[y] = reader.whole_picture + y * row_bytes;
    decoded = ReadWholeGuarded(reader, row_pointers);
    if (!decoded) refusal = DescribeFailure(name, reader);
  }
  delete[] row_pointers;
  return decoded;
}

// The whole pages before byte `handed_out` of the decoded picture go back to
// the system: a scene's tiles grow as its picture is read, and the two
// together would otherwise hold far more than either.
void ReleaseRowsHandedOut(PngReader& reader, size_t handed_out) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t end = handed_out / page * page;
  if (end <= reader.whole_released) return;
  // Advice only: where it is refused the pages simply stay.
  madvise(reader.whole_picture + reader.whole_released, end - reader.whole_released, MADV_DONTNEED);
  reader.whole_released = end;
}

}  // namespace

PngReader::~PngReader() {
  if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  if (whole_picture != nullptr) munmap(whole_picture, whole_bytes);
}

namespace {

// The header and the palette, for either kind of rows.
bool ReadPngInfo(ByteSource& source, const char* name, PngReader& reader, PictureInfo& info, std::string& refusal) {
  reader.png = CreatePngReadStruct(reader.glue);
  if (reader.png != nullptr) reader.info = png_create_info_struct(reader.png);
  if (reader.png == nullptr || reader.info == nullptr) {
    refusal = FormatText("Unable to decode %s: out of memory.\n", name);
    return false;
  }
  ReadPngFromSource(reader.png, reader.glue, source);
  if (!ReadInfoGuarded(reader)) {
    refusal = DescribeFailure(name, reader);
    return false;
  }
  png_uint_32 width = png_get_image_width(reader.png, reader.info);
  png_uint_32 height = png_get_image_height(reader.png, reader.info);
  // libpng keeps both within 2^31 - 1.
  reader.width = static_cast<int32_t>(width);
  reader.height = static_cast<int32_t>(height);
  reader.interlaced = png_get_interlace_type(reader.png, reader.info) != PNG_INTERLACE_NONE;

  std::memset(info.source_palette, 0, sizeof info.source_palette);
  std::memset(info.source_colours, 0, sizeof info.source_colours);
  png_colorp palette = nullptr;
  int entries = 0;
  if (png_get_PLTE(reader.png, reader.info, &palette, &entries) != 0) {
    for (int k = 0; k < entries && k < 256; ++k) {
      const uint8_t colour[3] = {palette[k].red, palette[k].green, palette[k].blue};
      for (int c = 0; c < 3; ++c) {
        info.source_colours[3 * k + c] = colour[c];
        info.source_palette[3 * k + c] = static_cast<uint8_t>(colour[c] >> 2);
      }
    }
  }
  info.width = reader.width;
  info.height = reader.height;
  return true;
}

}  // namespace

bool ReadPngHeader(ByteSource& source, const char* name, PngReader& reader, PictureInfo& info,
                   std::string& refusal) {
  if (!ReadPngInfo(source, name, reader, info, refusal)) return false;
  const int colour_type = png_get_color_type(reader.png, reader.info);
  const int bit_depth = png_get_bit_depth(reader.png, reader.info);
  if (colour_type != PNG_COLOR_TYPE_PALETTE) {
    refusal = FormatText(
        "%s holds %s pixels (PNG colour type %d, %d bits a sample); an indexed-colour PNG (one with "
        "a palette) is needed.\n",
        name, ColourTypeName(colour_type), colour_type, bit_depth);
    return false;
  }
  reader.row_bytes = static_cast<size_t>(reader.width);
  if (!StartRowsGuarded(reader)) {
    refusal = DescribeFailure(name, reader);
    return false;
  }
  return true;
}

bool ReadPngHeaderRgba(ByteSource& source, const char* name, PngReader& reader, PictureInfo& info,
                       std::string& refusal) {
  if (!ReadPngInfo(source, name, reader, info, refusal)) return false;
  reader.row_bytes = 4 * static_cast<size_t>(reader.width);
  if (!StartRgbaRowsGuarded(reader)) {
    refusal = DescribeFailure(name, reader);
    return false;
  }
  return true;
}

bool ReadPngRows(const char* name, PngReader& reader, uint8_t* rows, size_t count, std::string& refusal) {
  if (reader.interlaced) {
    if (reader.whole_picture == nullptr && !DecodeWholeInterlaced(name, reader, refusal)) return false;
    const size_t row_bytes = reader.row_bytes;
    const size_t from = static_cast<size_t>(reader.rows_read) * row_bytes;
    std::memcpy(rows, reader.whole_picture + from, count * row_bytes);
    ReleaseRowsHandedOut(reader, from + count * row_bytes);
  } else if (!ReadRowsGuarded(reader, rows, count)) {
    refusal = DescribeFailure(name, reader);
    return false;
  }
  reader.rows_read += static_cast<int32_t>(count);
  if (reader.rows_read == reader.height && !ReadEndGuarded(reader)) {
    refusal = DescribeFailure(name, reader);
    return false;
  }
  return true;
}

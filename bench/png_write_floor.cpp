// The least a TileView run can cost: write the same pixels with libpng at
// the same settings (bit depth 4 with a palette, or 8-bit RGBA for the
// layer modes; no filter, zlib level 1) and durably replace the output, the
// same way TileView does, and nothing else.
//   png_write_floor RAW WIDTH HEIGHT OUT.png [rgba]
// RAW holds the rows as the file stores them, as png_decode_only PICTURE RAW
// writes them; they are read a row at a time, as a tool makes them, so that
// the floor doesn't pay for holding the whole picture.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <png.h>
#include <vector>

#include "common/file_input.h"
#include "common/file_output.h"
#include "picture/png_glue.h"

namespace {

bool WriteGuarded(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height, bool rgba,
                  ByteSource& rows, png_byte* row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, width, height, rgba ? 8 : 4, rgba ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16] = {};
  if (!rgba) png_set_PLTE(png, info, palette, 16);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  const size_t row_bytes = rgba ? 4 * static_cast<size_t>(width) : (width + 1) / 2;
  StartSourceStream(rows, 0, rows.size);
  for (png_uint_32 y = 0; y < height; ++y) {
    if (ReadSourceStream(rows, row, row_bytes) != row_bytes) return false;
    png_write_row(png, row);
  }
  png_write_end(png, info);
  return true;
}

int Write(const char* raw, png_uint_32 width, png_uint_32 height, bool rgba, const char* path) {
  static std::vector<uint8_t> row;
  row.resize(rgba ? 4 * static_cast<size_t>(width) : (width + 1) / 2);
  static ByteSource rows;
  if (OpenFileSource(raw, rows) != OpenResult::kOpened || rows.size != static_cast<uint64_t>(row.size()) * height) {
    return 1;
  }
  static StreamedOutput output;
  OutputFailure failure;
  if (!BeginStreamedOutput(path, output, failure)) return 1;
  PngGlue glue;
  png_structp png = CreatePngWriteStruct(glue);
  png_infop info = png_create_info_struct(png);
  WritePngToOutput(png, output);
  bool written = WriteGuarded(png, info, width, height, rgba, rows, row.data());
  png_destroy_write_struct(&png, &info);
  if (!written) {
    AbandonStreamedOutput(output);
    return 1;
  }
  return FinishStreamedOutput(output, failure) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool rgba = argc == 6 && std::strcmp(argv[5], "rgba") == 0;
  if (argc != 5 && !rgba) {
    std::fprintf(stderr, "usage: png_write_floor RAW WIDTH HEIGHT OUT.png [rgba]\n");
    return 2;
  }
  return Write(argv[1], static_cast<png_uint_32>(std::strtoul(argv[2], nullptr, 10)),
               static_cast<png_uint_32>(std::strtoul(argv[3], nullptr, 10)), rgba, argv[4]);
}

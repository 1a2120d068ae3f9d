#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/file_input.h"
#include "picture/picture_info.h"
#include "picture/png_glue.h"

// A PNG being read row by row, as colour indices or as RGBA.
struct PngReader {
  PngGlue glue;
  png_structp png = nullptr;
  png_infop info = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t rows_read = 0;
  size_t row_bytes = 0;  // width for indices, 4 x width for RGBA
  bool interlaced = false;
  // An interlaced picture can't be read in row order: it is decoded whole,
  // on the first read of rows, and handed out from here; the pages of rows
  // already handed out are given back to the system as the reading goes on.
  uint8_t* whole_picture = nullptr;
  size_t whole_bytes = 0;
  size_t whole_released = 0;  // bytes from the start given back

  PngReader() = default;
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;
  ~PngReader();
};

// Reads the header and palette of an indexed-colour PNG (bit depth 1, 2, 4 or
// 8, interlaced or not): colour k of the palette from PLTE entry k, black
// where PLTE has none. Ancillary chunks are ignored. On refusal returns false
// with a one-line message, ending in a line break, in refusal.
bool ReadPngHeader(ByteSource& source, const char* name, PngReader& reader, PictureInfo& info,
                   std::string& refusal);

// The same for a PNG of any colour type and bit depth whose rows are to be
// read as RGBA, 4 bytes a pixel (red, green, blue, alpha, 8 bits each):
// palette entries (and tRNS alpha) expanded, grey copied to all three,
// 16-bit samples scaled to 8, alpha 255 where the file has none.
bool ReadPngHeaderRgba(ByteSource& source, const char* name, PngReader& reader, PictureInfo& info,
                       std::string& refusal);

// The next count rows, row r at rows + r x row_bytes: one colour index a byte
// after ReadPngHeader, 4 bytes a pixel after ReadPngHeaderRgba.
// After the last row the rest of the file is read too, so that a file cut
// short or with a bad checksum after its pixels is refused as well.
bool ReadPngRows(const char* name, PngReader& reader, uint8_t* rows, size_t count, std::string& refusal);

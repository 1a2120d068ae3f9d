#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/file_input.h"
#include "picture/picture_info.h"

enum class PcxColourFormat { kPlanar16, kPacked16, kIndexed256 };

// What the row decoder needs of a PCX header, and how far it has got.
struct PcxReader {
  PcxColourFormat format = PcxColourFormat::kIndexed256;
  unsigned encoding = 1;          // 1 run-length, 0 stored
  size_t plane_line_bytes = 0;    // bytes per line, or what the width needs if more
  size_t scan_line_bytes = 0;     // all planes of one row
  int32_t width = 0;
  int32_t height = 0;
  int32_t rows_read = 0;
  // Room for one scan line and the decoder's slack, where it isn't decoded
  // in place (at most 4 planes of 65536 bytes).
  std::vector<uint8_t> scan_line;
};

// Reads a PCX header (version 5; 16 colours as 1 bit in 4 planes or 4 bits in
// 1 plane; 256 colours as 8 bits in 1 plane; run-length encoded or stored),
// the picture's size and its palette, and readies the stream for the rows.
// name is used in messages only. On refusal returns false with a one-line
// message, ending in a line break, in refusal.
bool ReadPcxHeader(ByteSource& source, const char* name, PcxReader& reader, PictureInfo& info,
                   std::string& refusal);

// Decodes the next count rows, one colour index a byte, row r at
// rows + r x width. Up to kDecodeSlack bytes past the last row may be
// written. Refuses data that end, or fail to read, before the rows are done.
bool ReadPcxRows(ByteSource& source, const char* name, PcxReader& reader, uint8_t* rows, size_t count,
                 std::string& refusal);

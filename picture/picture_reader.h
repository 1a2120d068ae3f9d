#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/file_input.h"
#include "picture/pcx_reader.h"
#include "picture/picture_info.h"
#include "picture/png_reader.h"

// The one interface to every picture format: open, then take the rows in
// order. A file that starts with the PNG signature is read as PNG, any other
// as PCX, whatever its name.
enum class PictureFormat { kPcx, kPng };

struct PictureReader {
  PictureFormat format = PictureFormat::kPcx;
  ByteSource* source = nullptr;
  const char* name = "";
  PcxReader pcx;
  PngReader png;
  // A PCX picture's 8-bit colours, for its RGBA rows.
  uint8_t colours[768] = {};
};

// Reads the header: the size and the palette, nothing of the pixels yet. On
// refusal returns false with a one-line message, ending in a line break, in
// refusal. name is used in messages only.
bool OpenPictureReader(ByteSource& source, const char* name, PictureReader& reader, PictureInfo& info,
                       std::string& refusal);

// The next count rows of info.width colour indices each (any value 0 to
// 255; a tile keeps the low 4 bits), row r at rows + r x info.width; up to
// kDecodeSlack bytes past them may be written.
bool ReadPictureRows(PictureReader& reader, uint8_t* rows, size_t count, std::string& refusal);

// The same interface giving colours instead of indices: PNG of any colour
// type and bit depth, PCX through its palette (all 256 entries count, not
// only the low 4 bits of each index).
bool OpenRgbaPictureReader(ByteSource& source, const char* name, PictureReader& reader, PictureInfo& info,
                           std::string& refusal);

// The next count rows of info.width pixels of 4 bytes each (red, green,
// blue, alpha), row r at rows + 4 x r x info.width; up to kDecodeSlack
// bytes past them may be written.
bool ReadPictureRowsRgba(PictureReader& reader, uint8_t* rows, size_t count, std::string& refusal);

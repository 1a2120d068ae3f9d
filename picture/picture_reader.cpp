/*
 * Chooses between the PNG and PCX decoders by a file's first bytes, then forwards header and row
 * calls to the one chosen. Opening records the choice in the PictureReader, and the row functions
 * follow it. Rows must be read with the partner of the function that opened the reader: opening
 * fixes the PNG row size, and only the RGBA opening fills the colours that PCX rows are widened
 * with.
 */
#include "picture/picture_reader.h"

#include <cstring>

namespace {

// The format from the first bytes, whatever the file's name.
void StartPictureReader(ByteSource& source, const char* name, PictureReader& reader) {
  uint8_t signature[kPngSignatureSize];
  size_t got = ReadSourceAt(source, 0, signature, sizeof signature);
  // A file shorter than the signature gives a small got, fails the test and so goes to the PCX
  // reader.
  reader.format = HasPngSignature(signature, got) ? PictureFormat::kPng : PictureFormat::kPcx;
  // Only the pointers are kept, so source and name must outlive the reader.
  reader.source = &source;
  reader.name = name;
}

}  // namespace

bool OpenPictureReader(ByteSource& source, const char* name, PictureReader& reader, PictureInfo& info,
                       std::string& refusal) {
  StartPictureReader(source, name, reader);
  if (reader.format == PictureFormat::kPng) return ReadPngHeader(source, name, reader.png, info, refusal);
  return ReadPcxHeader(source, name, reader.pcx, info, refusal);
}

bool ReadPictureRows(PictureReader& reader, uint8_t* rows, size_t count, std::string& refusal) {
  if (reader.format == PictureFormat::kPng) return ReadPngRows(reader.name, reader.png, rows, count, refusal);
  return ReadPcxRows(*reader.source, reader.name, reader.pcx, rows, count, refusal);
}

bool OpenRgbaPictureReader(ByteSource& source, const char* name, PictureReader& reader, PictureInfo& info,
                           std::string& refusal) {
  StartPictureReader(source, name, reader);
  if (reader.format == PictureFormat::kPng) return ReadPngHeaderRgba(source, name, reader.png, info, refusal);
  if (!ReadPcxHeader(source, name, reader.pcx, info, refusal)) return false;
  // The row function is not given info, so the palette has to travel in the reader.
  std::memcpy(reader.colours, info.source_colours, sizeof reader.colours);
  return true;
}

bool ReadPictureRowsRgba(PictureReader& reader, uint8_t* rows, size_t count, std::string& refusal) {
  if (reader.format == PictureFormat::kPng) return ReadPngRows(reader.name, reader.png, rows, count, refusal);
  // The indices go to the front of the rows and are widened from the back,
  // so that no index is overwritten before it is read.
  if (!ReadPcxRows(*reader.source, reader.name, reader.pcx, rows, count, refusal)) return false;
  const size_t pixels = count * static_cast<size_t>(reader.pcx.width);
  // Pixel 5 is read from byte 5 and written to bytes 20 to 23, clear of indices 0 to 4. With no
  // pixels the loop body never runs.
  for (size_t i = pixels; i-- > 0;) {
    const uint8_t* colour = reader.colours + 3 * rows[i];
    uint8_t* out = rows + 4 * i;
    const uint8_t red = colour[0], green = colour[1], blue = colour[2];
    out[0] = red;
    out[1] = green;
    out[2] = blue;
    out[3] = 0xFF;
  }
  return true;
}

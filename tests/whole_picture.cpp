/*
 * Lets tests treat a picture as one block of pixels although the code under test works in bands of
 * rows. Decoding gathers the bands into one buffer, encoding cuts such a buffer into bands of one
 * tile's height, and the comparison holds a decoded picture against a reference.
 */
#include "tests/whole_picture.h"

#include <cstring>
#include <gtest/gtest.h>

#include "picture/picture_reader.h"

bool DecodeWholePicture(ByteSource& source, const char* name, WholePicture& picture, std::string& refusal) {
  PictureReader reader;
  PictureInfo info;
  if (!OpenPictureReader(source, name, reader, info, refusal)) return false;
  picture.width = info.width;
  picture.height = info.height;
  std::memcpy(picture.source_palette, info.source_palette, sizeof picture.source_palette);
  const size_t width = static_cast<size_t>(info.width);
  const size_t height = static_cast<size_t>(info.height);
  // The slack takes what the decoder may store past the end of the last row; it is cut off again
  // once the rows are in.
  picture.PixelBuffer.assign(width * height + kDecodeSlack, 0);
  // In bands of a few rows, so that bands end in the middle of the data.
  for (size_t y = 0; y < height; y += 3) {
    // The last band may be shorter: at a height of 32 the band from row 30 has 2 rows.
    size_t rows = height - y < 3 ? height - y : 3;
    if (!ReadPictureRows(reader, picture.PixelBuffer.data() + y * width, rows, refusal)) return false;
  }
  picture.PixelBuffer.resize(width * height);
  return true;
}

bool ReadWholePicture(const std::string& path, WholePicture& picture, std::string& refusal) {
  ByteSource source;
  if (OpenFileSource(path.c_str(), source) != OpenResult::kOpened) {
    refusal = "cannot open " + path;
    return false;
  }
  return DecodeWholePicture(source, path.c_str(), picture, refusal);
}

int32_t EncodeWholePicture(const Bytes& pixels, int32_t width, int32_t height, int32_t tile_size,
                           int32_t offset, RomImageSet& roms) {
  const size_t band = static_cast<size_t>(width) * static_cast<size_t>(tile_size);
  size_t position = static_cast<size_t>(offset);
  // Rows that don't fill a whole tile are left out: height 40 with tiles of 16 gives bands at 0
  // and 16 only.
  for (int32_t y = 0; y + tile_size <= height; y += tile_size) {
    // A copy of its own for each band, so that reading past it shows up.
    Bytes rows(pixels.begin() + static_cast<long>(static_cast<size_t>(y) * static_cast<size_t>(width)),
               pixels.begin() + static_cast<long>(static_cast<size_t>(y) * static_cast<size_t>(width) + band));
    position = EncodeTileRow(rows.data(), static_cast<size_t>(width), tile_size, position, roms);
  }
  return static_cast<int32_t>(position);
}

// The truth's 8-bit colours are shifted to the palette's 0 to 63 before comparing. The loop runs
// over the truth's size, so the picture must be at least as large.
int PixelsUnlikeTheTruth(const WholePicture& picture, const PpmPicture& truth, size_t palette_entries) {
  int wrong = 0;
  for (int i = 0; i < truth.width * truth.height; ++i) {
    unsigned index = picture.PixelBuffer[static_cast<size_t>(i)];
    const uint8_t* colour = picture.source_palette + 3 * index;
    const uint8_t* expected = truth.rgb.data() + 3 * i;
    bool same = index < palette_entries && colour[0] == expected[0] >> 2 && colour[1] == expected[1] >> 2 &&
                colour[2] == expected[2] >> 2;
    // The counter moves for each wrong pixel, but only the first three are reported.
    if (!same && wrong++ < 3) ADD_FAILURE() << "pixel " << i % truth.width << "," << i / truth.width;
  }
  return wrong;
}

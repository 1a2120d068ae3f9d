/*
 * Builds PCX files in memory and checks what the decoder makes of them: size, pixels and palette,
 * or the exact text of a refusal. Small builders set the header fields, MakePcx joins them with
 * image data and a palette, and Decode runs the result through a memory source. Tables of
 * hand-written hex cover the colour formats and the refusals, while single tests cover palettes,
 * the largest picture and paths that cannot be opened. Random data is then compared with a plain
 * reference decoder, both from memory and from a file. The tests share constants but no changing
 * state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "tile_converter/picture_conversion.h"
#include "tests/whole_picture.h"
#include "tests/test_support.h"

namespace {

// A new picture for each case keeps pixels left by an earlier case from passing as the result of
// this one.
std::unique_ptr<WholePicture> NewPicture() { return std::make_unique<WholePicture>(); }

// No file called in.pcx is opened: the name is what the refusal messages begin with, and the
// refusal test compares those messages whole.
bool Decode(const Bytes& file, WholePicture& picture, std::string& refusal) {
  ByteSource source;
  OpenMemorySource(file.data(), file.size(), source);
  return DecodeWholePicture(source, "in.pcx", picture, refusal);
}

// The header holds the last column and row, not the size, so a width of 4 is stored as xmax 3. The
// window's start, 8 bits a pixel and one plane come from the defaults of PcxFields. A size of 0
// cannot be asked for here, as 0 - 1 would wrap to 65535 in the 16-bit field.
PcxFields Indexed(int width, int height) {
  PcxFields f;
  f.xmax = static_cast<uint16_t>(width - 1);
  f.ymax = static_cast<uint16_t>(height - 1);
  return f;
}

// A row is stored as four plane lines one after another, and plane p supplies bit p of each pixel.
PcxFields Planar(int width, int height) {
  PcxFields f = Indexed(width, height);
  f.bits_per_pixel = 1;
  f.planes = 4;
  return f;
}

// Two pixels share a byte, the left one in the high nibble. The single plane is the default that
// Indexed leaves in place.
PcxFields Packed(int width, int height) {
  PcxFields f = Indexed(width, height);
  f.bits_per_pixel = 4;
  return f;
}

// A value larger than the width needs adds padding to the end of a plane line; a smaller one, 0
// included, has no effect on the decoded rows. Taking the fields by value lets these builders be
// nested.
PcxFields WithBytesPerLine(PcxFields f, uint16_t bytes_per_line) {
  f.bytes_per_line = bytes_per_line;
  return f;
}

// Without run-length encoding a byte of 0xC0 or above is plain data: C1 C2 is two pixels here, but
// one pixel of colour C2 in an encoded file.
PcxFields Stored(PcxFields f) {
  f.encoding = 0;
  return f;
}

// 16-colour files take their palette from the header and get the empty one; 256-colour files are
// refused unless 768 palette bytes follow the header, so they get the zero one where the colours
// do not matter.
const Bytes kNoPalette;
const Bytes kZeroPalette(768, 0);

struct DecodeCase {
  const char* name;
  PcxFields fields;
  const char* data_hex;
  const Bytes& palette;
  int width, height;
  const char* pixels_hex;  // row after row, width bytes each
};

// Image data and the rows they decode to, one case a line.
TEST(PcxReader, DecodesEachColourFormatToRowsOfWidthPixels) {
  // To read a planar case, write each plane byte in bits: in 81 42 00 00, plane 0 is 10000001 and
  // gives pixels 0 and 7 the value 1, and plane 1 is 01000010 and gives pixels 1 and 6 the value
  // 2.
  const DecodeCase cases[] = {
      // A run is cut at the end of the row, a run of 0 puts nothing, and
      // 0xC0 and above can come from runs.
      {"indexed runs", Indexed(4, 2), "C6 01 02 C0 55 03 C2 C0", kZeroPalette, 4, 2,
       "01 01 01 01 02 03 C0 C0"},
      // Without a bytes-per-line that says otherwise, a byte beyond the width
      // starts the next row.
      {"indexed odd width", Indexed(3, 2), "01 02 03 04 05 06", kZeroPalette, 3, 2,
       "01 02 03 04 05 06"},
      {"indexed padding skipped", WithBytesPerLine(Indexed(3, 2), 4), "01 02 03 99 04 05 06 99",
       kZeroPalette, 3, 2, "01 02 03 04 05 06"},
      {"indexed run over padding dropped", WithBytesPerLine(Indexed(3, 2), 4), "C6 07 01 02 03 99",
       kZeroPalette, 3, 2, "07 07 07 01 02 03"},
      {"indexed bytes per line below width", WithBytesPerLine(Indexed(4, 1), 2), "01 02 03 04",
       kZeroPalette, 4, 1, "01 02 03 04"},
      {"indexed stored", Stored(Indexed(2, 2)), "C1 C2 C3 00", kZeroPalette, 2, 2, "C1 C2 C3 00"},
      {"planar one row", Planar(8, 1), "81 42 00 00", kNoPalette, 8, 1, "01 02 00 00 00 00 02 01"},
      // A run may go on from one plane line into the next of the same row.
      {"planar run over planes", Planar(8, 1), "C4 F0", kNoPalette, 8, 1, "0F 0F 0F 0F 00 00 00 00"},
      {"planar run cut at row end", Planar(8, 2), "C5 FF 01 02 04 08", kNoPalette, 8, 2,
       "0F 0F 0F 0F 0F 0F 0F 0F 00 00 00 00 08 04 02 01"},
      // 12 pixels take two bytes a plane line; rows lie 12 pixels apart.
      {"planar width 12", Planar(12, 2), "C1 FF C1 F0 00 00 00 00 00 00  00 00 C1 FF 30 00 00 00 00",
       kNoPalette, 12, 2, "01 01 01 01 01 01 01 01 01 01 01 01  02 02 02 02 02 02 02 02 00 00 02 02"},
      {"planar padding skipped", WithBytesPerLine(Planar(8, 1), 2), "80 AA 40 AA 20 AA 10 AA",
       kNoPalette, 8, 1, "01 02 04 08 00 00 00 00"},
      {"planar stored", Stored(Planar(8, 1)), "C0 00 00 FF", kNoPalette, 8, 1,
       "09 09 08 08 08 08 08 08"},
      {"packed high nibble first", Packed(3, 2), "12 30 45 60", kNoPalette, 3, 2, "01 02 03 04 05 06"},
      {"packed padding skipped", WithBytesPerLine(Packed(3, 1), 4), "AB 3D 99 99", kNoPalette, 3, 1,
       "0A 0B 03"},
      {"packed stored", Stored(Packed(4, 1)), "FE DC", kNoPalette, 4, 1, "0F 0E 0D 0C"},
      {"window not at origin", [] {
         // Both ends belong to the window, so it is 11 - 10 + 1 = 2 pixels wide and 20 - 20 + 1 =
         // 1 high.
         PcxFields f;
         f.xmin = 10, f.ymin = 20, f.xmax = 11, f.ymax = 20;
         return f;
       }(),
       "05 06", kZeroPalette, 2, 1, "05 06"},
      {"no rows", [] {
         // The height comes to 0 - 1 + 1 = 0, which is accepted as an empty picture; a size below
         // 0 is refused, as the refusal test shows.
         PcxFields f = Indexed(4, 1);
         f.ymin = 1, f.ymax = 0;
         return f;
       }(),
       "", kZeroPalette, 4, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto picture = NewPicture();
    std::string refusal;
    ASSERT_TRUE(Decode(MakePcx(c.fields, HexBytes(c.data_hex), c.palette), *picture, refusal)) << refusal;
    EXPECT_EQ(picture->width, c.width);
    EXPECT_EQ(picture->height, c.height);
    Bytes expected = HexBytes(c.pixels_hex);
    // Rows lie width bytes apart with no gap, so the expected bytes can be compared as one block
    // from the start of the buffer. With no rows both sides are empty.
    Bytes got(picture->PixelBuffer.data(), picture->PixelBuffer.data() + expected.size());
    EXPECT_EQ(got, expected);
  }
}

// Header colours are 8 bits a component and are kept as 6 bits by dropping the low two: FF becomes
// 3F, 04 becomes 01 and 03 becomes 00.
TEST(PcxReader, TakesTheSixteenColourPaletteFromTheHeader) {
  PcxFields f = Planar(8, 1);
  f.header_palette = HexBytes("FF 04 03 80 40 20");
  f.header_palette.resize(48, 0xFC);
  auto picture = NewPicture();
  // The filler shows that the decoder itself clears the 720 bytes after the 16 header colours,
  // instead of leaving what was there.
  std::memset(picture->source_palette, 0x77, sizeof picture->source_palette);
  std::string refusal;
  ASSERT_TRUE(Decode(MakePcx(f, HexBytes("00 00 00 00")), *picture, refusal)) << refusal;
  Bytes expected(768, 0);
  Bytes head = HexBytes("3F 01 00 20 10 08");
  std::copy(head.begin(), head.end(), expected.begin());
  std::fill(expected.begin() + 6, expected.begin() + 48, 0x3F);
  EXPECT_EQ(Bytes(picture->source_palette, picture->source_palette + 768), expected);
}

// The last 768 bytes of the file are the palette, reduced to 6 bits a component like the header's,
// so no stored value exceeds 63.
TEST(PcxReader, TakesTheTwoHundredFiftySixColourPaletteFromTheEnd) {
  Bytes palette = PatternBytes(768, 3);
  auto picture = NewPicture();
  std::string refusal;
  ASSERT_TRUE(Decode(MakePcx(Indexed(1, 1), HexBytes("07"), palette), *picture, refusal)) << refusal;
  for (size_t i = 0; i < 768; ++i) ASSERT_EQ(picture->source_palette[i], palette[i] >> 2) << i;
}

// The message is the complete text, with its closing newline.
struct RefusalCase {
  const char* name;
  Bytes file;
  const char* message;
};

// The size has to be below the file's own, as resize would otherwise add zero bytes.
Bytes Truncated(Bytes file, size_t size) {
  file.resize(size);
  return file;
}

// The position must lie inside the file, since the index is not checked.
Bytes WithByte(Bytes file, size_t at, uint8_t value) {
  file[at] = value;
  return file;
}

TEST(PcxReader, RefusesWhatItCannotDecodeWithOneLine) {
  // The single-byte and truncated cases start from this valid file, so each has one thing wrong
  // and its message can be tied to that.
  const Bytes good = MakePcx(Indexed(4, 1), HexBytes("01 02 03 04"), kZeroPalette);
  PcxFields negative = Indexed(1, 1);
  // Gives a width of 3 - 5 + 1 = -1.
  negative.xmin = 5, negative.xmax = 3;
  const RefusalCase cases[] = {
      {"empty file", {}, "in.pcx is not a PCX picture: it is shorter than the 128-byte header.\n"},
      {"short header", Truncated(good, 127),
       "in.pcx is not a PCX picture: it is shorter than the 128-byte header.\n"},
      {"manufacturer", WithByte(good, 0, 0x0B), "in.pcx is not a PCX picture.\n"},
      {"version 3", WithByte(good, 1, 3), "in.pcx is a version 3 PCX picture; only version 5 is read.\n"},
      {"encoding 2", WithByte(good, 2, 2),
       "in.pcx uses PCX encoding 2; only 1 (run-length) and 0 (stored) are read.\n"},
      {"8 bits in 3 planes", WithByte(good, 65, 3),
       "in.pcx stores 8-bit pixels in 3 plane(s); only 16-colour (1 bit in 4 planes or 4 bits in 1 "
       "plane) and 256-colour (8 bits in 1 plane) pictures are read.\n"},
      {"1 bit in 1 plane", WithByte(good, 3, 1),
       "in.pcx stores 1-bit pixels in 1 plane(s); only 16-colour (1 bit in 4 planes or 4 bits in 1 "
       "plane) and 256-colour (8 bits in 1 plane) pictures are read.\n"},
      {"negative width", MakePcx(negative, HexBytes("01"), kZeroPalette),
       "in.pcx has a negative size (-1 x 1 pixels).\n"},
      {"no room for the palette", Truncated(good, 128 + 767),
       "in.pcx is too short to hold its 768-byte palette after the header.\n"},
      // The last row runs past the end of the data.
      {"data end early", MakePcx(Indexed(4, 3), HexBytes("C6 01 02 C0 55 03 C2 C0 04"), kZeroPalette),
       "in.pcx ends before its last row of pixels (row 3 of 3).\n"},
      {"run without its value", MakePcx(Planar(8, 1), HexBytes("00 00 00 C1")),
       "in.pcx ends before its last row of pixels (row 1 of 1).\n"},
      {"16-colour data end early", MakePcx(Planar(8, 2), HexBytes("81 42 00 00 81 42")),
       "in.pcx ends before its last row of pixels (row 2 of 2).\n"},
      // The palette's marker byte counts as image data, as it is not tested.
      {"stored data end early", MakePcx(Stored(Indexed(4, 1)), HexBytes("01 02"), kZeroPalette),
       "in.pcx ends before its last row of pixels (row 1 of 1).\n"},
  };
  // The "run without its value" case fills three plane lines with 00 and then meets C1, whose
  // value byte would lie past the end; a decoder that tests the end just once per item would read
  // beyond the data there.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto picture = NewPicture();
    std::string refusal;
    EXPECT_FALSE(Decode(c.file, *picture, refusal));
    EXPECT_EQ(refusal, c.message);
  }
}

TEST(PcxReader, HoldsTheLargestPictureWhoseTilesFitAnImage) {
  // 2048 x 2048 pixels of colour 5, in runs of 63 and one of 32 a row.
  Bytes data;
  // A row is 32 runs of 63 pixels of colour 5, 2016 in all, then E0, a run of 32 pixels of colour
  // 6, which makes 2048.
  for (int y = 0; y < 2048; ++y) {
    for (int i = 0; i < 32; ++i) data.insert(data.end(), {0xFF, 0x05});
    data.insert(data.end(), {0xE0, 0x06});
  }
  auto picture = NewPicture();
  std::string refusal;
  ASSERT_TRUE(Decode(MakePcx(Indexed(2048, 2048), data, kZeroPalette), *picture, refusal)) << refusal;
  // The checks sit on both sides of the colour change at column 2016, on the very last pixel, and
  // on the first pixel of the last row, 2048 before the end of the 4194304.
  EXPECT_EQ(picture->PixelBuffer[0], 5);
  EXPECT_EQ(picture->PixelBuffer[2015], 5);
  EXPECT_EQ(picture->PixelBuffer[2016], 6);
  EXPECT_EQ(picture->PixelBuffer[4194304 - 1], 6);
  EXPECT_EQ(picture->PixelBuffer[4194304 - 2048], 5);
}

// The refusal carries the system's own reason, so a missing file and a folder given as a picture
// must be told apart by their text.
TEST(ConvertPicture, ReportsAFileThatCannotBeOpened) {
  TempFolder folder;
  auto roms = std::make_unique<RomImageSet>();
  PictureInfo info;
  int32_t offset = 0;
  std::string refusal;
  std::string missing = folder / "missing.pcx";
  EXPECT_FALSE(ConvertPicture(missing.c_str(), 16, offset, *roms, info, refusal));
  EXPECT_EQ(refusal, "Unable to open " + missing + ": No such file or directory.\n");
  EXPECT_FALSE(ConvertPicture(folder.path.c_str(), 16, offset, *roms, info, refusal));
  EXPECT_EQ(refusal, "Unable to open " + folder.path + ": Is a directory.\n");
}

}  // namespace

namespace {

// Scan lines decoded one byte at a time, the plain way, and turned into
// pixels bit by bit, to check the decoder against on random data.
Bytes ReferenceDecode(const Bytes& data, int width, int height, int bits_per_pixel, size_t plane_line) {
  // A scan line holds all planes of one row, and runs are cut at its end, not at the end of a
  // plane line. The caller must pass a plane_line that covers the width.
  const size_t planes = bits_per_pixel == 1 ? 4 : 1;
  const size_t line_length = planes * plane_line;
  Bytes pixels;
  size_t at = 0;
  Bytes line(line_length);
  for (int y = 0; y < height; ++y) {
    size_t filled = 0;
    while (filled < line_length) {
      // The checked at() throws if the data runs out, so too little random data fails the test
      // instead of giving wrong expected pixels.
      uint8_t byte = data.at(at++);
      if (byte >= 0xC0) {
        uint8_t value = data.at(at++);
        // The low six bits are the count. What is left of a run at the end of the line is dropped,
        // and a count of 0 still uses up its value byte.
        for (size_t i = 0; i < (byte & 0x3Fu) && filled < line_length; ++i) line[filled++] = value;
      } else {
        line[filled++] = byte;
      }
    }
    // Stops at the width, so padding bytes and unused bits at the end of a line never become
    // pixels.
    for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
      uint8_t pixel = 0;
      if (bits_per_pixel == 8) pixel = line[x];
      if (bits_per_pixel == 4) pixel = x % 2 ? line[x / 2] & 0x0F : line[x / 2] >> 4;
      if (bits_per_pixel == 1) {
        // The leftmost pixel is the highest bit: pixel 9 is bit 6 of byte 1 in each plane line.
        for (size_t p = 0; p < 4; ++p) pixel = static_cast<uint8_t>(pixel | ((line[p * plane_line + x / 8] >> (7 - x % 8)) & 1) << p);
      }
      pixels.push_back(pixel);
    }
  }
  return pixels;
}

// Turns pseudo-random bytes into valid run-length items, decodes them with the reference and with
// the real decoder, and compares the pixels. The seed starts at 1 and grows by one a case, so a
// failure can be repeated.
TEST(PcxReader, AgreesWithAPlainDecoderOnRandomData) {
  struct Case {
    int bits_per_pixel;
    int width, height;
    // 0 leaves the line length to what the width needs.
    uint16_t bytes_per_line;
    int run_share;  // out of 8 items
    int most_count = 63;  // runs of 0 to this many
  } cases[] = {{8, 1, 300, 0, 4}, {8, 7, 50, 8, 2},      {8, 64, 64, 0, 1},  {8, 333, 400, 340, 3},
               {8, 2048, 40, 0, 6}, {8, 512, 512, 512, 0}, {1, 320, 200, 40, 2}, {1, 13, 90, 4, 5},
               {1, 512, 64, 0, 1},  {4, 320, 100, 160, 2}, {4, 13, 70, 8, 4},
               // Mostly single pixels of 0xC0 and up and empty runs, as a
               // writer stores noise, with a few longer runs among them.
               {8, 2048, 30, 0, 2, 1}, {8, 1000, 40, 0, 3, 2}, {8, 129, 90, 0, 4, 3}, {1, 640, 30, 0, 2, 1},
               {4, 1024, 40, 0, 2, 2}};
  TempFolder folder;
  uint32_t seed = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits_per_pixel) + " bits, width " + std::to_string(c.width));
    PcxFields fields = c.bits_per_pixel == 8 ? Indexed(c.width, c.height)
                       : c.bits_per_pixel == 4 ? Packed(c.width, c.height)
                                                : Planar(c.width, c.height);
    fields = WithBytesPerLine(fields, c.bytes_per_line);
    // Rounds up to whole bytes: 13 pixels need 7 bytes at 4 bits and 2 bytes at 1 bit. The larger
    // of this and bytes_per_line is the plane line, so the 13-wide cases use 8 and 4 bytes.
    size_t needed = c.bits_per_pixel == 8   ? static_cast<size_t>(c.width)
                    : c.bits_per_pixel == 4 ? static_cast<size_t>(c.width + 1) / 2
                                            : static_cast<size_t>(c.width + 7) / 8;
    size_t plane_line = std::max<size_t>(c.bytes_per_line, needed);
    // Enough items for every line, with runs of every count (0 to 63) that
    // may cross from one line into the next.
    Bytes noise = PatternBytes(static_cast<size_t>(c.height) * plane_line * 4 * 3 + 64, seed++);
    Bytes data;
    // Stops one byte early because a run takes two noise bytes, one for its value and one for its
    // count.
    for (size_t i = 0; i + 1 < noise.size();) {
      if (static_cast<int>(noise[i] % 8) < c.run_share) {
        // With most_count 63 this gives C0 to FF; with 1 it gives C0 or C1, an empty run or a
        // single pixel.
        data.push_back(static_cast<uint8_t>(0xC0 | (noise[i + 1] % (c.most_count + 1))));
        data.push_back(noise[i]);
        i += 2;
      } else {
        // Clearing bit 6 keeps the byte below 0xC0, so it cannot be taken for the start of a run:
        // C5 becomes 85.
        data.push_back(noise[i] & 0xBF);
        i += 1;
      }
    }
    // There are usually more items than the picture needs; decoding ends with the last row and the
    // rest is ignored.
    Bytes expected = ReferenceDecode(data, c.width, c.height, c.bits_per_pixel, plane_line);
    Bytes file = MakePcx(fields, data, c.bits_per_pixel == 8 ? kZeroPalette : kNoPalette);
    auto picture = NewPicture();
    std::string refusal;
    ASSERT_TRUE(Decode(file, *picture, refusal)) << refusal;
    ASSERT_TRUE(SameBytes(Bytes(picture->PixelBuffer.data(), picture->PixelBuffer.data() + expected.size()), expected));
    // From a file, items also straddle the reads of 64 KiB.
    WriteBytes(folder / "random.pcx", file);
    ASSERT_TRUE(ReadWholePicture(folder / "random.pcx", *picture, refusal)) << refusal;
    ASSERT_TRUE(SameBytes(Bytes(picture->PixelBuffer.data(), picture->PixelBuffer.data() + expected.size()), expected));
  }
}

}  // namespace

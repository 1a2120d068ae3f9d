// Indexed-colour PNG pictures: files from real PNG writers read back as the
// pictures they were made from, and Kelvane run on PNG as a user runs it.
#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>
#include <zlib.h>

#include "tests/board_decoder.h"
#include "tests/test_support.h"
#include "tests/whole_picture.h"

namespace {

// Runs of Kelvane are compared with their whole output, on success and on refusal alike, so the
// banner is part of those expectations and a change to its wording must be made here too.
const std::string kBanner = "PCX to CPS-1 tile converter.\n";
const std::string kPngFolder = std::string(FIXTURE_DIR) + "/png/";

// The chunks of a PNG file by type: the first of each.
std::map<std::string, Bytes> Chunks(const Bytes& file) {
  std::map<std::string, Bytes> chunks;
  // The walk starts past the 8-byte signature. A chunk takes 12 bytes besides its data (length,
  // type and CRC), so fewer than 12 bytes left cannot hold another one. The CRC is stepped over,
  // not checked.
  for (size_t at = 8; at + 12 <= file.size();) {
    size_t length = static_cast<size_t>(file[at]) << 24 | static_cast<size_t>(file[at + 1]) << 16 |
                    static_cast<size_t>(file[at + 2]) << 8 | file[at + 3];
    std::string type(file.begin() + static_cast<long>(at + 4), file.begin() + static_cast<long>(at + 8));
    // A length that runs past the end of the file stops the walk before the copy below could read
    // beyond the buffer; the chunks found so far are kept.
    if (at + 12 + length > file.size()) break;
    // Pixel data may be split over several IDAT chunks, and only the first would be kept here, so
    // this map serves for single chunks such as IHDR and PLTE, not for the whole pixel stream.
    if (!chunks.count(type)) {
      chunks[type] = Bytes(file.begin() + static_cast<long>(at + 8), file.begin() + static_cast<long>(at + 8 + length));
    }
    // An IHDR at 8 with its 13 data bytes, for example, puts the next chunk at 8 + 12 + 13 = 33.
    at += 12 + length;
  }
  return chunks;
}

// Both names are without folder or extension: the test adds kPngFolder, and .png for the file or
// .ppm for the picture it should show. Several files share one truth.
struct FixtureCase {
  const char* png;
  const char* truth;
  int bit_depth;    // as the file's IHDR gives it
  bool interlaced;
};

TEST(PngReader, ReadsWhatEachWriterMadeAsThePictureItWasMadeFrom) {
  // The depth is the one stored in the file itself, whatever its name suggests:
  // optipng_from_pillow_8bit is expected to have 4 bits.
  const FixtureCase cases[] = {
      {"pnmtopng_1bit", "truth_48x32_2", 1, false},
      {"pnmtopng_2bit", "truth_48x32_4", 2, false},
      {"pnmtopng_2bit_interlaced", "truth_48x32_4", 2, true},
      {"pnmtopng_4bit", "truth_48x32_16", 4, false},
      {"pnmtopng_8bit_interlaced", "truth_48x32_200", 8, true},
      {"imagemagick_8bit", "truth_48x32_200", 8, false},
      {"imagemagick_8bit_4colours", "truth_48x32_4", 8, false},
      {"imagemagick_4bit", "truth_48x32_16", 4, false},
      {"imagemagick_8bit_interlaced", "truth_48x32_16", 8, true},
      {"pillow_8bit", "truth_48x32_16", 8, false},
      {"pillow_4bit", "truth_48x32_16", 4, false},
      {"pillow_8bit_200colours", "truth_48x32_200", 8, false},
      {"optipng_from_pillow_8bit", "truth_48x32_16", 4, false},
      {"optipng_from_imagemagick_4colours", "truth_48x32_4", 8, false},
      {"pngcrush_from_imagemagick_interlaced", "truth_48x32_16", 8, true},
      {"pngcrush_from_pillow_200colours", "truth_48x32_200", 8, false},
  };
  // One object takes every file in turn, so each read has to replace all that the previous one
  // left. A colour kept from a file with a longer palette would fail the check for black at the
  // end of the loop.
  auto picture = std::make_unique<WholePicture>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.png);
    Bytes file = ReadBytes(kPngFolder + c.png + ".png");
    auto chunks = Chunks(file);
    // Looking up a missing chunk in the map gives empty bytes, so this has to stop the test before
    // bytes 8, 9 and 12 are indexed below.
    ASSERT_EQ(chunks["IHDR"].size(), 13u);
    EXPECT_EQ(chunks["IHDR"][8], c.bit_depth);
    EXPECT_EQ(chunks["IHDR"][9], 3) << "not indexed";
    EXPECT_EQ(chunks["IHDR"][12], c.interlaced ? 1 : 0);
    // PLTE holds three bytes a colour, so 48 bytes are 16 entries.
    const size_t palette_entries = chunks["PLTE"].size() / 3;

    PpmPicture truth = ReadPpm(kPngFolder + c.truth + ".ppm");
    std::string refusal;
    ASSERT_TRUE(ReadWholePicture(kPngFolder + c.png + ".png", *picture, refusal)) << refusal;
    ASSERT_EQ(picture->width, truth.width);
    ASSERT_EQ(picture->height, truth.height);
    EXPECT_EQ(PixelsUnlikeTheTruth(*picture, truth, palette_entries), 0);
    // Colours that PLTE lacks are black.
    for (size_t k = palette_entries; k < 256; ++k) {
      // The OR of the three samples is zero only when each of them is.
      EXPECT_EQ(picture->source_palette[3 * k] | picture->source_palette[3 * k + 1] | picture->source_palette[3 * k + 2], 0)
          << "colour " << k;
    }
  }
}

// Every file of the folder with its bytes.
std::map<std::string, Bytes> Snapshot(const std::string& path) {
  std::map<std::string, Bytes> files;
  // Keyed by name, so two snapshots differ when a file is added, removed or altered.
  for (const auto& name : FolderEntries(path)) files[name] = ReadBytes(path + "/" + name);
  return files;
}

// Makes the files under the very names that Kelvane() passes, so a refused run has existing images
// and a palette that it could have damaged.
void FillRomSet(const TempFolder& folder) {
  for (int r = 1; r <= 4; ++r) WriteBytes(folder / ("rom" + std::to_string(r)), PatternBytes(524288, static_cast<uint32_t>(r)));
  WriteBytes(folder / "pal", PatternBytes(32, 9));
}

// The program runs inside the folder and gets bare file names, which is why the expected messages
// say in.png with no path. The ROM images and palette need not exist beforehand: the tile test
// below starts without them.
RunResult Kelvane(const TempFolder& folder, const std::string& tile_size, const std::string& offset,
                  const std::string& picture) {
  return RunProgram(KELVANE_PATH, {tile_size, offset, picture, "rom1", "rom2", "rom3", "rom4", "pal"}, folder.path);
}

TEST(KelvanePng, RefusesWithOneLineNamingTheFileAndTheProblemAndChangesNothing) {
  const std::string kNeedsPalette = "an indexed-colour PNG (one with a palette) is needed.\n";
  const struct {
    const char* fixture;
    std::string message;  // after the file's name
  } cases[] = {
      {"refuse_rgb", " holds RGB pixels (PNG colour type 2, 8 bits a sample); " + kNeedsPalette},
      {"refuse_rgba", " holds RGBA pixels (PNG colour type 6, 8 bits a sample); " + kNeedsPalette},
      {"refuse_grey", " holds greyscale pixels (PNG colour type 0, 8 bits a sample); " + kNeedsPalette},
      {"refuse_grey_alpha", " holds greyscale-with-alpha pixels (PNG colour type 4, 8 bits a sample); " + kNeedsPalette},
      {"refuse_grey_16bit", " holds greyscale pixels (PNG colour type 0, 16 bits a sample); " + kNeedsPalette},
      {"refuse_rgb_16bit", " holds RGB pixels (PNG colour type 2, 16 bits a sample); " + kNeedsPalette},
      {"refuse_cut_short", " is cut short: the PNG data end early.\n"},
      {"refuse_bad_crc", ": IDAT: CRC error.\n"},
      {"refuse_bad_compressed_data", ": IDAT: incorrect header check.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    TempFolder folder;
    FillRomSet(folder);
    WriteBytes(folder / "in.png", ReadBytes(kPngFolder + c.fixture + ".png"));
    // Taken after the input is written and before the run, so that whatever differs later is the
    // run's doing.
    auto before = Snapshot(folder.path);
    RunResult run = Kelvane(folder, "8", "0", "in.png");
    EXPECT_EQ(run.exit_status, 1);
    // The messages come in two shapes, told apart by their first character. One with a colon gives
    // "Unable to decode in.png: IDAT: CRC error."; the others follow the bare name, as in "in.png
    // is cut short: ...".
    const bool decode_error = c.message[0] == ':';
    EXPECT_EQ(run.output, kBanner + (decode_error ? "Unable to decode in.png" : "in.png") + c.message);
    EXPECT_TRUE(Snapshot(folder.path) == before) << "a file was changed or made";
  }
}

// A PNG file of the given chunks after the signature, each with its CRC.
Bytes PngOfChunks(const std::vector<std::pair<std::string, Bytes>>& chunks) {
  Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const auto& [type, data] : chunks) {
    // The CRC covers the type and the data but not the length, so these two are joined first. An
    // empty IEND still has its four type bytes to sum.
    Bytes body(type.begin(), type.end());
    body.insert(body.end(), data.begin(), data.end());
    uint32_t length = static_cast<uint32_t>(data.size());
    uint32_t crc = static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
    // PNG numbers are stored with the highest byte first: a length of 13 becomes 0, 0, 0, 13.
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<uint8_t>(length >> shift));
    file.insert(file.end(), body.begin(), body.end());
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<uint8_t>(crc >> shift));
  }
  return file;
}

// Builds the 13 data bytes of an IHDR. Sizes are not checked, so a test can ask for zero or for
// far too much.
Bytes Header(uint32_t width, uint32_t height, uint8_t bit_depth) {
  Bytes ihdr;
  for (uint32_t value : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) ihdr.push_back(static_cast<uint8_t>(value >> shift));
  // After the depth come colour type 3 (indexed), then compression, filter and interlace methods,
  // all 0; pixel data must therefore be in plain row order.
  ihdr.insert(ihdr.end(), {bit_depth, 3, 0, 0, 0});
  return ihdr;
}

TEST(KelvanePng, APictureTooLargeForTheImagesIsRefusedFromItsHeaderAlone) {
  TempFolder folder;
  FillRomSet(folder);
  // Pixel data that are no zlib stream: decoding any would refuse the file.
  WriteBytes(folder / "huge.png", PngOfChunks({{"IHDR", Header(100000, 100000, 8)},
                                               {"PLTE", Bytes(48, 0)},
                                               {"IDAT", {1, 2, 3, 4}},
                                               {"IEND", {}}}));
  auto before = Snapshot(folder.path);
  RunResult run = Kelvane(folder, "16", "0", "huge.png");
  EXPECT_EQ(run.exit_status, 1);
  // 100000 / 16 is 6250 tiles each way, 39062500 in all, and at 32 bytes a tile in each image that
  // ends at 1250000000.
  EXPECT_EQ(run.output, kBanner +
                            "The tiles of huge.png, from Offset 0 to Next Offset 1250000000, do not fit in "
                            "the 524288-byte ROM images.\n");
  EXPECT_TRUE(Snapshot(folder.path) == before);
}

TEST(KelvanePng, AZeroWidthIsRefused) {
  TempFolder folder;
  FillRomSet(folder);
  // There is no IDAT, and the height and palette are usable, so the width in the header is what
  // the message has to name.
  WriteBytes(folder / "empty.png", PngOfChunks({{"IHDR", Header(0, 16, 8)}, {"PLTE", Bytes(48, 0)}, {"IEND", {}}}));
  auto before = Snapshot(folder.path);
  RunResult run = Kelvane(folder, "16", "0", "empty.png");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, kBanner + "Unable to decode empty.png: Image width is zero in IHDR.\n");
  EXPECT_TRUE(Snapshot(folder.path) == before);
}

// The board reads back, as each pixel's low four bits, the picture the PNG
// was made from; the palette file holds PLTE's first 16 colours and black
// where it has fewer.
TEST(KelvanePng, TilesAndPaletteComeFromTheIndicesAndThePlte) {
  const struct {
    const char* fixture;
    const char* tile_size;
  } cases[] = {{"pnmtopng_1bit", "8"}, {"pnmtopng_2bit_interlaced", "16"}, {"imagemagick_4bit", "16"},
               {"pillow_8bit_200colours", "8"}, {"pngcrush_from_imagemagick_interlaced", "8"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    TempFolder folder;
    Bytes file = ReadBytes(kPngFolder + c.fixture + ".png");
    WriteBytes(folder / "in.png", file);
    RunResult run = Kelvane(folder, c.tile_size, "64", "in.png");
    ASSERT_EQ(run.exit_status, 0) << run.output;
    auto picture = std::make_unique<WholePicture>();
    std::string refusal;
    // The wanted pixels come from the tests' own reader, which the PngReader test above checks
    // against the truth pictures.
    ASSERT_TRUE(ReadWholePicture(folder / "in.png", *picture, refusal)) << refusal;
    RomFiles roms = {ReadBytes(folder / "rom1"), ReadBytes(folder / "rom2"), ReadBytes(folder / "rom3"),
                     ReadBytes(folder / "rom4")};
    const int t = std::stoi(c.tile_size);
    const int across = picture->width / t;
    // Each image gets 16 bytes for an 8 x 8 tile and 32 for a 16 x 16 one. A 48 x 32 picture cut
    // at 8 gives 24 tiles and 64 + 384 = 448; cut at 16 it gives 6 tiles and 64 + 192 = 256.
    // Unlike the refusals, this line ends without a newline.
    EXPECT_EQ(run.output, kBanner + "Next Offset = " +
                              std::to_string(64 + across * (picture->height / t) * (t == 8 ? 16 : 32)));
    for (int ty = 0; ty < picture->height / t; ++ty) {
      for (int tx = 0; tx < across; ++tx) {
        // Tile codes count whole tiles from the start of the images: 64 / 16 = 4 or 64 / 32 = 2 is
        // the first, and the picture's tiles follow row by row.
        size_t code = static_cast<size_t>(ty * across + tx) + (t == 8 ? 4 : 2);  // Offset 64
        std::vector<uint8_t> tile = t == 8 ? BoardTile8(roms, code, true) : BoardTile16(roms, code);
        for (int i = 0; i < t * t; ++i) {
          // i runs along the tile's rows: in a 16 x 16 tile, i = 18 is column 2 of row 1.
          size_t x = static_cast<size_t>(tx * t + i % t), y = static_cast<size_t>(ty * t + i / t);
          // A pen has four bits, so index 20 of a picture with more than 16 colours is expected as
          // pen 4.
          uint8_t want = picture->PixelBuffer[y * static_cast<size_t>(picture->width) + x] & 0x0F;
          ASSERT_EQ(tile[static_cast<size_t>(i)], want) << "tile " << tx << "," << ty << " pixel " << i;
        }
      }
    }
    Bytes plte = Chunks(file)["PLTE"];
    Bytes expected_palette;
    for (size_t k = 0; k < 16; ++k) {
      uint8_t r = 0, g = 0, b = 0;
      // Only an entry whose three bytes are all present is taken. With a PLTE of 6 bytes, k = 1
      // passes (5 < 6) and k = 2 stays black (8 is not).
      if (3 * k + 2 < plte.size()) r = plte[3 * k], g = plte[3 * k + 1], b = plte[3 * k + 2];
      // Each colour is two bytes holding 0xF and then the top four bits of red, green and blue:
      // 0x12, 0x34, 0x56 becomes 0xF1, 0x35, and black becomes 0xF0, 0x00.
      expected_palette.push_back(static_cast<uint8_t>(0xF0 | r >> 4));
      expected_palette.push_back(static_cast<uint8_t>((g & 0xF0) | b >> 4));
    }
    EXPECT_TRUE(SameBytes(ReadBytes(folder / "pal"), expected_palette));
  }
}

// The same picture as PNG and as PCX makes the same images; the PNG is known
// by its signature, though it is named .pcx.
TEST(KelvanePng, APngAndAPcxOfOnePictureMakeTheSameImages) {
  TempFolder png_run, pcx_run;
  Bytes indices;
  // Indices run up to 36, past the 16 pens of a tile, so both input formats must also agree on
  // what becomes of the higher ones.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) indices.push_back(static_cast<uint8_t>((x * 5 + y * 3 + x * y) % 37));
  Bytes palette768 = PatternBytes(768, 77);
  WriteBytes(pcx_run / "in.pcx", MakeIndexedPcx(32, 32, indices, palette768));
  Bytes raw;
  for (int y = 0; y < 32; ++y) {
    // Each PNG row is preceded by its filter byte, making 33 bytes a row and 1056 in all.
    raw.push_back(0);  // filter type None
    raw.insert(raw.end(), indices.begin() + y * 32, indices.begin() + y * 32 + 32);
  }
  // The buffer starts at the largest size the result could need. compress() then sets
  // compressed_size to the real one, and the resize below drops the unused tail so that it does
  // not end up in the IDAT.
  Bytes compressed(compressBound(static_cast<uLong>(raw.size())));
  uLongf compressed_size = static_cast<uLongf>(compressed.size());
  ASSERT_EQ(compress(compressed.data(), &compressed_size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
  compressed.resize(compressed_size);
  WriteBytes(png_run / "in.pcx", PngOfChunks({{"IHDR", Header(32, 32, 8)},
                                              {"PLTE", palette768},
                                              {"IDAT", compressed},
                                              {"IEND", {}}}));
  for (const TempFolder* folder : {&png_run, &pcx_run}) {
    // Both folders start from identical images, so the comparison of whole files also holds for
    // the bytes outside the tiles. The palette file is left for the runs to make.
    for (int r = 1; r <= 4; ++r) WriteBytes(*folder / ("rom" + std::to_string(r)), PatternBytes(524288, static_cast<uint32_t>(r)));
  }
  // Both inputs bear the same name, so even a message that mentions the file would be the same in
  // the two outputs.
  RunResult from_png = Kelvane(png_run, "32", "128", "in.pcx");
  RunResult from_pcx = Kelvane(pcx_run, "32", "128", "in.pcx");
  EXPECT_EQ(from_png.exit_status, 0) << from_png.output;
  EXPECT_EQ(from_png.output, from_pcx.output);
  for (const char* name : {"rom1", "rom2", "rom3", "rom4", "pal"}) {
    EXPECT_TRUE(SameBytes(ReadBytes(png_run / name), ReadBytes(pcx_run / name))) << name;
  }
}

// Pen 15 is what the board shows as transparent, and Kelvane reads indices
// only: a colour that the PNG's tRNS makes transparent at index 2 stays pen 2,
// and moved to index 15 the way docs/kelvane.md tells (Pillow's remap_palette) it
// becomes pen 15, its colour palette word 15. Index (x + 2y) mod 6, by hand.
TEST(KelvaneTransparency, TrnsIsNotReadAndIndex15IsThePenTheBoardLeavesSeeThrough) {
  const struct {
    const char* png;
    uint8_t transparent_pen;  // where the picture has its transparent colour
  } cases[] = {{"pillow_trns_index2", 2}, {"pillow_trns_moved_to_15", 15}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.png);
    TempFolder folder;
    RunResult run = RunProgram(KELVANE_PATH, {"16", "0", kPngFolder + c.png + ".png", "g1", "g2", "g3", "g4", "p.pal"},
                               folder.path);
    ASSERT_EQ(run.exit_status, 0) << run.output;
    Bytes expected;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        const uint8_t index = static_cast<uint8_t>((x + 2 * y) % 6);
        // Only the transparent colour changes place between the two files: the pixel at x = 0, y =
        // 1 has index 2 and is expected as pen 2 in the first and pen 15 in the second.
        expected.push_back(index == 2 ? c.transparent_pen : index);
      }
    }
    RomFiles roms = {ReadBytes(folder / "g1"), ReadBytes(folder / "g2"), ReadBytes(folder / "g3"), ReadBytes(folder / "g4")};
    // The run used Offset 0, so the single 16 x 16 tile has code 0.
    EXPECT_TRUE(SamePicture(BoardTile16(roms, 0), expected, 16));
    // The transparent colour is green, 0xF0F0 in the palette file at its pen.
    const Bytes palette = ReadBytes(folder / "p.pal");
    // Sixteen colours of two bytes; checked first because pen 15 is read from the last two, bytes
    // 30 and 31.
    ASSERT_EQ(palette.size(), 32u);
    EXPECT_EQ(palette[2u * c.transparent_pen], 0xF0);
    EXPECT_EQ(palette[2u * c.transparent_pen + 1], 0xF0);
  }
}

}  // namespace

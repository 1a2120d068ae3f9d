// SpriteCut run as a user runs it, on sheets drawn here: every frame is
// drawn again from the Frames file, the Palettes and the ROM images the way
// the board draws objects (sprite_support.h) and held against the sheet.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "tests/sprite_support.h"
#include "tests/tileview_support.h"

namespace {

// Bytes in each ROM image. A sprite code takes 32 bytes in each image, so 524288 bytes hold 524288
// / 32 = 16384 codes, the last of them 16383.
constexpr size_t kImage = 524288;
const std::vector<std::string>& kOutputs = kSpriteCutOutputs;
// Compared with the program's whole output in WrongArgumentCountPrintsUsage, so any change to the
// usage text, even a space, has to be made here too.
const std::string kUsage =
    "Command syntax is: SpriteCut [options] Offset Sheet Rom1 Rom2 Rom3 Rom4 Palettes Frames\n";
// The colour that stands for transparency in forms without alpha. It has to agree with pen 15 in
// DrawSheet and with the --transparent=FF00FF option of the round trip, which spell it out
// separately.
constexpr uint32_t kKey = 0xFF00FF;

// Fills the four ROM images with patterns seeded 60 to 63. The seeds are repeated in the tests,
// which build the same patterns again to see which bytes a run left alone, so a change here must
// be made there too.
void WriteOldRoms(const TempFolder& folder) {
  for (int i = 0; i < 4; ++i) WriteBytes(folder / kOutputs[static_cast<size_t>(i)], PatternBytes(kImage, 60u + static_cast<uint32_t>(i)));
}

// A sheet as indices into a palette of rows of 16: row r holds 15 board
// colours (n x 0x11 each channel, so what the board shows is exact) and, at
// index 16 r + 15, the transparent colour.
struct Sheet {
  int width = 0, height = 0;
  // One byte a pixel, row by row from the top. The low four bits are the pen and the high four the
  // palette row, so index 0x2F is the transparent pen of row 2.
  Bytes indices;
  // 256 colours of three bytes, red, green, blue, so colour i starts at byte 3 i.
  Bytes palette = Bytes(768, 0);
};

// What DrawSheet draws. The defaults are a sheet of 4 x 3 frames with mirrored and repeated frames
// in it, so that a case has to set just what it differs in.
struct SheetDrawing {
  int columns = 4, rows = 3, frame_width = 48, frame_height = 40;
  // Frame f takes its colours from palette row f % palettes, unless it is a copy, a mirror image
  // or the frame of two palettes.
  int palettes = 3;
  bool mirrored_run = true;       // the second half of each row mirrors the first
  bool repeats = true;            // every fifth frame is frame 0 again
  bool two_palette_frame = false; // frame 1 takes colours of two palettes
  // The same seed draws the same sheet, so a failing case can be run again unchanged.
  uint32_t seed = 1;
};

// Deals colours to the 16 palette rows, then fills the frames in order. Copies and mirror images
// read frames with lower numbers, which are complete by then, so the order of the loop matters.
Sheet DrawSheet(const SheetDrawing& d) {
  XorShiftRandom random{d.seed * 2654435761u + 11};
  Sheet sheet;
  sheet.width = d.columns * d.frame_width, sheet.height = d.rows * d.frame_height;
  // Every pixel starts as pen 15 of row 0, which is transparent; what the blobs below don't cover
  // stays so.
  sheet.indices.assign(static_cast<size_t>(sheet.width * sheet.height), 15);
  std::vector<uint32_t> colours(4096);
  for (uint32_t c = 0; c < 4096; ++c) colours[c] = c;
  // A shuffle from the top down: each place swaps with one at or below it. Every colour stays in
  // the list exactly once, so the rows dealt from it share no colour.
  for (size_t i = 4095; i > 0; --i) std::swap(colours[i], colours[random.Next(static_cast<uint32_t>(i + 1))]);
  for (int r = 0; r < 16; ++r) {
    for (int k = 0; k < 16; ++k) {
      // Row r takes entries 15 r to 15 r + 14 of the shuffled list: row 2 takes 30 to 44, and the
      // 16 rows take 240 different colours.
      const uint32_t c = k == 15 ? 0xFFF : colours[static_cast<size_t>(r * 15 + k)];
      uint8_t* p = sheet.palette.data() + 3 * (r * 16 + k);
      // A four-bit channel times 17 repeats its digit: 0xA becomes 170, or 0xAA. Colours of this
      // kind lose nothing when they are cut back to four bits.
      p[0] = static_cast<uint8_t>((c >> 8) * 17), p[1] = static_cast<uint8_t>((c >> 4 & 15) * 17), p[2] = static_cast<uint8_t>((c & 15) * 17);
      // Pen 15 of every row gets the key colour in place of the white set just above, so that the
      // keyed forms of the sheet can name one colour for all rows.
      if (k == 15) p[0] = 0xFF, p[1] = 0x00, p[2] = 0xFF;
    }
  }
  // The pixel x, y of a frame as a reference that can be written. With 4 columns of 48 x 40, frame
  // 5 is in column 1 of row 1, so its pixel 0,0 is the sheet's pixel 48,40.
  auto at = [&](int frame, int x, int y) -> uint8_t& {
    const int fx = frame % d.columns * d.frame_width, fy = frame / d.columns * d.frame_height;
    return sheet.indices[static_cast<size_t>((fy + y) * sheet.width + fx + x)];
  };
  const int frames = d.columns * d.rows;
  for (int f = 0; f < frames; ++f) {
    const int column = f % d.columns;
    // This comes before the mirror case and so wins over it: with 4 columns, frame 10 stands in
    // the mirrored half but is a plain copy of frame 0.
    if (d.repeats && f > 0 && f % 5 == 0) {
      for (int y = 0; y < d.frame_height; ++y) for (int x = 0; x < d.frame_width; ++x) at(f, x, y) = at(0, x, y);
      continue;
    }
    // With 4 columns, columns 2 and 3 are mirror images; with 5, columns 3 and 4 are, and the
    // middle column is drawn for itself. A single column has none.
    if (d.mirrored_run && column >= (d.columns + 1) / 2) {
      // The start of the row plus the column as far from the right end as this one is from the
      // left. For frame 6 of 4 columns that is 4 + (3 - 2) = 5, which the loop has already filled.
      const int from = f - column + (d.columns - 1 - column);
      for (int y = 0; y < d.frame_height; ++y) {
        for (int x = 0; x < d.frame_width; ++x) at(f, x, y) = at(from, d.frame_width - 1 - x, y);
      }
      continue;
    }
    const int row = f % d.palettes;
    // Reached when frame 1 is in the half that isn't mirrored, so the sheet needs at least 3
    // columns for this frame to be drawn.
    if (d.two_palette_frame && f == 1) {
      for (int y = 2; y < d.frame_height - 3; ++y) {
        for (int x = 0; x < d.frame_width; ++x) {
          // The first 16 pixels of each line take palette row 0 and the rest row 1. The picture
          // begins at column 0, so blocks placed from its left edge hold colours of one row each,
          // though the frame as a whole needs two palettes.
          at(f, x, y) = static_cast<uint8_t>((x < 16 ? 0 : 1) * 16 + static_cast<int>(random.Next(15)));
        }
      }
      continue;
    }
    const int blobs = 1 + static_cast<int>(random.Next(3));
    for (int b = 0; b < blobs; ++b) {
      // From 3 pixels to one less than the frame's width. The corner drawn below then leaves room
      // for the whole blob, so no pixel spills into the next frame.
      const int w = 3 + static_cast<int>(random.Next(static_cast<uint32_t>(d.frame_width - 3)));
      const int h = 3 + static_cast<int>(random.Next(static_cast<uint32_t>(d.frame_height - 3)));
      const int x0 = static_cast<int>(random.Next(static_cast<uint32_t>(d.frame_width - w + 1)));
      const int y0 = static_cast<int>(random.Next(static_cast<uint32_t>(d.frame_height - h + 1)));
      for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
          // About one pixel in eight is passed over. It keeps what it had, which is an earlier
          // blob's pixel where two blobs overlap and transparency elsewhere.
          if (random.Next(8) == 0) continue;  // holes
          // Pens 0 to 14 of the frame's own row. All blobs of a frame share that row, so a block
          // never holds more than 15 colours however it is placed.
          at(f, x, y) = static_cast<uint8_t>(row * 16 + static_cast<int>(random.Next(15)));
        }
      }
    }
  }
  return sheet;
}

// The sheet in RGBA: the transparent index with alpha 0, or the key colour.
RgbaPicture RgbaOf(const Sheet& sheet, bool keyed) {
  RgbaPicture picture;
  picture.width = sheet.width, picture.height = sheet.height;
  for (uint8_t index : sheet.indices) {
    const uint8_t* p = sheet.palette.data() + 3 * index;
    // Pen 15 is tested whatever the palette row, as each row has its own transparent index.
    const bool clear = (index & 15) == 15;
    // When keyed, the transparent pixels stay opaque in the key colour, and it is left to
    // --transparent to make them clear.
    picture.pixels.insert(picture.pixels.end(), {p[0], p[1], p[2], static_cast<uint8_t>(clear && !keyed ? 0 : 255)});
  }
  return picture;
}

// The numbers SpriteCut prints about a run. They stay 0, and next_offset -1, if the output has no
// line that matches, so a run with unexpected output fails the comparisons in the tests.
struct Summary {
  std::string name;
  uint32_t frames = 0, entries = 0, most = 0, codes = 0, palettes = 0;
  int next_offset = -1;
};

// Tries each line of the output against both kinds of line and ignores the ones that fit neither,
// so warnings or other text around them do no harm.
Summary ParseSummary(const std::string& output) {
  Summary s;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    // One byte more than the 255 characters the scan may store, for the terminating zero.
    char name[256] = {};
    unsigned frames, entries, most, codes, palettes;
    // A %*[s] has to match at least one letter, so this pattern takes "12 frames" but not "1
    // frame"; the second pattern is there for that. %*[iesy] takes both "entry" and "entries".
    // Fields with a star are not counted, hence 6.
    if (std::sscanf(line.c_str(), "%255[^:]: %u frame%*[s], %u entr%*[iesy] (at most %u a frame), %u code%*[s], %u palette", name,
                    &frames, &entries, &most, &codes, &palettes) == 6 ||
        std::sscanf(line.c_str(), "%255[^:]: %u frame, %u entr%*[iesy] (at most %u a frame), %u code%*[s], %u palette", name,
                    &frames, &entries, &most, &codes, &palettes) == 6) {
      // Carries next_offset over, so that the result doesn't depend on which of the two lines
      // comes first.
      s = {name, frames, entries, most, codes, palettes, s.next_offset};
    }
    // Leaves next_offset as it was on a line that doesn't begin with these words.
    std::sscanf(line.c_str(), "Next Offset = %d", &s.next_offset);
  }
  return s;
}

// The images in the order of the command line, Rom1 to Rom4, which is the order DrawFrames needs
// them in.
RomFiles ReadRoms(const TempFolder& folder) {
  return {ReadBytes(folder / kOutputs[0]), ReadBytes(folder / kOutputs[1]), ReadBytes(folder / kOutputs[2]),
          ReadBytes(folder / kOutputs[3])};
}

// One case of the round trip: a drawing, the file form it is stored in and the options to cut it
// with. The table below fills the fields by position, so a new field belongs at the end, with a
// default.
struct RoundTrip {
  const char* name;
  SheetDrawing drawing;
  std::vector<std::string> options;
  int offset = 0;
  // How the sheet is stored: RGBA with alpha, RGB with the key colour, a PNG whose palette indices
  // count as palette rows, or a PCX.
  enum Form { kRgbaPng, kKeyedRgbPng, kPaletteRowsPng, kPcx } form = kRgbaPng;
  // Without it no --frame is passed, and the test expects the whole sheet as a single frame.
  bool grid = true;           // --frame given
  // -1 passes no --frames and expects every frame of the grid.
  int frames = -1;            // --frames
  int origin_x = 0, origin_y = 0;
  // The palette number the entries start from. The test gives the same number to SpriteCut and to
  // DrawFrames, which has to find the colours with it.
  uint32_t palette_base = 0;
  bool tiles = false;
  bool flips = true;
};

// GoogleTest finds this by its name and argument type and prints the case's name in place of the
// bytes of the struct.
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

class SpriteCutRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Draws a sheet, cuts it, and rebuilds every frame from the files SpriteCut wrote. After the
// pixels it holds the printed summary against the files, then the ROM bytes outside the written
// range, then the number of codes and entries against simpler ways to cover the same frames.
TEST_P(SpriteCutRoundTrip, EveryFrameDrawnFromItsEntriesIsTheSheet) {
  const RoundTrip& c = GetParam();
  TempFolder folder;
  WriteOldRoms(folder);
  const Sheet sheet = DrawSheet(c.drawing);
  std::string file = "sheet.png";
  bool keyed = false;
  // Each form writes the same picture. The two forms that keep the transparent pixels as a plain
  // colour set keyed, which adds --transparent further down and makes BoardView below treat that
  // colour as clear.
  switch (c.form) {
    case RoundTrip::kRgbaPng:
      WritePng(folder / file, RgbaOf(sheet, false), PngKind::kRgba);
      break;
    case RoundTrip::kKeyedRgbPng:
      keyed = true;
      WritePng(folder / file, RgbaOf(sheet, true), PngKind::kRgb);
      break;
    case RoundTrip::kPaletteRowsPng:
      WriteIndexedPng(folder / file, sheet.width, sheet.height, sheet.indices, sheet.palette, 256);
      break;
    case RoundTrip::kPcx:
      keyed = true;
      file = "sheet.pcx";
      WriteBytes(folder / file, MakeIndexedPcx(sheet.width, sheet.height, sheet.indices, sheet.palette));
      break;
  }
  std::vector<std::string> options = c.options;
  // The size of a frame as SpriteCut should see it. The expected frames are cut with the same
  // numbers, so both sides agree when there is no grid.
  const int fw = c.grid ? c.drawing.frame_width : sheet.width, fh = c.grid ? c.drawing.frame_height : sheet.height;
  if (c.grid) options.push_back("--frame=" + std::to_string(fw) + "x" + std::to_string(fh));
  if (c.frames > 0) options.push_back("--frames=" + std::to_string(c.frames));
  if (c.origin_x != 0 || c.origin_y != 0) options.push_back("--origin=" + std::to_string(c.origin_x) + "," + std::to_string(c.origin_y));
  if (c.palette_base != 0) options.push_back("--palette-base=" + std::to_string(c.palette_base));
  if (c.tiles) options.push_back("--layout=tiles");
  if (!c.flips) options.push_back("--no-flip");
  if (keyed) options.push_back("--transparent=FF00FF");
  if (c.form == RoundTrip::kPaletteRowsPng) options.push_back("--palette-rows");
  const RunResult run = SpriteCut(folder, options, c.offset, file);
  // Stops here on a failed run, as the output files read below may not exist.
  ASSERT_EQ(run.exit_status, 0) << run.output;
  const Summary summary = ParseSummary(run.output);
  EXPECT_EQ(summary.name, file) << run.output;

  const RomFiles roms = ReadRoms(folder);
  const Bytes palettes = ReadBytes(folder / kOutputs[4]);
  const FramesTable table = ReadFramesTable(ReadBytes(folder / kOutputs[5]));
  std::vector<uint32_t> codes;
  // Offset counts bytes in one image and a code takes 32 of them there, so Offset 352 makes 11 the
  // first code.
  const uint32_t first_code = static_cast<uint32_t>(c.offset / 32);
  // Rebuilds the frames from the outputs alone and collects in codes the sprite codes the entries
  // show, which the summary is checked with below.
  const std::vector<FramePixels> drawn = DrawFrames(table, roms, palettes, c.palette_base, first_code, &codes);

  // Made from the RGBA picture for all four forms, so the expected pixels don't depend on how the
  // sheet was stored.
  const std::vector<uint16_t> view = BoardView(RgbaOf(sheet, keyed), keyed, kKey);
  std::vector<FramePixels> expected;
  // Frames are counted along each row and then down. FirstFrames passes 7 and so expects the first
  // row of 4 and 3 frames of the second.
  const int across = sheet.width / fw, count = c.frames > 0 ? c.frames : across * (sheet.height / fh);
  for (int f = 0; f < count; ++f) {
    // Frame 6 of 4 across, 48 x 40 each, starts at pixel 96,40. The origin moves the pixels'
    // places, not which pixels are taken.
    expected.push_back(SourceFrame(view, sheet.width, f % across * fw, f / across * fh, fw, fh, c.origin_x, c.origin_y));
  }
  EXPECT_EQ(FramesUnlike(drawn, expected), 0);

  EXPECT_EQ(summary.frames, static_cast<uint32_t>(count));
  EXPECT_EQ(summary.entries, table.entries.size());
  uint32_t most = 0;
  for (const FrameRecord& r : table.frames) most = std::max(most, r.count);
  EXPECT_EQ(summary.most, most);
  EXPECT_EQ(summary.codes, codes.size()) << "codes written are the codes the entries show";
  // A palette is 16 colours of two bytes, 32 bytes in all, so the file must hold whole palettes
  // and no more than the summary names.
  EXPECT_EQ(summary.palettes * 32, palettes.size());
  // The byte after the last code shown: if that is code 17, Next Offset is 18 x 32 = 576. When no
  // code is shown it stays at Offset.
  EXPECT_EQ(summary.next_offset, codes.empty() ? c.offset : static_cast<int>(codes.back() + 1) * 32);
  // No Aseprite file gives durations here, and each frame then gets 1.
  for (const FrameRecord& r : table.frames) EXPECT_EQ(r.duration, 1u);

  // Codes below Offset and past Next Offset keep the images' bytes.
  for (int i = 0; i < 4; ++i) {
    // The same seeds as in WriteOldRoms, so this is the image as it was before the run.
    const Bytes old = PatternBytes(kImage, 60u + static_cast<uint32_t>(i));
    const Bytes& now = i == 0 ? roms.rom1 : i == 1 ? roms.rom2 : i == 2 ? roms.rom3 : roms.rom4;
    // Has to stop the test when it fails: the comparisons below run over the old image's length
    // and would read past the end of a shorter new one.
    ASSERT_EQ(now.size(), kImage);
    EXPECT_TRUE(std::equal(old.begin(), old.begin() + c.offset, now.begin())) << "Rom" << i + 1 << " below Offset";
    EXPECT_TRUE(std::equal(old.begin() + summary.next_offset, old.end(), now.begin() + summary.next_offset))
        << "Rom" << i + 1 << " past Next Offset";
  }

  // Against the plain cover (frames of one palette) and the distinct tiles.
  if (!c.drawing.two_palette_frame) {
    // Sums over all frames with nothing shared between them. A cut that reuses blocks for repeated
    // or mirrored frames can stay well below, and one that does worse than this fails.
    size_t plain_entries = 0, plain_cells = 0;
    for (const FramePixels& frame : expected) {
      const CoverCount plain = PlainCoverOfFrame(frame);
      plain_entries += plain.entries, plain_cells += plain.cells;
    }
    EXPECT_LE(summary.codes, plain_cells);
    if (c.tiles) {
      // In the tiles layout equal tiles share a code, and with flips allowed mirrored ones do too,
      // so the count of distinct tiles is the limit. The count is told whether flips are on, or
      // --no-flip cases would be held to too low a number.
      EXPECT_LE(summary.codes, DistinctTilesOfFrames(expected, c.flips));
    } else {
      // The number of entries is held against the plain cover for the blocks layout alone; the
      // tiles layout is judged by its codes.
      EXPECT_LE(table.entries.size(), plain_entries);
    }
  }
}

// Sets what differs from case to case and leaves the mirrored run and the repeats on, as
// SheetDrawing has them.
SheetDrawing Drawing(int columns, int rows, int width, int height, int palettes, uint32_t seed) {
  SheetDrawing d;
  d.columns = columns, d.rows = rows, d.frame_width = width, d.frame_height = height, d.palettes = palettes, d.seed = seed;
  return d;
}

// Works on its own copy of the drawing, so it can wrap a call of Drawing inside the table.
SheetDrawing WithTwoPalettes(SheetDrawing d) {
  d.two_palette_frame = true;
  return d;
}

// Fields follow RoundTrip's order, so a late one needs all before it written out. Some sizes are
// chosen for their limits: the 300 x 260 frames of LargeFrames are 19 x 17 blocks, where one entry
// shows at most 16 x 16, and Offset 352 of BlocksNoFlip starts at code 11, in the middle of a row
// of 16.
const RoundTrip kRoundTrips[] = {
    {"Blocks", Drawing(4, 3, 48, 40, 3, 1), {}, 0},
    {"BlocksOrigin", Drawing(4, 3, 48, 40, 3, 2), {}, 4096, RoundTrip::kRgbaPng, true, -1, 24, 40},
    {"BlocksNoFlip", Drawing(4, 2, 40, 56, 2, 3), {}, 352, RoundTrip::kRgbaPng, true, -1, 0, 0, 0, false, false},
    {"Tiles", Drawing(4, 3, 48, 40, 3, 4), {}, 0, RoundTrip::kRgbaPng, true, -1, 20, 20, 0, true},
    {"TilesNoFlip", Drawing(4, 3, 48, 40, 3, 5), {}, 32, RoundTrip::kRgbaPng, true, -1, 0, 0, 0, true, false},
    {"KeyedRgb", Drawing(3, 3, 64, 64, 2, 6), {}, 0, RoundTrip::kKeyedRgbPng},
    {"TwoPaletteFrame", WithTwoPalettes(Drawing(4, 2, 48, 32, 3, 7)), {}, 0},
    {"PaletteBase", Drawing(2, 2, 32, 32, 3, 8), {}, 0, RoundTrip::kRgbaPng, true, -1, 0, 0, 29},
    {"WholeSheet", Drawing(1, 1, 200, 120, 1, 9), {}, 0, RoundTrip::kRgbaPng, false, -1, 100, 120},
    {"FirstFrames", Drawing(4, 3, 32, 32, 3, 10), {}, 0, RoundTrip::kRgbaPng, true, 7},
    {"PaletteRows", WithTwoPalettes(Drawing(4, 3, 48, 40, 3, 11)), {}, 0, RoundTrip::kPaletteRowsPng},
    {"PaletteRowsBase", Drawing(4, 1, 24, 24, 2, 12), {}, 0, RoundTrip::kPaletteRowsPng, true, -1, 0, 0, 4},
    {"Pcx", Drawing(4, 2, 40, 40, 3, 13), {}, 0, RoundTrip::kPcx},
    {"LargeFrames", Drawing(2, 1, 300, 260, 2, 14), {}, 0, RoundTrip::kRgbaPng, true, -1, 150, 260},
};

// The names become part of the test names, so each must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Sheets, SpriteCutRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const ::testing::TestParamInfo<RoundTrip>& param) { return std::string(param.param.name); });

// ---- Hand-written Frames files ----

// An RGBA sheet of one colour per pixel from a function, alpha 0 where it
// gives kSeeThrough.
template <typename Colour>
RgbaPicture Paint(int width, int height, Colour colour) {
  RgbaPicture picture;
  picture.width = width, picture.height = height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Four bits a channel, 0xRGB. Each is widened by 17, so 0xF gives 255. For kSeeThrough the
      // alpha of 0 is what counts.
      const uint16_t c = colour(x, y);
      picture.pixels.insert(picture.pixels.end(), {static_cast<uint8_t>((c >> 8 & 15) * 17), static_cast<uint8_t>((c >> 4 & 15) * 17),
                                                   static_cast<uint8_t>((c & 15) * 17), static_cast<uint8_t>(c == kSeeThrough ? 0 : 255)});
    }
  }
  return picture;
}

// A case whose Frames file is written out by hand. frames_hex is the whole file, and summary the
// whole printed output, with its line ends.
struct HexCase {
  const char* name;
  RgbaPicture sheet;
  std::vector<std::string> options;
  int offset;
  const char* frames_hex;
  const char* summary;
};

// Compares the file byte for byte and then draws the frames from it as well, so a hand-written
// file that doesn't show the sheet fails too.
void RunHexCase(const HexCase& c) {
  SCOPED_TRACE(c.name);
  TempFolder folder;
  WriteOldRoms(folder);
  WritePng(folder / "sheet.png", c.sheet, PngKind::kRgba);
  const RunResult run = SpriteCut(folder, c.options, c.offset, "sheet.png");
  ASSERT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(run.output, c.summary);
  EXPECT_TRUE(SameBytes(ReadBytes(folder / kOutputs[5]), HexBytes(c.frames_hex)));
  const FramesTable table = ReadFramesTable(ReadBytes(folder / kOutputs[5]));
  const std::vector<FramePixels> drawn =
      DrawFrames(table, ReadRoms(folder), ReadBytes(folder / kOutputs[4]), 0, static_cast<uint32_t>(c.offset / 32), nullptr);
  std::vector<FramePixels> expected;
  const std::vector<uint16_t> view = BoardView(c.sheet);
  int fw = c.sheet.width, fh = c.sheet.height, ox = 0, oy = 0;
  // Reads the frame size and origin back from the case's own options, so they aren't given twice.
  // A scan that doesn't match leaves the values alone: the whole sheet and 0,0. It knows just the
  // forms with an equals sign.
  for (const std::string& o : c.options) {
    std::sscanf(o.c_str(), "--frame=%dx%d", &fw, &fh);
    std::sscanf(o.c_str(), "--origin=%d,%d", &ox, &oy);
  }
  // The frame count comes from the file; the comparison of bytes above has already held it to the
  // expected one.
  for (size_t f = 0; f < table.frames.size(); ++f) {
    const int across = c.sheet.width / fw;
    expected.push_back(SourceFrame(view, c.sheet.width, static_cast<int>(f) % across * fw, static_cast<int>(f) / across * fh, fw, fh, ox, oy));
  }
  EXPECT_EQ(FramesUnlike(drawn, expected), 0);
}

// The words are the number of frames, then for each frame its first entry, its entry count and its
// duration, then for each entry x, y, code and attribute. FFF0 and FFE0 are -16 and -32. In
// attribute 1100 each 1 is a size less one, so 2 blocks high and 2 wide. The last code is 17, so
// Next Offset is 18 x 32 = 576.
TEST(SpriteCutFrames, TwoByTwoEntryFromItsOrigin) {
  // 32 x 32 opaque pixels of two colours: one entry of 2 x 2 blocks, codes
  // 0, 1, 16 and 17, placed at -16,-32 from the origin 16,32.
  RunHexCase({"2x2", Paint(32, 32, [](int x, int y) { return static_cast<uint16_t>((x + 3 * y) % 5 == 0 ? 0x0F0 : 0x00F); }),
              {"--origin=16,32"}, 0,
              "0001  0000 0001 0001  FFF0 FFE0 0000 1100",
              "sheet.png: 1 frame, 1 entry (at most 1 a frame), 4 codes, 1 palette\nNext Offset = 576\n"});
}

// Offset 128 is code 4. In row 0 the first frame leaves only 12-15 free, and wrapping from there
// would show codes 0-3, below Offset. Row 1 has 16-19 and 28-31 left, eight codes that meet by
// wrapping. The last code is then 31, and Next Offset 32 x 32 = 1024.
TEST(SpriteCutFrames, EntryWhoseRowWrapsInsideItsSixteenCodes) {
  // Two frames of 128 x 32: the first of 8 x 2 blocks takes codes 4-11 and
  // 20-27 (the first code is 4); the second, 8 x 1, fits in row 1 only by
  // wrapping: code 28 shows blocks 28-31 and then 16-19.
  RunHexCase({"wrap", Paint(256, 32, [](int x, int y) {
                if (x < 128) return static_cast<uint16_t>((x * 7 + y * 3) % 11 == 0 ? 0xF00 : 0x0F0);
                // The lower half of the second frame is empty, so its picture is 8 blocks wide and
                // one high.
                return static_cast<uint16_t>(y >= 16 ? kSeeThrough : (x * 5 + y) % 7 == 0 ? 0xF00 : 0x00F);
              }),
              {"--frame=128x32"}, 128,
              "0002  0000 0001 0001  0001 0001 0001"
              "  0000 0000 0004 1700  0000 0000 001C 0700",
              "sheet.png: 2 frames, 2 entries (at most 1 a frame), 24 codes, 1 palette\nNext Offset = 1024\n"});
}

// The pattern has different colours above and below its diagonal, so neither mirror image equals
// the original and each needs its flip bit: 0020 in the second entry, 0040 in the third. One code
// serves all three, so Next Offset is 32.
TEST(SpriteCutFrames, MirroredFrameIsTheSameEntryFlipped) {
  // The second frame is the first mirrored left to right: the same code,
  // flip X set; the third is it upside down.
  auto pattern = [](int x, int y) { return static_cast<uint16_t>(x > y ? 0xF00 : x == y ? 0x0F0 : 0x00F); };
  RunHexCase({"flip", Paint(48, 16, [&](int x, int y) {
                // Frame 0 as it is. The next frame reads it at 31 - x, so its column 16 shows
                // column 15 and its column 31 shows column 0; the last one keeps x and reads the
                // rows from the bottom.
                if (x < 16) return pattern(x, y);
                if (x < 32) return pattern(31 - x, y);
                return pattern(x - 32, 15 - y);
              }),
              {"--frame=16x16"}, 0,
              "0003  0000 0001 0001  0001 0001 0001  0002 0001 0001"
              "  0000 0000 0000 0000  0000 0000 0000 0020  0000 0000 0000 0040",
              "sheet.png: 3 frames, 3 entries (at most 1 a frame), 1 code, 1 palette\nNext Offset = 32\n"});
}

// On the plain grid the first square fills one cell and the second, at 24,8, touches columns 1 and
// 2 in rows 0 and 1: 1 + 4 = 5. With the columns starting at -8, the first is split over two
// cells, but the second lies in one column, 24 to 39, and takes two: 2 + 2 = 4.
TEST(SpriteCutCover, AGridAwayFromTheTopLeftTakesFewerCodesThanThePlainCover) {
  // Two 16 x 16 squares, the second 8 pixels right of and below the first's
  // corner plus a gap: on the grid at the top left they touch five cells,
  // on the grid 8 pixels further left four.
  const RgbaPicture sheet = Paint(48, 32, [](int x, int y) {
    const bool first = x < 16 && y < 16, second = x >= 24 && x < 40 && y >= 8 && y < 24;
    return static_cast<uint16_t>(first ? 0x0F0 + (x * y) % 3 : second ? 0xF00 + (x + y) % 4 : kSeeThrough);
  });
  TempFolder folder;
  WriteOldRoms(folder);
  WritePng(folder / "sheet.png", sheet, PngKind::kRgba);
  const RunResult run = SpriteCut(folder, {}, 0, "sheet.png");
  ASSERT_EQ(run.exit_status, 0) << run.output;
  const FramePixels source = SourceFrame(BoardView(sheet), 48, 0, 0, 48, 32, 0, 0);
  const CoverCount plain = PlainCoverOfFrame(source);
  // Checks the example itself: if the plain cover took fewer than 5 cells, the 4 codes below would
  // show nothing.
  EXPECT_EQ(plain.entries, 2u);
  EXPECT_EQ(plain.cells, 5u);
  EXPECT_EQ(run.output, "sheet.png: 1 frame, 2 entries (at most 2 a frame), 4 codes, 1 palette\nNext Offset = 128\n");
  const FramesTable table = ReadFramesTable(ReadBytes(folder / kOutputs[5]));
  // Fewer codes are worth nothing if the picture changes, so the frame is rebuilt and compared as
  // well.
  EXPECT_EQ(FramesUnlike(DrawFrames(table, ReadRoms(folder), ReadBytes(folder / kOutputs[4]), 0, 0, nullptr), {source}), 0);
}

// ---- Aseprite ----

// What the fixtures in tests/fixtures/aseprite describe, written out by hand.
struct AsepriteFrame {
  // The trimmed rectangle that holds the frame's pixels.
  int x, y, w, h;        // in the sheet
  // Where that rectangle stood in the frame before it was trimmed; the origin is counted in that
  // untrimmed frame.
  int place_x, place_y;  // spriteSourceSize
  // In screen frames at 59.637 a second: 150 ms are 8.95 and so 9, and 33 ms are 1.97 and so 2.
  uint32_t duration;     // ms x 59.637 / 1000 rounded
};
const AsepriteFrame kAsepriteFrames[] = {
    {0, 0, 20, 30, 6, 2, 6},     // 100 ms
    {20, 0, 32, 32, 0, 0, 9},    // 150 ms
    {52, 0, 17, 9, 10, 20, 2},   // 33 ms
    {0, 32, 40, 16, 0, 16, 60},  // 1000 ms
};

// Frames of one palette in the fixtures' rectangles, and opaque pixels of
// another palette outside them that no frame may take.
RgbaPicture AsepriteSheet(uint32_t seed) {
  XorShiftRandom random{seed};
  std::vector<uint16_t> pixels(96 * 48, kSeeThrough);
  for (int y = 0; y < 48; ++y) {
    // Colours 0x800 to 0x80E, right of every rectangle, the furthest of which ends at column 52 +
    // 17 = 69. They are 15 colours the frames don't have, so a cut that took them in would need a
    // second palette.
    for (int x = 72; x < 96; ++x) pixels[static_cast<size_t>(y * 96 + x)] = static_cast<uint16_t>(0x800 + random.Next(15));
  }
  for (const AsepriteFrame& f : kAsepriteFrames) {
    for (int y = f.y; y < f.y + f.h; ++y) {
      for (int x = f.x; x < f.x + f.w; ++x) {
        // About one pixel in six stays clear. The others take 0x100 to 0x1EE in steps of 0x11, 15
        // colours that just fill one palette.
        if (random.Next(6) != 0) pixels[static_cast<size_t>(y * 96 + x)] = static_cast<uint16_t>(0x100 + random.Next(15) * 0x11);
      }
    }
  }
  return Paint(96, 48, [&](int x, int y) { return pixels[static_cast<size_t>(y * 96 + x)]; });
}

// A fixture, further options and the origin expected for each of its four frames.
struct AsepriteCase {
  const char* fixture;
  std::vector<std::string> options;
  int origins[4][2];
};

TEST(SpriteCutAseprite, TrimmedFramesInTheFilesOrderWithDurationsAndOrigins) {
  // The second case passes --origin=3,3 and still expects the slice's origins, so a slice in the
  // file goes before the option. In the last case there is neither, and the origin is 0,0.
  const AsepriteCase cases[] = {
      // The origin slice: bounds + pivot of its key from frame 0, another from frame 2.
      {"hash.json", {}, {{16, 32}, {16, 32}, {8, 8}, {8, 8}}},
      {"hash.json", {"--layout=tiles", "--origin=3,3"}, {{16, 32}, {16, 32}, {8, 8}, {8, 8}}},
      // No slice: --origin for every frame.
      {"array.json", {"--origin=16,31"}, {{16, 31}, {16, 31}, {16, 31}, {16, 31}}},
      {"array.json", {"--no-flip"}, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
  };
  for (const AsepriteCase& c : cases) {
    // Two cases share each fixture, so the first option is added to tell them apart in a failure.
    SCOPED_TRACE(std::string(c.fixture) + (c.options.empty() ? "" : " " + c.options[0]));
    TempFolder folder;
    WriteOldRoms(folder);
    const RgbaPicture sheet = AsepriteSheet(77);
    WritePng(folder / "sheet.png", sheet, PngKind::kRgba);
    std::vector<std::string> options = c.options;
    options.push_back(std::string("--aseprite=") + FIXTURE_DIR + "/aseprite/" + c.fixture);
    const RunResult run = SpriteCut(folder, options, 64, "sheet.png");
    ASSERT_EQ(run.exit_status, 0) << run.output;
    const FramesTable table = ReadFramesTable(ReadBytes(folder / kOutputs[5]));
    // Must stop the test if it fails, because the loop below reads four frames from the table.
    ASSERT_EQ(table.frames.size(), 4u);
    // Offset 64 is code 2, the first code given here.
    const std::vector<FramePixels> drawn = DrawFrames(table, ReadRoms(folder), ReadBytes(folder / kOutputs[4]), 0, 2, nullptr);
    const std::vector<uint16_t> view = BoardView(sheet);
    std::vector<FramePixels> expected;
    for (size_t f = 0; f < 4; ++f) {
      const AsepriteFrame& a = kAsepriteFrames[f];
      // The rectangle's place in the sheet says which pixels to take; its place in the untrimmed
      // frame and the origin say where they are shown.
      expected.push_back(SourceFrame(view, 96, a.x, a.y, a.w, a.h, c.origins[f][0], c.origins[f][1], a.place_x, a.place_y));
      EXPECT_EQ(table.frames[f].duration, a.duration) << "frame " << f;
    }
    EXPECT_EQ(FramesUnlike(drawn, expected), 0);
    // All opaque pixels of the sheet together have up to 30 colours, which one palette can't hold.
    EXPECT_EQ(ParseSummary(run.output).palettes, 1u) << "the pixels outside the frames are not taken";
  }
}

// Checks the header's numbers against the tags and the printed summary, and that the dependency
// file names both inputs, the sheet and the JSON, so that a build runs again when either changes.
TEST(SpriteCutAseprite, SymbolsGiveEveryTagsFirstFrameCountAndDirection) {
  TempFolder folder;
  WriteOldRoms(folder);
  WritePng(folder / "sheet.png", AsepriteSheet(77), PngKind::kRgba);
  const std::string json = std::string(FIXTURE_DIR) + "/aseprite/hash.json";
  const RunResult run = SpriteCut(folder, {"--aseprite=" + json, "--symbols=hero.h", "--name=HERO", "--depfile=hero.d"}, 64,
                                  "sheet.png");
  ASSERT_EQ(run.exit_status, 0) << run.output;
  const Bytes header = ReadBytes(folder / "hero.h");
  const std::string text(header.begin(), header.end());
  const Summary summary = ParseSummary(run.output);
  // Entries and codes are taken from the printed summary, as they depend on how the blocks are
  // placed. Each line is searched with its line end, so that 4 doesn't match 40.
  for (const std::string& line :
       {std::string("#define HERO_FIRST_CODE 0x2\n"), std::string("#define HERO_FRAMES 4\n"),
        "#define HERO_ENTRIES " + std::to_string(summary.entries) + "\n",
        "#define HERO_CODES " + std::to_string(summary.codes) + "\n", std::string("#define HERO_PALETTES 1\n"),
        std::string("#define HERO_TAG_WALK_FIRST 0\n"), std::string("#define HERO_TAG_WALK_FRAMES 3\n"),
        std::string("#define HERO_TAG_WALK_DIRECTION 0\n"), std::string("#define HERO_TAG_IDLE_FIRST 3\n"),
        std::string("#define HERO_TAG_IDLE_FRAMES 1\n"), std::string("#define HERO_TAG_IDLE_DIRECTION 2\n")}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  }
  const Bytes rule = ReadBytes(folder / "hero.d");
  const std::string depends(rule.begin(), rule.end());
  EXPECT_NE(depends.find("sheet.png"), std::string::npos) << depends;
  EXPECT_NE(depends.find(json), std::string::npos) << depends;
}

// Every frame's pixels are kept: frames that name one rectangle again and
// again (as Aseprite's merged duplicates do) count each time, so their sum
// is bounded before the sheet is read.
TEST(SpriteCutAseprite, RefusesFramesOfMorePixelsTogetherThanItKeeps) {
  // The sheet is a mere 128 x 64 pixels and each frame covers all of it, so neither the sheet nor
  // any one frame is too large; the sum alone is.
  TempFolder folder;
  WriteOldRoms(folder);
  WritePng(folder / "sheet.png", Paint(128, 64, [](int x, int) { return static_cast<uint16_t>(0x100 + x % 15); }),
           PngKind::kRgba);
  // 65535 frames of 128 x 64 pixels: 536862720 pixels.
  std::string json = "{\"frames\": [";
  // 65535 is the most frames a Frames file holds, so the number of frames is not itself a reason
  // to refuse.
  for (int f = 0; f < 65535; ++f) json += std::string(f == 0 ? "" : ",") + "{\"frame\": {\"x\": 0, \"y\": 0, \"w\": 128, \"h\": 64}}";
  json += "]}";
  WriteBytes(folder / "many.json", Bytes(json.begin(), json.end()));
  const RunResult run = SpriteCut(folder, {"--aseprite=many.json"}, 0, "sheet.png");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output,
            "The frames of sheet.png cover more than the 268435456 pixels SpriteCut keeps, counting frames that overlap "
            "each time.\n");
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(SameBytes(ReadBytes(folder / kOutputs[static_cast<size_t>(i)]),
                          PatternBytes(kImage, 60u + static_cast<uint32_t>(i))));
  }
  // Neither file existed before the run, so finding one would mean that output was begun before
  // the refusal.
  EXPECT_FALSE(FileExists(folder / kOutputs[4]));
  EXPECT_FALSE(FileExists(folder / kOutputs[5]));
}

// Each case has one fault and expects the whole message, so the tests also hold the wording and
// the frame or tag it names. The sheet is left in order, which leaves the description as the only
// cause.
TEST(SpriteCutAseprite, RefusesWhatIsNotAValidDescription) {
  struct Case {
    const char* name;
    const char* json;
    std::string expected;
  };
  const std::string invalid = "sheet.json is not a valid Aseprite sprite-sheet description: ";
  // In NotJson the text ends after 13 characters, so the fault is at column 14, just past the end.
  // In NotJsonOnLine3 the bracket is the ninth byte of its line but the eighth character.
  // OutsideSheet ends at 90 + 8 = 98, two pixels past the sheet's 96.
  const Case cases[] = {
      {"NotJson", "{ \"frames\": [", invalid + "it is not well-formed JSON (line 1, column 14).\n"},
      // The place of the first fault, as an editor counts it: line 3, after
      // a two-byte UTF-8 character.
      {"NotJsonOnLine3", "{\n  \"meta\": {},\n  \"\xC3\xA9\": ]\n}", invalid + "it is not well-formed JSON (line 3, column 8).\n"},
      {"NoFrames", "{ \"meta\": {} }", invalid + "it has no \"frames\" hash or array.\n"},
      {"NoRectangle", "{ \"frames\": [ { \"frame\": { \"x\": 0, \"y\": 0, \"w\": 4 } } ] }",
       invalid + "frame 0 has no \"frame\" rectangle of whole numbers x, y, w, h.\n"},
      {"Rotated", "{ \"frames\": { \"a\": { \"frame\": { \"x\": 0, \"y\": 0, \"w\": 4, \"h\": 4 }, \"rotated\": true } } }",
       "Frame 0 (\"a\") of sheet.json is rotated; SpriteCut reads frames as they stand in the sheet.\n"},
      {"OutsideSheet", "{ \"frames\": [ { \"frame\": { \"x\": 90, \"y\": 0, \"w\": 8, \"h\": 8 } } ] }",
       "Frame 0 (90,0, 8 x 8) lies outside sheet.png, which is 96 x 48 pixels.\n"},
      {"TagPastFrames",
       "{ \"frames\": [ { \"frame\": { \"x\": 0, \"y\": 0, \"w\": 8, \"h\": 8 } } ], \"meta\": { \"frameTags\": [ { "
       "\"name\": \"run\", \"from\": 0, \"to\": 1, \"direction\": \"forward\" } ] } }",
       invalid + "tag \"run\" runs from frame 0 to 1, outside its 1 frames.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    WriteOldRoms(folder);
    WritePng(folder / "sheet.png", AsepriteSheet(5), PngKind::kRgba);
    const std::string json = c.json;
    WriteBytes(folder / "sheet.json", Bytes(json.begin(), json.end()));
    const RunResult run = SpriteCut(folder, {"--aseprite=sheet.json"}, 0, "sheet.png");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, c.expected);
    EXPECT_FALSE(FileExists(folder / kOutputs[5]));
    EXPECT_TRUE(SameBytes(ReadBytes(folder / kOutputs[0]), PatternBytes(kImage, 60u)));
  }
}

// ---- TileView frames ----

TEST(TileViewFrames, EveryFrameInACellOfAllFramesExtentOriginAtTheSamePlace) {
  // 20 frames (two rows of cells), a mirrored run, two palettes from base 3.
  TempFolder folder;
  WriteOldRoms(folder);
  // 5 x 4 frames of 40 x 36. Columns 3 and 4 mirror columns 1 and 0, and frames 5, 10 and 15
  // repeat frame 0.
  const Sheet sheet = DrawSheet(Drawing(5, 4, 40, 36, 2, 21));
  const RgbaPicture picture = RgbaOf(sheet, false);
  WritePng(folder / "sheet.png", picture, PngKind::kRgba);
  const RunResult cut = SpriteCut(folder, {"--frame=40x36", "--origin=20,36", "--palette-base=3"}, 1024, "sheet.png");
  ASSERT_EQ(cut.exit_status, 0) << cut.output;
  // TileView gets the same palette base, since the entries hold palette numbers from 3 on while
  // the Palettes file begins with the first palette used.
  const RunResult view = RunProgram(TILEVIEW_PATH, {"--palette-base=3", "frames", kOutputs[5], kOutputs[0], kOutputs[1],
                                                    kOutputs[2], kOutputs[3], kOutputs[4], "frames.png"}, folder.path);
  ASSERT_EQ(view.exit_status, 0) << view.output;
  EXPECT_EQ(view.output, "");
  // The extent, from the entries' places and sizes.
  const FramesTable table = ReadFramesTable(ReadBytes(folder / kOutputs[5]));
  // Starts inside out, so that the first entry sets all four sides.
  int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
  for (const FramesEntry& e : table.entries) {
    left = std::min(left, e.x), top = std::min(top, e.y);
    // Bits 8 to 11 hold the width and bits 12 to 15 the height in blocks, each less one, so 1 is
    // added before the 16 pixels a block. The right and bottom sides are one past the last pixel.
    right = std::max(right, e.x + 16 * static_cast<int>((e.attribute >> 8 & 15) + 1));
    bottom = std::max(bottom, e.y + 16 * static_cast<int>((e.attribute >> 12 & 15) + 1));
  }
  const int cell_w = right - left, cell_h = bottom - top;
  const DecodedPng png = DecodePng(folder / "frames.png");
  ASSERT_EQ(png.colour_type, PNG_COLOR_TYPE_RGBA);
  // The picture is 16 cells wide. The 20 frames fill the first row and 4 cells of the second, and
  // the 12 cells left over stay clear.
  ASSERT_EQ(png.width, static_cast<uint32_t>(16 * cell_w));
  ASSERT_EQ(png.height, static_cast<uint32_t>(2 * cell_h));
  // What each pixel should be: the sheet's frames as drawn, placed so.
  Bytes expected(static_cast<size_t>(png.width) * png.height * 4, 0);
  const std::vector<uint16_t> board = BoardView(picture);
  for (int f = 0; f < 20; ++f) {
    // The source frame is found by 5 to a row, as the sheet has them; its cell below by 16 to a
    // row, as TileView lays them out.
    const FramePixels frame = SourceFrame(board, sheet.width, f % 5 * 40, f / 5 * 36, 40, 36, 20, 36);
    for (const auto& [at, colour] : frame) {
      // Places count from the frame's origin and can be negative. Taking off left and top moves
      // the extent's corner to the cell's corner by the same amount in each cell, so every origin
      // falls on the same place.
      const size_t x = static_cast<size_t>(f % 16 * cell_w + at.first - left), y = static_cast<size_t>(f / 16 * cell_h + at.second - top);
      uint8_t* p = expected.data() + (y * png.width + x) * 4;
      p[0] = static_cast<uint8_t>((colour >> 8) * 17), p[1] = static_cast<uint8_t>((colour >> 4 & 15) * 17);
      p[2] = static_cast<uint8_t>((colour & 15) * 17), p[3] = 255;
    }
  }
  size_t differ = 0;
  for (size_t i = 0; i < expected.size(); i += 4) {
    // Four bytes a pixel, so alpha is compared too and a clear pixel must be clear in both.
    if (std::equal(expected.begin() + static_cast<std::ptrdiff_t>(i), expected.begin() + static_cast<std::ptrdiff_t>(i) + 4,
                   png.indices.begin() + static_cast<std::ptrdiff_t>(i))) {
      continue;
    }
    // Reports the place of the first difference alone; the count after the loop tells how many
    // there are.
    if (differ++ == 0) ADD_FAILURE() << "first differing pixel " << (i / 4) % png.width << "," << (i / 4) / png.width;
  }
  EXPECT_EQ(differ, 0u);
}

TEST(TileViewFrames, RefusesAFramesFileThatIsNotOne) {
  TempFolder folder;
  FillRoms(folder);
  WriteBytes(folder / "one.pal", Bytes(32, 0));
  // Two frame records need 2 + 2 x 6 = 14 bytes, and this file has 8.
  WriteBytes(folder / "short.frames", HexBytes("0002 0000 0001 0001"));
  ExpectTileViewRefuses(folder, {"frames", "short.frames", "rom1", "rom2", "rom3", "rom4", "one.pal", "out.png"},
                        "Frames file short.frames holds 8 bytes, not the 14 of 2 frame records and whole entries of 8.\n");
  // The palette is the low five bits of the attribute, here 1, while one.pal has 32 bytes and so
  // palette 0 alone.
  WriteBytes(folder / "palette.frames", HexBytes("0001 0000 0001 0001  0000 0000 0000 0001"));
  ExpectTileViewRefuses(folder, {"frames", "palette.frames", "rom1", "rom2", "rom3", "rom4", "one.pal", "out.png"},
                        "Entry 0 of frame 0 in palette.frames uses palette 1, which the palette file does not hold.\n");
  // 2 x 2 blocks from code 0x3FF1: 0x3FF1, 0x3FF2, 0x4001 and 0x4002.
  WriteBytes(folder / "codes.frames", HexBytes("0001 0000 0001 0001  0000 0000 3FF1 1100"));
  // The second row of blocks starts 16 codes on, at 0x4001, and ends at 0x4002, which is 16386.
  // The images hold 16384 codes, so the last valid one is 0x3FFF.
  ExpectTileViewRefuses(folder, {"frames", "codes.frames", "rom1", "rom2", "rom3", "rom4", "one.pal", "out.png"},
                        "Entry 0 of frame 0 in codes.frames shows codes up to 16386, past the 16384 the images hold.\n");
}

// A row of frames is drawn a few picture rows at a time: frames as large as
// the Frames file's places allow (65536 pixels a side) would otherwise hold
// the whole row, gigabytes. Here one frame of 8192 x 8192, whose whole row
// is 256 MiB of RGBA.
TEST(TileViewFrames, ALargeFrameIsDrawnWithoutHoldingItsWholeRow) {
  // 64 MiB, a quarter of what the whole row would take, as ru_maxrss counts kilobytes on Linux.
  constexpr long kMostKilobytes = 64 * 1024;
  rusage before = {};
  getrusage(RUSAGE_CHILDREN, &before);
  // For children the system reports the largest one waited for so far, a number that never falls.
  // If an earlier program was already over the limit, this run couldn't be told apart from it.
  if (before.ru_maxrss >= kMostKilobytes) GTEST_SKIP() << "an earlier program of this run already took that much";
  TempFolder folder;
  FillRoms(folder);
  WriteBytes(folder / "one.pal", Bytes(32, 0));
  // One frame, entries of one block at 0,0 and at 8176,8176.
  WriteBytes(folder / "large.frames", HexBytes("0001 0000 0002 0001  0000 0000 0000 0000  1FF0 1FF0 0000 0000"));
  // 1FF0 is 8176, and the block there ends at 8192. Two small blocks in opposite corners are
  // enough to make the extent 8192 x 8192.
  const RunResult run = RunProgram(
      TILEVIEW_PATH, {"frames", "large.frames", "rom1", "rom2", "rom3", "rom4", "one.pal", "out.png"}, folder.path);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, "");
  rusage after = {};
  getrusage(RUSAGE_CHILDREN, &after);
  // The figure covers the earlier children too, but they were below the limit, so going over it
  // can only come from this run.
  EXPECT_LT(after.ru_maxrss, kMostKilobytes);
}

// ---- Refusals ----

struct Refusal {
  // Names the test, so it must be unique and made of letters and digits.
  const char* name;
  std::vector<std::string> options;
  // Text and not a number, so that it reaches the program exactly as written in the case.
  std::string offset;
  std::string sheet;  // "sheet.png" (48 x 32) unless it names a case below
  std::string expected;
};

// A PNG of 48 x 32; crowded, 32 x 16 pixels of it hold 16 colours in every
// 4 x 4 square, so that however the blocks are placed one holds them all.
RgbaPicture RefusalSheet(bool crowded) {
  // The crowded part is two blocks, 16 to 47 across and 0 to 15 down, with colours 0x100 to 0x10F
  // repeating every 4 pixels both ways. That is one colour more than the 15 a palette has besides
  // transparency.
  return Paint(48, 32, [crowded](int x, int y) {
    if (crowded && x >= 16 && y < 16) return static_cast<uint16_t>(0x100 + x % 4 + 4 * (y % 4));
    return static_cast<uint16_t>(x + y < 40 ? 0x0F0 : kSeeThrough);
  });
}

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class SpriteCutRefusal : public ::testing::TestWithParam<Refusal> {};

// Runs one refused command and checks for exit status 1, the exact message and a folder left as it
// was.
TEST_P(SpriteCutRefusal, OneLineAndNothingWritten) {
  const Refusal& c = GetParam();
  TempFolder folder;
  WriteOldRoms(folder);
  // An old Palettes file of three bytes, to show that a refusal also leaves alone an output that
  // already exists.
  WriteBytes(folder / kOutputs[4], Bytes{1, 2, 3});
  WritePng(folder / "sheet.png", RefusalSheet(false), PngKind::kRgba);
  WritePng(folder / "crowded.png", RefusalSheet(true), PngKind::kRgba);
  // 33 x 33 cells, every other one holding one pixel: 545 entries.
  WritePng(folder / "many.png", Paint(528, 528, [](int x, int y) {
             // Single pixels at the corners of every other cell, as on a chessboard: of 33 x 33 =
             // 1089 cells, 545 hold one. No two are near enough to share a block or to join in one
             // entry.
             return static_cast<uint16_t>(x % 16 == 0 && y % 16 == 0 && (x / 16 + y / 16) % 2 == 0 ? 0x0F0 : kSeeThrough);
           }), PngKind::kRgba);
  // 256 x 256 pixels cut 1 x 1 are 65536 frames, one more than a Frames file holds.
  WritePng(folder / "tiny.png", Paint(256, 256, [](int, int) { return kSeeThrough; }), PngKind::kRgba);
  // Two blocks of 15 colours each with none in common, so together they need two palettes.
  WritePng(folder / "palettes.png", Paint(32, 16, [](int x, int y) {
             return static_cast<uint16_t>((x < 16 ? 0x100 : 0x200) + (x + y) % 15);
           }), PngKind::kRgba);
  // Calls the program directly, with the options first and then the case's offset as text.
  std::vector<std::string> arguments = c.options;
  arguments.push_back(c.offset);
  arguments.push_back(c.sheet);
  arguments.insert(arguments.end(), kOutputs.begin(), kOutputs.end());
  const RunResult run = RunProgram(SPRITECUT_PATH, arguments, folder.path);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, c.expected);
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(SameBytes(ReadBytes(folder / kOutputs[static_cast<size_t>(i)]),
                          PatternBytes(kImage, 60u + static_cast<uint32_t>(i))));
  }
  EXPECT_TRUE(SameBytes(ReadBytes(folder / kOutputs[4]), (Bytes{1, 2, 3})));
  EXPECT_FALSE(FileExists(folder / kOutputs[5]));
  // Four ROM images, the Palettes file and five pictures make 10. All pictures are written for
  // every case so that this number holds; a new one here changes it. A temporary file left by the
  // program would show up as an eleventh.
  EXPECT_EQ(FolderEntries(folder.path).size(), 10u) << "no file left behind";
}

// Each case breaks one rule and quotes the whole message. Offset 524320 is a multiple of 32, so
// its range is what fails; 524288 is accepted as an offset but leaves no code to write. No
// sheet.json is in the folder for FrameWithAseprite, so the clash of options has to be found
// before that file is opened.
const Refusal kRefusals[] = {
    {"GridNotDividing", {"--frame=20x16"}, "0", "sheet.png",
     "sheet.png is 48 x 32 pixels, not a whole number of 20 x 16 frames each way.\n"},
    {"TooManyFrames", {"--frame=16x16", "--frames=7"}, "0", "sheet.png",
     "--frames 7 is more than the 6 frames of the grid of sheet.png.\n"},
    {"GridOfMoreFramesThanTheFileHolds", {"--frame=1x1"}, "0", "tiny.png",
     "--frame 1x1 cuts tiny.png into 65536 frames; the Frames file holds at most 65535 (--frames N takes the first "
     "N).\n"},
    {"FramesWithoutGrid", {"--frames=2"}, "0", "sheet.png", "--frames needs --frame: it counts the frames of a grid.\n"},
    {"FrameWithAseprite", {"--aseprite=sheet.json", "--frame=16x16"}, "0", "sheet.png",
     "--frame and --frames don't go together with --aseprite: the Aseprite file names the frames.\n"},
    {"BadFrame", {"--frame=16"}, "0", "sheet.png",
     "--frame must be a width and a height in pixels, WxH such as 32x48 (1 to 32768 each), not \"16\".\n"},
    {"ZeroFrame", {"--frame=0x16"}, "0", "sheet.png",
     "--frame must be a width and a height in pixels, WxH such as 32x48 (1 to 32768 each), not \"0x16\".\n"},
    {"OriginOneNumber", {"--origin=16"}, "0", "sheet.png",
     "--origin must be two whole numbers X,Y in pixels such as 16,32, not \"16\".\n"},
    {"OriginNotNumbers", {"--origin=a,b"}, "0", "sheet.png",
     "--origin must be two whole numbers X,Y in pixels such as 16,32, not \"a,b\".\n"},
    {"OriginThreeNumbers", {"--origin=1,2,3"}, "0", "sheet.png",
     "--origin must be two whole numbers X,Y in pixels such as 16,32, not \"1,2,3\".\n"},
    {"Layout", {"--layout=rows"}, "0", "sheet.png", "--layout must be blocks or tiles, not \"rows\".\n"},
    {"PaletteBase", {"--palette-base=32"}, "0", "sheet.png",
     "--palette-base must be a whole number from 0 to 31, not \"32\".\n"},
    {"Transparent", {"--transparent=12345"}, "0", "sheet.png",
     "--transparent must be a colour of six hex digits RRGGBB, not \"12345\".\n"},
    {"TransparentWithRows", {"--transparent=FF00FF", "--palette-rows"}, "0", "sheet.png",
     "--transparent and --palette-rows don't go together: with palette rows pen 15 is transparent.\n"},
    {"UnknownOption", {"--frob"}, "0", "sheet.png", "Unknown option --frob; SpriteCut --help lists the options.\n"},
    {"OffsetNotMultiple", {}, "48", "sheet.png",
     "Offset 48 is not a multiple of 32, the bytes a sprite code takes in each image.\n"},
    {"OffsetPastImages", {}, "524320", "sheet.png", "Offset must be from 0 to 524288, not 524320.\n"},
    {"NoRoomPastOffset", {}, "524288", "sheet.png",
     "The blocks of sheet.png, from Offset 524288, do not fit in the 524288-byte ROM images (codes to 16383).\n"},
    {"CrowdedBlock", {"--frame=48x32"}, "0", "crowded.png",
     "Frame 0 of crowded.png (at pixel 0,0): the 16 x 16 block at pixel 16,0 of the sheet has more than 15 colours "
     "besides transparency, and no other placement of the blocks keeps each within 15, the first of 2 blocks over 15 "
     "(--fit K redraws the picture in K palettes).\n"},
    {"MissingSheet", {}, "0", "none.png", "Unable to open none.png: No such file or directory.\n"},
    {"MoreThan256Entries", {}, "0", "many.png",
     "Frame 0 of many.png (at pixel 0,0) needs 545 object entries; the board shows at most 256.\n"},
    {"TooFewPalettes", {"--palette-base=31", "--frame=16x16"}, "0", "palettes.png",
     "The frames of palettes.png need 2 palettes; from --palette-base 31 the objects have 1 (--fit K redraws the "
     "picture in K palettes).\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SpriteCutRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& param) { return std::string(param.param.name); });

// A grid holds a row of frames at once: a row over the pixels a sheet held
// whole may take is refused as the whole sheet is, before it is read.
TEST(SpriteCutRefusal, RowOfFramesOverWhatIsHeldAtOnce) {
  TempFolder folder;
  WriteOldRoms(folder);
  // 16777216 pixels would be 2048 lines of 8192, so this sheet is 8 lines too high.
  const int width = 8192, height = 2056;  // 16842752 pixels, over 16777216
  Bytes palette(768, 0);
  WriteIndexedPng(folder / "tall.png", width, height, Bytes(static_cast<size_t>(width) * height, 0), palette, 256);
  // The frames are as high as the sheet, so its one row of frames is the whole picture.
  const RunResult run = SpriteCut(folder, {"--frame=64x2056"}, 0, "tall.png");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output,
            "tall.png is 8192 pixels wide: a row of its frames 2056 pixels high is 16842752 pixels, more than the "
            "16777216 SpriteCut holds at once.\n");
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(SameBytes(ReadBytes(folder / kOutputs[static_cast<size_t>(i)]),
                          PatternBytes(kImage, 60u + static_cast<uint32_t>(i))));
  }
  EXPECT_FALSE(FileExists(folder / kOutputs[4]));
  EXPECT_FALSE(FileExists(folder / kOutputs[5]));
}

// Compares the two programs with each other and not with a fixed text, so the message can be
// reworded as long as both give the same one.
TEST(SpriteCutRefusal, BadPictureAsSceneCutRefusesIt) {
  TempFolder folder;
  // The eight bytes every PNG begins with and two more, too few for a first chunk.
  WriteBytes(folder / "bad.png", HexBytes("89504E470D0A1A0A 0000"));
  const RunResult sprite = SpriteCut(folder, {}, 0, "bad.png");
  const RunResult scene = RunProgram(SCENECUT_PATH, {"16", "0", "bad.png", "a", "b", "c", "d", "e", "f"}, folder.path);
  EXPECT_EQ(sprite.exit_status, 1);
  EXPECT_EQ(scene.exit_status, 1);
  EXPECT_EQ(sprite.output, scene.output);
}

TEST(SpriteCutRefusal, WrongArgumentCountPrintsUsage) {
  TempFolder folder;
  // Two arguments where the command needs eight, so the usage text is all that is printed.
  const RunResult run = RunProgram(SPRITECUT_PATH, {"0", "sheet.png"}, folder.path);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, kUsage);
}

}  // namespace

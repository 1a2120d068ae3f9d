// SceneCut run as a user runs it, on files in a fresh folder: every scene is
// rebuilt from the Map, Palettes and ROM images the way the board shows it
// and held against the picture as drawn, rounded to the board's colours.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "tests/scene_support.h"

namespace {

// Bytes in one ROM image. Below it is also the length to which images made from nothing are
// filled.
constexpr size_t kImage = 524288;
const std::vector<std::string>& kOutputs = kSceneOutputs;

using Random = XorShiftRandom;

// An 8-bit component that the board rounds to n.
uint8_t ComponentFor(uint32_t n, Random& random) {
  // Level n stands for 17 * n, and a component rounds to (v + 8) / 17, so values up to 8 either
  // side still give n. For n = 5 that is 77 to 93: 85 / 17 = 5 and 101 / 17 = 5. At 0 and 15 one
  // side is cut off to stay within a byte.
  const int low = n == 0 ? 0 : -8, high = n == 15 ? 0 : 8;
  return static_cast<uint8_t>(static_cast<int>(17 * n) + low + static_cast<int>(random.Next(static_cast<uint32_t>(high - low + 1))));
}

// A scene as an artist draws one: palettes of 15 board colours each (no
// colour in two palettes), motifs of one palette each, the first motif of
// every palette using all 15 colours, cells of motifs placed with flips.
// Transparent pixels have alpha below 128 and a colour of their own, or the
// key colour; opaque ones alpha from 128 up.
struct SceneDrawing {
  // Width and height must be multiples of tile_size, because DrawScene fills whole cells and
  // leaves a remainder at zero.
  int width = 0, height = 0, tile_size = 16, palettes = 3;
  bool flips = true;
  bool grey = false;         // red = green = blue
  bool keyed = false;        // transparent pixels in kKey, alpha 255
  bool opaque = false;       // no transparent pixels
  uint32_t seed = 1;
};
// DrawScene writes this same colour as separate bytes, in the palette's last entry and in keyed
// pixels, and the tests pass it to --transparent as text. They all have to change together.
constexpr uint32_t kKey = 0xFF00FF;

// The same scene in two forms, so RGBA, RGB and grey writers and the indexed ones can be given one
// drawing.
struct DrawnScene {
  RgbaPicture picture;
  Bytes indices;  // the picture as indices into palette, where it has 256 colours or fewer
  Bytes palette;  // 768 bytes; the key colour at 255
};

// Chooses the colours, then the motifs' pens, then places a motif in each cell. The seed alone
// decides the outcome, and adding or moving a random draw changes what comes after it.
DrawnScene DrawScene(const SceneDrawing& drawing) {
  Random random{drawing.seed * 2654435761u + 7};
  const int k = drawing.palettes;
  std::vector<uint32_t> board_colours;
  if (drawing.grey) {
    for (uint32_t n = 0; n < 16; ++n) board_colours.push_back(n * 0x111);
  } else {
    for (uint32_t c = 0; c < 4096; ++c) board_colours.push_back(c);
    // Shuffles the 4096 board colours, each present once. Taking the first 15 * k of them then
    // gives palettes that share no colour.
    for (size_t i = board_colours.size() - 1; i > 0; --i) std::swap(board_colours[i], board_colours[random.Next(static_cast<uint32_t>(i + 1))]);
  }
  DrawnScene scene;
  scene.palette.assign(768, 0);
  // Entry 255 starts at byte 3 * 255 = 765. Red and blue are set and green stays 0, which makes
  // the key colour.
  scene.palette[765] = 0xFF, scene.palette[767] = 0xFF;
  std::vector<std::array<uint8_t, 3>> colours;
  for (int i = 0; i < 15 * k; ++i) {
    // The modulo matters for grey scenes, which have just 16 colours to draw from. With one
    // palette the first 15 are taken and none repeats.
    const uint32_t c = board_colours[static_cast<size_t>(i) % board_colours.size()];
    std::array<uint8_t, 3> rgb = {ComponentFor(c >> 8, random), ComponentFor(c >> 4 & 15, random), ComponentFor(c & 15, random)};
    // Three separate draws could differ by a few units within one board level, which would no
    // longer be grey, so red's value is used for all three.
    if (drawing.grey) rgb[1] = rgb[2] = rgb[0];
    colours.push_back(rgb);
    // Unchecked, so 15 * k must not exceed 255. At k = 17 the colours end at entry 254, right
    // below the key colour.
    for (int j = 0; j < 3; ++j) scene.palette[static_cast<size_t>(3 * i + j)] = rgb[static_cast<size_t>(j)];
  }
  // Three motifs for each palette; motif m takes its colours from palette m % k.
  const int t = drawing.tile_size, motifs = 3 * k;
  std::vector<Bytes> pens(static_cast<size_t>(motifs));
  for (int m = 0; m < motifs; ++m) {
    for (int i = 0; i < t * t; ++i) {
      // Pen 15 is the transparent one, so an opaque scene draws from pens 0 to 14.
      uint8_t pen = static_cast<uint8_t>(random.Next(drawing.opaque ? 15 : 16));
      // The first 15 pixels of motifs 0 to k - 1 are pens 0 to 14 in order, so a cell showing such
      // a motif needs its whole palette.
      if (m < k && i < 15) pen = static_cast<uint8_t>(i);  // every colour of its palette
      pens[static_cast<size_t>(m)].push_back(pen);
    }
  }
  scene.picture.width = drawing.width;
  scene.picture.height = drawing.height;
  scene.picture.pixels.assign(static_cast<size_t>(drawing.width * drawing.height * 4), 0);
  scene.indices.assign(static_cast<size_t>(drawing.width * drawing.height), 0);
  for (int cy = 0; cy < drawing.height / t; ++cy) {
    for (int cx = 0; cx < drawing.width / t; ++cx) {
      // Motifs are placed at random, so nothing makes each palette appear. That is why the tests
      // treat the drawn palette count as an upper bound.
      const int m = static_cast<int>(random.Next(static_cast<uint32_t>(motifs)));
      // Bit 0 mirrors left to right and bit 1 top to bottom, so 3 turns the motif half round.
      const uint32_t flip = drawing.flips ? random.Next(4) : 0;
      for (int y = 0; y < t; ++y) {
        for (int x = 0; x < t; ++x) {
          // A mirrored cell reads its motif from the far side: with 16-pixel tiles, x = 0 takes
          // column 15.
          const int from_x = (flip & 1) ? t - 1 - x : x, from_y = (flip & 2) ? t - 1 - y : y;
          const uint8_t pen = pens[static_cast<size_t>(m)][static_cast<size_t>(from_y * t + from_x)];
          const size_t at = static_cast<size_t>((cy * t + y) * drawing.width + cx * t + x);
          uint8_t* out = scene.picture.pixels.data() + 4 * at;
          // The indexed form marks transparency with entry 255, whichever form the RGBA pixels
          // take.
          if (pen == 15) {
            scene.indices[at] = 255;
            if (drawing.keyed) {
              out[0] = 0xFF, out[1] = 0, out[2] = 0xFF, out[3] = 0xFF;
            } else {
              // Transparent pixels get random colours. If SceneCut counted them, tiles would go
              // over 15 colours or equal tiles would look different.
              out[0] = static_cast<uint8_t>(random.Next(256)), out[1] = static_cast<uint8_t>(random.Next(256));
              out[2] = drawing.grey ? out[1] : static_cast<uint8_t>(random.Next(256));
              // Blue was already copied from green, so this makes all three equal, which a grey
              // writer needs.
              if (drawing.grey) out[0] = out[1];
              // Alpha from 0 to 127 here and from 128 to 255 for opaque pixels covers both sides
              // of the threshold.
              out[3] = static_cast<uint8_t>(random.Next(128));
            }
          } else {
            // Each palette takes 15 entries of the shared list: with k = 3, motif 4 uses palette
            // 1, and its pen 2 is entry 17.
            const size_t index = static_cast<size_t>((m % k) * 15 + pen);
            scene.indices[at] = static_cast<uint8_t>(index);
            const auto& rgb = colours[index];
            out[0] = rgb[0], out[1] = rgb[1], out[2] = rgb[2];
            out[3] = drawing.keyed ? 0xFF : static_cast<uint8_t>(128 + random.Next(128));
          }
        }
      }
    }
  }
  return scene;
}

// The line before "Next Offset = N" and that line, parsed.
struct Report {
  unsigned tiles = 0, palettes = 0;
  // Stays -1 when the output has no such line, which no real offset can equal.
  int next_offset = -1;
};
// Reads lines such as "two.png: 2 x 1 cells, 2 tiles in 1 code, 1 palette" and "Next Offset = 32".
// It returns a value, so it can't use ASSERT; it records the failure with EXPECT and returns what
// it has parsed so far.
Report ParseReport(const std::string& output, int tile_size) {
  Report report;
  const size_t next = output.rfind("Next Offset = ");
  EXPECT_NE(next, std::string::npos) << output;
  if (next == std::string::npos) return report;
  EXPECT_EQ(output.back(), '\n');
  // 14 is the length of "Next Offset = ". stoi stops at the newline after the number.
  report.next_offset = std::stoi(output.substr(next + 14));
  const size_t cells = output.find(" cells, ");
  EXPECT_NE(cells, std::string::npos) << output;
  if (cells == std::string::npos) return report;
  // 8 is the length of " cells, ", so rest begins with the number of tiles.
  const std::string rest = output.substr(cells + 8);
  report.tiles = static_cast<unsigned>(std::stoul(rest));
  // The words "in 1 code" have no comma before them, so the first comma in rest comes before the
  // palettes in both forms of the line.
  const size_t comma = rest.find(", ");
  if (comma != std::string::npos) report.palettes = static_cast<unsigned>(std::stoul(rest.substr(comma + 2)));
  (void)tile_size;
  return report;
}

// The file form a scene is saved in, which also decides how transparency is marked: by alpha, by
// the key colour or not at all.
enum class Writer { kPngRgba, kPngRgbKeyed, kPngGreyAlpha, kPngGrey, kPcxKeyed, kPngIndexedKeyed };

// One scene and the way to save and cut it. offset is in bytes and must be a multiple of the
// stride worked out in the test.
struct RoundTrip {
  const char* name;
  Writer writer;
  int tile_size;
  bool pages;
  int width, height, palettes;
  bool flips;
  uint32_t palette_base;
  int offset;
};

// The sizes reach past edges on purpose. 1040 / 16 is 65 columns and 2080 / 32 is 65 rows, one
// more than the 64 of a page; 72 / 8 is 9, an odd number of columns. Base 29 with 3 palettes ends
// on palette 31, the last one. Offset 160 at 8 x 8 is code 10, 224 at 16 x 16 is code 7 and 1280
// at 32 x 32 is code 10.
const RoundTrip kRoundTrips[] = {
    {"Scroll1Pages", Writer::kPngRgba, 8, true, 160, 80, 3, true, 0, 160},
    {"Scroll1EntriesOddColumns", Writer::kPngRgba, 8, false, 72, 40, 2, true, 0, 0},
    {"Scroll2PagesTwoAcross", Writer::kPngRgba, 16, true, 1040, 64, 4, true, 0, 224},
    {"Scroll2Entries", Writer::kPngRgba, 16, false, 96, 48, 3, true, 0, 0},
    {"Scroll3PagesTwoDown", Writer::kPngRgba, 32, true, 128, 2080, 3, true, 0, 1280},
    {"Scroll3Entries", Writer::kPngRgba, 32, false, 96, 64, 2, true, 0, 0},
    {"NoFlips", Writer::kPngRgba, 16, true, 128, 128, 3, false, 0, 0},
    {"PaletteBase29", Writer::kPngRgba, 16, false, 128, 64, 3, true, 29, 0},
    {"RgbWithKeyColour", Writer::kPngRgbKeyed, 16, true, 64, 64, 2, true, 0, 0},
    {"GreyWithAlpha", Writer::kPngGreyAlpha, 8, true, 64, 64, 1, true, 0, 0},
    {"GreyOpaque", Writer::kPngGrey, 16, false, 64, 32, 1, true, 0, 0},
    {"Pcx256WithKeyColour", Writer::kPcxKeyed, 16, true, 96, 64, 4, true, 3, 64},
    {"IndexedPngWithKeyColour", Writer::kPngIndexedKeyed, 8, false, 48, 24, 2, true, 0, 32},
};

// GoogleTest calls this to show the parameter. Without it a failure would print the struct as raw
// bytes.
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

class SceneRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Draws a scene, saves it in the case's form, runs SceneCut, rebuilds the view from the written
// files and compares that with the drawing. Then it checks the report and the bytes around the
// tiles.
TEST_P(SceneRoundTrip, TheBoardShowsTheSceneAsDrawn) {
  const RoundTrip& c = GetParam();
  SceneDrawing drawing;
  drawing.width = c.width, drawing.height = c.height, drawing.tile_size = c.tile_size;
  drawing.palettes = c.palettes, drawing.flips = c.flips;
  drawing.grey = c.writer == Writer::kPngGreyAlpha || c.writer == Writer::kPngGrey;
  // These three forms are written without alpha, so their transparent pixels have to carry the key
  // colour.
  drawing.keyed = c.writer == Writer::kPngRgbKeyed || c.writer == Writer::kPcxKeyed || c.writer == Writer::kPngIndexedKeyed;
  // Plain grey has neither alpha nor a place for a magenta key, so this scene has no transparent
  // pixels.
  drawing.opaque = c.writer == Writer::kPngGrey;
  drawing.seed = static_cast<uint32_t>(c.width + c.tile_size);
  DrawnScene drawn = DrawScene(drawing);
  TempFolder folder;
  WriteOldSceneRoms(folder);
  std::string picture = "scene.png";
  std::vector<std::string> options;
  switch (c.writer) {
    case Writer::kPngRgba:
      WritePng(folder / picture, drawn.picture, PngKind::kRgba);
      break;
    case Writer::kPngRgbKeyed:
      WritePng(folder / picture, drawn.picture, PngKind::kRgb);
      // The key is written in a different way in each keyed case: with a hash and mixed case here,
      // then in capitals, then in small letters joined by "=". All should mean the same colour.
      options = {"--transparent", "#ff00FF"};
      break;
    case Writer::kPngGreyAlpha:
      WritePng(folder / picture, drawn.picture, PngKind::kGreyAlpha);
      break;
    case Writer::kPngGrey:
      WritePng(folder / picture, drawn.picture, PngKind::kGrey);
      break;
    case Writer::kPcxKeyed:
      picture = "scene.pcx";
      WriteBytes(folder / picture, MakeIndexedPcx(c.width, c.height, drawn.indices, drawn.palette));
      options = {"--transparent", "FF00FF"};
      break;
    case Writer::kPngIndexedKeyed:
      // All 256 palette entries are written, since transparent pixels use index 255.
      WriteIndexedPng(folder / picture, c.width, c.height, drawn.indices, drawn.palette, 256);
      options = {"--transparent=ff00ff"};
      break;
  }
  // Pages are what SceneCut writes when no format is given, so just the entries cases need an
  // option.
  if (!c.pages) options.push_back("--format=entries");
  if (!c.flips) options.push_back("--no-flip");
  if (c.palette_base != 0) options.insert(options.end(), {"--palette-base", std::to_string(c.palette_base)});

  RunResult run = RunSceneCut(folder, options, c.tile_size, c.offset, picture);
  // An ASSERT, because after a failed run there would be no palette or map to rebuild from.
  ASSERT_EQ(run.exit_status, 0) << run.output;
  const int columns = c.width / c.tile_size, rows = c.height / c.tile_size;
  EXPECT_EQ(run.output.substr(0, run.output.find(" cells")),
            picture + ": " + std::to_string(columns) + " x " + std::to_string(rows));
  const Report report = ParseReport(run.output, c.tile_size);

  // The bytes one code takes in each image: 16 for 8 x 8, 32 for 16 x 16 and 128 for 32 x 32. An 8
  // x 8 tile fills half of its code's 16 bytes, Rom2 and Rom4 or Rom1 and Rom3.
  const int stride = c.tile_size == 32 ? 128 : 2 * c.tile_size;
  // Codes count from the start of the images, so a scene cut from Offset 224 with 16 x 16 tiles
  // begins at code 7.
  const uint32_t first_code = static_cast<uint32_t>(c.offset / stride);
  SceneFiles files = ReadSceneFiles(folder, kOutputs);
  BoardScene board = RebuildScene(files, c.tile_size, c.pages, columns, rows, c.palette_base, first_code);
  // Made from the pixels as drawn and nothing SceneCut wrote, so a mistake in the cut can't show
  // up on both sides.
  const std::vector<uint16_t> expected = BoardView(drawn.picture, drawing.keyed, kKey);
  EXPECT_EQ(CellsUnlike(board.pixels, expected, c.width, c.height, c.tile_size), 0);
  EXPECT_TRUE(board.padding_see_through);

  // No more tiles than the distinct ones up to flips, and the blank; no more
  // palettes than the scene was drawn with.
  const size_t distinct = DistinctTilesUpToFlips(expected, c.width, c.height, c.tile_size, c.flips);
  // The allowance is for the blank tile that fills a page past the picture. For 8 x 8 it may be
  // needed in both column halves, hence 2. Entries have no cells past the picture and get none.
  EXPECT_LE(report.tiles, distinct + (c.pages ? (c.tile_size == 8 ? 2 : 1) : 0));
  EXPECT_LE(report.palettes, static_cast<unsigned>(c.palettes));
  // A palette is 16 words of two bytes, and just the palettes in use are written.
  EXPECT_EQ(files.palettes.size(), 32u * report.palettes);
  const uint32_t codes = report.next_offset > c.offset ? static_cast<uint32_t>((report.next_offset - c.offset) / stride) : 0;
  // The division above rounds down, so this fails if Next Offset isn't a whole number of strides
  // past Offset.
  EXPECT_EQ(report.next_offset, c.offset + static_cast<int>(codes) * stride);
  // back() on an empty vector is undefined, so the test stops here if no code was found.
  ASSERT_FALSE(board.codes_used.empty());
  // A code at or past first_code + codes would point at bytes this run didn't write.
  EXPECT_LT(board.codes_used.back(), first_code + codes);
  // From 16 x 16 up each tile has its own code. At 8 x 8 two tiles can share one, so the counts
  // may differ.
  if (c.tile_size != 8) {
    EXPECT_EQ(report.tiles, codes);
  }

  // Outside the tiles' bytes every image keeps what it held.
  for (int i = 0; i < 4; ++i) {
    // Seeds 40 to 43 are the patterns the images held before the run, one for each image.
    const Bytes old = PatternBytes(kImage, 40u + static_cast<uint32_t>(i));
    const Bytes& now = i == 0 ? files.roms.rom1 : i == 1 ? files.roms.rom2 : i == 2 ? files.roms.rom3 : files.roms.rom4;
    // Checked first because the comparisons below step through the image by offset and need it to
    // be full length.
    ASSERT_EQ(now.size(), kImage);
    EXPECT_TRUE(std::equal(now.begin(), now.begin() + c.offset, old.begin())) << "Rom" << i + 1;
    // Next Offset is the first byte a later scene may use, so from there to the end the old
    // pattern must stand.
    EXPECT_TRUE(std::equal(now.begin() + report.next_offset, now.end(), old.begin() + report.next_offset)) << "Rom" << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const ::testing::TestParamInfo<RoundTrip>& param_info) { return std::string(param_info.param.name); });

// Two cells, a tile and its mirror image, written out by hand: the tile's
// colours sorted into the palette (blue 0x00F pen 0, red 0xF00 pen 1), the
// mirror as flip X, the rest of the page the blank tile, code 1.
TEST(SceneCut, SmallSceneGivesTheseBytes) {
  RgbaPicture picture;
  picture.width = 32, picture.height = 16;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 32; ++x) {
      // The right cell reads its columns backwards: x = 16 gives 15 and x = 31 gives 0.
      const int tx = x < 16 ? x : 31 - x;
      // The clear corner, like the two coloured halves, makes the tile differ from its mirror
      // image, so the second cell can match only through a flip.
      const bool clear = tx == 0 && y == 0;
      // 0xFA isn't a multiple of 17 but rounds to 15, as (250 + 8) / 17 = 15, so the palette must
      // hold 0x00F.
      const uint8_t red = tx < 8 ? 0xFF : 0, blue = tx < 8 ? 0 : 0xFA;
      picture.pixels.insert(picture.pixels.end(), {red, 0, blue, static_cast<uint8_t>(clear ? 0 : 0xFF)});
    }
  }
  TempFolder folder;
  WritePng(folder / "two.png", picture, PngKind::kRgba);
  // No old images are put in the folder, so this also checks that they are made at full length and
  // filled with zeros.
  RunResult run = RunSceneCut(folder, {}, 16, 0, "two.png");
  ASSERT_EQ(run.exit_status, 0) << run.output;
  // The two cells share one tile and the blank is the second, so Next Offset is 2 x 32 = 64.
  EXPECT_EQ(run.output, "two.png: 2 x 1 cells, 2 tiles, 1 palette\nNext Offset = 64\n");
  // Sixteen words: the two colours in pens 0 and 1, then black for the other 14. The top four bits
  // of each word are F.
  EXPECT_TRUE(SameBytes(ReadBytes(folder / "scene.pal"), HexBytes("F00F FF00") + HexBytes("F000") * 14));
  // A page of 64 x 64 cells, four bytes each: the code, then the attributes. All start as code 1,
  // and the two cells of the picture are put in below.
  Bytes map = HexBytes("0001 0000") * 4096;
  // Cell 0 is the tile as stored: code 0, no flip, palette 0.
  for (size_t i = 0; i < 4; ++i) map[i] = HexBytes("0000 0000")[i];
  for (size_t i = 0; i < 4; ++i) map[64 + i] = HexBytes("0000 0020")[i];  // column 1: scan index 16
  EXPECT_TRUE(SameBytes(ReadBytes(folder / "scene.map"), map));
  // Left half pen 1 (plane 0) in Rom2, right half pen 0; pixel 0,0 pen 15.
  const Bytes blank = HexBytes("FF") * 32;
  // Two tiles of 32 bytes come before this, so 64 are taken off the image.
  const Bytes rest(kImage - 64, 0);
  // Rom2 holds planes 0 and 1 of the left eight pixels, a byte of each for every row. Pen 1 sets
  // plane 0, giving FF. Pixel 0,0 is pen 15, so it sets plane 1 too, giving 80 in the first row.
  EXPECT_TRUE(SameBytes(ReadBytes(folder / "gfx2"), HexBytes("FF 80") + HexBytes("FF 00") * 15 + blank + rest));
  // Planes 2 and 3 of the same pixels, where just the pen 15 corner has bits set.
  EXPECT_TRUE(SameBytes(ReadBytes(folder / "gfx4"), HexBytes("80 80") + HexBytes("00 00") * 15 + blank + rest));
  // The right half of the tile is pen 0 and comes out as zeros, while the blank tile of pen 15
  // sets every bit.
  EXPECT_TRUE(SameBytes(ReadBytes(folder / "gfx1"), Bytes(32, 0) + blank + rest));
  EXPECT_TRUE(SameBytes(ReadBytes(folder / "gfx3"), Bytes(32, 0) + blank + rest));
}

// 8 x 8 tiles: the tile of the even column in the Rom2/Rom4 half of code 0,
// the tile of the odd column in the Rom1/Rom3 half of the same code.
TEST(SceneCut, EightByEightColumnsShareCodesByHalves) {
  RgbaPicture picture;
  picture.width = 16, picture.height = 8;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x) {
      // The clear pixel is the first one of the odd tile, so it shows up as the 80 bytes in Rom1
      // and Rom3.
      const bool red = x < 8, clear = x == 8 && y == 0;
      picture.pixels.insert(picture.pixels.end(), {static_cast<uint8_t>(red ? 0xFF : 0), 0, static_cast<uint8_t>(red ? 0 : 0xFF),
                                                   static_cast<uint8_t>(clear ? 0 : 0xFF)});
    }
  }
  TempFolder folder;
  WriteOldSceneRoms(folder);
  WritePng(folder / "two.png", picture, PngKind::kRgba);
  // Offset 16 is one stride at this size, so the scene starts at code 1 and the bytes before it
  // can be checked as well.
  RunResult run = RunSceneCut(folder, {"--format", "entries"}, 8, 16, "two.png");
  ASSERT_EQ(run.exit_status, 0) << run.output;
  // Both tiles go into one code of 16 bytes, so Next Offset is 16 + 16 = 32.
  EXPECT_EQ(run.output, "two.png: 2 x 1 cells, 2 tiles in 1 code, 1 palette\nNext Offset = 32\n");
  EXPECT_TRUE(SameBytes(ReadBytes(folder / "scene.pal"), HexBytes("F00F FF00") + HexBytes("F000") * 14));
  // Both entries are code 1 with palette 0 and no flip. The column's parity, which isn't written
  // in the entry, picks the half.
  EXPECT_TRUE(SameBytes(ReadBytes(folder / "scene.map"), HexBytes("0001 0000 0001 0000")));
  // Red is pen 1 (plane 0), blue pen 0; the odd tile's pixel 0,0 pen 15.
  const std::pair<int, Bytes> expected[4] = {{0, HexBytes("80 80") + HexBytes("00 00") * 7},
                                             {1, HexBytes("FF 00") * 8},
                                             {2, HexBytes("80 80") + HexBytes("00 00") * 7},
                                             {3, Bytes(16, 0)}};
  for (const auto& [rom, tile] : expected) {
    // The whole old image with 16 bytes replaced at offset 16, so one byte written elsewhere fails
    // the comparison.
    Bytes want = PatternBytes(kImage, 40u + static_cast<uint32_t>(rom));
    std::copy(tile.begin(), tile.end(), want.begin() + 16);
    EXPECT_TRUE(SameBytes(ReadBytes(folder / kOutputs[static_cast<size_t>(rom)]), want)) << "Rom" << rom + 1;
  }
}

// The blank tile of pen 15 is stored once, only where a page has cells past
// the picture (for 8 x 8, only in the half of the columns that have them), and
// not at all when the picture has a transparent tile of its own.
TEST(SceneCut, TheBlankTileIsStoredOnlyWherePagesNeedIt) {
  struct Case {
    const char* name;
    int tile_size, width, height;
    bool pages, clear_cell;
    std::string summary;
  };
  // 1024 / 16 fills the page's 64 cells each way, so no blank is added. In the 8 x 8 cases the one
  // pattern is stored for even and for odd columns, 2 tiles. With 63 columns just odd column 63 is
  // empty, so one blank makes 3; with 63 rows both parities have empty cells, so two blanks make
  // 4.
  const Case cases[] = {
      {"WholePage", 16, 1024, 1024, true, false, "64 x 64 cells, 1 tile, 1 palette"},
      {"WholePageWithAClearCell", 16, 1024, 1024, true, true, "64 x 64 cells, 2 tiles, 1 palette"},
      {"PagePastThePicture", 16, 32, 16, true, false, "2 x 1 cells, 2 tiles, 1 palette"},
      {"PagePastThePictureWithAClearCell", 16, 32, 16, true, true, "2 x 1 cells, 2 tiles, 1 palette"},
      {"EntriesNeedNoBlank", 16, 32, 16, false, false, "2 x 1 cells, 1 tile, 1 palette"},
      {"OddColumnPastThePicture", 8, 504, 512, true, false, "63 x 64 cells, 3 tiles in 2 codes, 1 palette"},
      {"RowsPastThePicture", 8, 512, 504, true, false, "64 x 63 cells, 4 tiles in 2 codes, 1 palette"},
      {"EightByEightEntries", 8, 16, 8, false, false, "2 x 1 cells, 2 tiles in 1 code, 1 palette"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RgbaPicture picture;
    picture.width = c.width, picture.height = c.height;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        // Clears the first cell alone. It then serves as the blank tile, which keeps
        // PagePastThePictureWithAClearCell at 2 tiles instead of 3.
        const bool clear = c.clear_cell && x < c.tile_size && y < c.tile_size;
        // Sixteen columns give reds 0 to 240 in steps of 16, but 128 and 144 both round to 8, so
        // the tile has 15 board colours and just fits a palette.
        picture.pixels.insert(picture.pixels.end(), {static_cast<uint8_t>(x % c.tile_size * 16), 0x40, 0x80,
                                                     static_cast<uint8_t>(clear ? 0 : 0xFF)});
      }
    }
    TempFolder folder;
    WritePng(folder / "s.png", picture, PngKind::kRgba);
    // A braced list can't be an operand of ?:, so both sides name the vector type.
    RunResult run = RunSceneCut(folder, c.pages ? std::vector<std::string>{} : std::vector<std::string>{"--format=entries"},
                             c.tile_size, 0, "s.png");
    ASSERT_EQ(run.exit_status, 0) << run.output;
    // Compares the summary line exactly, which tells a blank that was left out from one stored
    // needlessly.
    EXPECT_EQ(run.output.substr(0, run.output.find('\n')), "s.png: " + c.summary);
    const int columns = c.width / c.tile_size, rows = c.height / c.tile_size;
    BoardScene board = RebuildScene(ReadSceneFiles(folder, kOutputs), c.tile_size, c.pages, columns, rows, 0, 0);
    EXPECT_EQ(CellsUnlike(board.pixels, BoardView(picture), c.width, c.height, c.tile_size), 0);
    EXPECT_TRUE(board.padding_see_through);
  }
}

// A scene drawn in 16-colour rows: index i is pen i mod 16 of palette i / 16.
struct RowScene {
  // 96 x 32 divides evenly by 8, 16 and 32, so one size serves each tile size.
  int width = 96, height = 32;
  Bytes indices, palette;
};
RowScene DrawRowScene(int tile_size, int rows_used) {
  RowScene scene;
  scene.palette.assign(768, 0);
  for (size_t i = 0; i < 768; ++i) scene.palette[i] = static_cast<uint8_t>(i * 37 + 11);
  Random random{99};
  for (int y = 0; y < scene.height; ++y) {
    for (int x = 0; x < scene.width; ++x) {
      // The row changes from cell to cell along and down. The test below works out the same (col +
      // r) % 3 to check the palettes in the map.
      const int row = (x / tile_size + y / tile_size) % rows_used;
      // The pens vary within a cell but the row doesn't, as --palette-rows requires each tile to
      // keep to one row of 16.
      scene.indices.push_back(static_cast<uint8_t>(16 * row + static_cast<int>(random.Next(16))));
    }
  }
  return scene;
}

// What the board should show of a RowScene: pen 15 of each row is see-through whatever its palette
// entry holds, and the rest are rounded to 0xRGB.
std::vector<uint16_t> RowSceneView(const RowScene& scene) {
  std::vector<uint16_t> view;
  for (uint8_t i : scene.indices) {
    const uint8_t* rgb = scene.palette.data() + 3 * i;
    view.push_back(i % 16 == 15 ? kSeeThrough
                                : static_cast<uint16_t>((rgb[0] + 8) / 17 << 8 | (rgb[1] + 8) / 17 << 4 | (rgb[2] + 8) / 17));
  }
  return view;
}

TEST(SceneCut, PaletteRowsKeepTheirPensAndRowsInPcxAndPng) {
  for (const char* picture : {"rows.pcx", "rows.png"}) {
    for (int tile_size : {8, 16, 32}) {
      SCOPED_TRACE(std::string(picture) + " at " + std::to_string(tile_size));
      const RowScene scene = DrawRowScene(tile_size, 3);
      TempFolder folder;
      if (std::string(picture) == "rows.pcx") {
        WriteBytes(folder / picture, MakeIndexedPcx(scene.width, scene.height, scene.indices, scene.palette));
      } else {
        WriteIndexedPng(folder / picture, scene.width, scene.height, scene.indices, scene.palette, 256);
      }
      // Base 4 puts rows 0 to 2 in palettes 4 to 6, so a map that ignored the base would be
      // noticed.
      RunResult run = RunSceneCut(folder, {"--palette-rows", "--palette-base", "4"}, tile_size, 0, picture);
      ASSERT_EQ(run.exit_status, 0) << run.output;
      // Rows 0 to 2, each as its 16 palette words.
      Bytes words;
      // 3 rows of 16 colours. Pen 15's colour is written too, although it never shows.
      for (size_t i = 0; i < 48; ++i) {
        const uint8_t* rgb = scene.palette.data() + 3 * i;
        // The first byte is F and red, the second green and blue.
        words.push_back(static_cast<uint8_t>(0xF0 | (rgb[0] + 8) / 17));
        words.push_back(static_cast<uint8_t>((rgb[1] + 8) / 17 << 4 | (rgb[2] + 8) / 17));
      }
      SceneFiles files = ReadSceneFiles(folder, kOutputs);
      EXPECT_EQ(files.palettes, words);
      const int columns = scene.width / tile_size, rows = scene.height / tile_size;
      BoardScene board = RebuildScene(files, tile_size, true, columns, rows, 4, 0);
      EXPECT_EQ(CellsUnlike(board.pixels, RowSceneView(scene), scene.width, scene.height, tile_size), 0);
      // Each cell names the palette of its row.
      for (int r = 0; r < rows; ++r) {
        for (int col = 0; col < columns; ++col) {
          // Entries run down a column first, with 32, 16 or 8 rows before the next column. At 16 x
          // 16, column 2, row 1 is entry 33, byte 132. The short form holds because the picture
          // has at most 4, 2 or 1 rows; a row number past the group would run into the next
          // column.
          const size_t at = 4 * (tile_size == 8 ? static_cast<size_t>(r + (col << 5))
                                 : tile_size == 16 ? static_cast<size_t>(r + (col << 4))
                                                   : static_cast<size_t>(r + (col << 3)));
          // The palette number is the low five bits of the entry's last byte; the flip bits above
          // are masked off.
          EXPECT_EQ(files.map[at + 3] & 0x1F, 4 + (col + r) % 3) << col << "," << r;
        }
      }
    }
  }
}

// Tiles of the same pens in different rows are one stored tile.
TEST(SceneCut, PaletteRowsShareATileAcrossRows) {
  Bytes indices;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 48; ++x) indices.push_back(static_cast<uint8_t>(16 * (x / 16) + (x * 3 + y) % 16));
  TempFolder folder;
  WriteBytes(folder / "rows.pcx", MakeIndexedPcx(48, 16, indices, PatternBytes(768, 5)));
  RunResult run = RunSceneCut(folder, {"--palette-rows", "--format", "entries"}, 16, 0, "rows.pcx");
  ASSERT_EQ(run.exit_status, 0) << run.output;
  // Moving 16 pixels right adds 48 to x * 3, which is 0 modulo 16. The three cells therefore have
  // the same pens and differ just in their row.
  EXPECT_EQ(run.output, "rows.pcx: 3 x 1 cells, 1 tile, 3 palettes\nNext Offset = 32\n");
  // Code 0 three times, with palettes 0, 1 and 2.
  EXPECT_TRUE(SameBytes(ReadBytes(folder / "scene.map"), HexBytes("0000 0000 0000 0001 0000 0002")));
}

// A scene, then another from its Next Offset, then a Kelvane picture: each
// keeps its tiles, and both scenes still show as drawn.
TEST(SceneCut, ScenesChainWithEachOtherAndWithKelvane) {
  for (int tile_size : {8, 16, 32}) {
    SCOPED_TRACE(tile_size);
    TempFolder folder;
    SceneDrawing drawing;
    // 128 x 64 is a whole number of cells at each of the three sizes.
    drawing.width = 4 * 32, drawing.height = 2 * 32, drawing.tile_size = tile_size, drawing.palettes = 2;
    drawing.seed = 5;
    DrawnScene first = DrawScene(drawing);
    drawing.seed = 6;
    DrawnScene second = DrawScene(drawing);
    WritePng(folder / "a.png", first.picture, PngKind::kRgba);
    WritePng(folder / "b.png", second.picture, PngKind::kRgba);
    // The first scene has its own palette and map names, so the second run doesn't replace them;
    // the four images are shared.
    const std::vector<std::string> a_names = {"gfx1", "gfx2", "gfx3", "gfx4", "a.pal", "a.map"};
    std::vector<std::string> arguments = {std::to_string(tile_size), "0", "a.png"};
    arguments.insert(arguments.end(), a_names.begin(), a_names.end());
    RunResult run_a = RunProgram(SCENECUT_PATH, arguments, folder.path);
    ASSERT_EQ(run_a.exit_status, 0) << run_a.output;
    const int next_a = ParseReport(run_a.output, tile_size).next_offset;
    // The reported Next Offset is handed straight on as the second scene's Offset, the way a user
    // would chain them.
    RunResult run_b = RunSceneCut(folder, {}, tile_size, next_a, "b.png");
    ASSERT_EQ(run_b.exit_status, 0) << run_b.output;
    const int next_b = ParseReport(run_b.output, tile_size).next_offset;
    EXPECT_GT(next_b, next_a);

    Bytes kelvane_pixels(static_cast<size_t>(tile_size * tile_size), 0);
    for (size_t i = 0; i < kelvane_pixels.size(); ++i) kelvane_pixels[i] = static_cast<uint8_t>(i % 7);
    WriteBytes(folder / "k.pcx", MakeIndexedPcx(tile_size, tile_size, kelvane_pixels, Bytes(768, 0)));
    RunResult kelvane = RunProgram(KELVANE_PATH, {std::to_string(tile_size), std::to_string(next_b), "k.pcx", "gfx1", "gfx2", "gfx3", "gfx4"}, folder.path);
    ASSERT_EQ(kelvane.exit_status, 0) << kelvane.output;

    const int stride = tile_size == 32 ? 128 : 2 * tile_size;
    const int columns = drawing.width / tile_size, rows = drawing.height / tile_size;
    // Both scenes are rebuilt after the last run, so tiles overwritten by a later program would
    // show here.
    BoardScene a = RebuildScene(ReadSceneFiles(folder, a_names), tile_size, true, columns, rows, 0, 0);
    EXPECT_EQ(CellsUnlike(a.pixels, BoardView(first.picture), drawing.width, drawing.height, tile_size), 0);
    BoardScene b = RebuildScene(ReadSceneFiles(folder, kOutputs), tile_size, true, columns, rows, 0,
                                static_cast<uint32_t>(next_a / stride));
    EXPECT_EQ(CellsUnlike(b.pixels, BoardView(second.picture), drawing.width, drawing.height, tile_size), 0);
  }
}

// Scenes drawn with K palettes that share colours with each other (drawn
// from a small range of board colours), each used whole by one tile, the
// other tiles any part of one palette, transparent pixels among them: the
// cut needs at most K palettes and the board shows the scene as drawn.
TEST(SceneCut, ScenesOfOverlappingPalettesTakeNoMoreThanTheyWereDrawnWith) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    Random random{seed * 7349 + 11};
    const uint32_t k = 2 + random.Next(20);
    // At least 17 colours to choose from. Even then there are 136 different sets of 15, more than
    // the 21 palettes needed at most, so the loop below can finish.
    const uint32_t range = 17 + random.Next(k * 8);
    std::vector<std::vector<uint32_t>> palettes;  // board colours 0xRGB
    while (palettes.size() < k) {
      // A set keeps the colours distinct and sorted. Multiplying by the odd 0x3B1 modulo 4096
      // never sends two numbers to one colour, so a range of 17 or more can always supply 15.
      std::set<uint32_t> colours;
      while (colours.size() < 15) colours.insert(random.Next(range) * 0x3B1u % 4096u);
      std::vector<uint32_t> palette(colours.begin(), colours.end());
      // Both lists are sorted, so comparing them finds a palette with the same colours, which is
      // then drawn again.
      if (std::find(palettes.begin(), palettes.end(), palette) == palettes.end()) palettes.push_back(palette);
    }
    const int columns = 16, rows = 8, side = 16;
    std::vector<uint32_t> palette_of_cell(columns * rows);
    for (uint32_t& p : palette_of_cell) p = random.Next(k);
    // One cell of each palette, at a random place, uses all of its colours.
    std::vector<int> full_cell(k);
    std::set<int> taken;
    // Picks a free cell for each palette. There are at most 21 palettes for 128 cells, so the
    // search for an untaken one soon ends.
    for (uint32_t p = 0; p < k; ++p) {
      int cell;
      do cell = static_cast<int>(random.Next(columns * rows)); while (taken.count(cell) != 0);
      taken.insert(cell);
      full_cell[p] = cell;
      // Replaces the palette picked at random above, so the cell really uses the colours it is
      // meant to show in full.
      palette_of_cell[static_cast<size_t>(cell)] = p;
    }
    RgbaPicture picture;
    picture.width = columns * side, picture.height = rows * side;
    picture.pixels.assign(static_cast<size_t>(picture.width * picture.height) * 4, 0);
    for (int cell = 0; cell < columns * rows; ++cell) {
      const uint32_t p = palette_of_cell[static_cast<size_t>(cell)];
      const bool full = full_cell[p] == cell;
      // Other cells use the first 1 to 15 colours of their palette, so many tiles would fit in
      // more than one palette.
      const uint32_t used = full ? 15 : 1 + random.Next(15);
      for (int i = 0; i < side * side; ++i) {
        const int x = cell % columns * side + i % side, y = cell / columns * side + i / side;
        uint8_t* pixel = picture.pixels.data() + (static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)) * 4;
        if (!full && random.Next(8) == 0) {
          // The red of 0x12 is a colour to be ignored, since alpha is below 128.
          pixel[0] = 0x12, pixel[3] = static_cast<uint8_t>(random.Next(128));
          continue;
        }
        // In a full cell the first 15 pixels take the 15 colours in turn, and the rest are random.
        const uint32_t colour = palettes[p][full && i < 15 ? static_cast<size_t>(i) : random.Next(used)];
        pixel[0] = static_cast<uint8_t>((colour >> 8) * 17);
        pixel[1] = static_cast<uint8_t>((colour >> 4 & 15) * 17);
        pixel[2] = static_cast<uint8_t>((colour & 15) * 17);
        pixel[3] = static_cast<uint8_t>(128 + random.Next(128));
      }
    }
    TempFolder folder;
    WritePng(folder / "s.png", picture, PngKind::kRgba);
    RunResult run = RunSceneCut(folder, {}, 16, 0, "s.png");
    ASSERT_EQ(run.exit_status, 0) << run.output;
    // The drawn palettes are themselves a way to pack the tiles, so k is always enough; because
    // they overlap, fewer may do.
    EXPECT_LE(ParseReport(run.output, 16).palettes, k) << run.output;
    BoardScene board = RebuildScene(ReadSceneFiles(folder, kOutputs), 16, true, columns, rows, 0, 0);
    EXPECT_EQ(CellsUnlike(board.pixels, BoardView(picture), picture.width, picture.height, 16), 0);
  }
}

// Same input, same bytes out.
TEST(SceneCut, TheSameSceneGivesTheSameBytes) {
  SceneDrawing drawing;
  drawing.width = 256, drawing.height = 128, drawing.palettes = 6, drawing.seed = 11;
  DrawnScene drawn = DrawScene(drawing);
  std::vector<std::map<std::string, Bytes>> outputs;
  for (int run = 0; run < 2; ++run) {
    // A new folder for each run, so the second can't find files left by the first.
    TempFolder folder;
    WritePng(folder / "s.png", drawn.picture, PngKind::kRgba);
    ASSERT_EQ(RunSceneCut(folder, {}, 16, 0, "s.png").exit_status, 0);
    std::map<std::string, Bytes> files;
    for (const auto& name : kOutputs) files[name] = ReadBytes(folder / name);
    outputs.push_back(files);
  }
  for (const auto& [name, bytes] : outputs[0]) EXPECT_TRUE(SameBytes(outputs[1][name], bytes)) << name;
}

// An interlaced (Adam7) 8-bit RGBA PNG, written with libpng's own interlacing.
void WriteInterlacedPng(const std::string& path, const RgbaPicture& picture) {
  FILE* file = std::fopen(path.c_str(), "wb");
  // In a helper an ASSERT returns from the helper alone; the calling test carries on with the
  // failure recorded.
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // setjmp gives 0 when first called. If libpng then meets an error it jumps back here with
  // another value and the ASSERT fails.
  ASSERT_EQ(setjmp(png_jmpbuf(png)), 0);
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  // libpng writes Adam7 in seven passes over the picture, so it needs pointers to all rows at
  // once, not one row at a time.
  std::vector<png_bytep> rows(static_cast<size_t>(picture.height));
  for (size_t y = 0; y < rows.size(); ++y) {
    // The cast is there because png_write_image takes pointers to non-const rows.
    rows[y] = const_cast<png_bytep>(picture.pixels.data()) + y * 4 * static_cast<size_t>(picture.width);
  }
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may not reach the disk until the file is closed, so a failed write can show up
  // here.
  ASSERT_EQ(std::fclose(file), 0);
}

// The largest interlaced PNG read (4194304 pixels, decoded whole) cut into
// the most 8 x 8 tiles the images hold, 32768 of each column parity: the
// whole picture and the tile stores together must stay within 32 MiB.
TEST(SceneCut, TheLargestInterlacedSceneStaysWithin32MiB) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer's own memory would be counted";
  RgbaPicture picture;
  // 2048 x 2048 is 4194304 pixels, exactly the limit for interlaced pictures.
  picture.width = 2048, picture.height = 2048;
  picture.pixels.resize(2048 * 2048 * 4);
  Random random{99};
  for (size_t i = 0; i < picture.pixels.size(); i += 4) {
    // 15 pens with no transparent pixel give 15 colours, a single palette. The fixed seed keeps
    // the exact tile count below repeatable.
    const uint32_t pen = random.Next(15);
    picture.pixels[i] = static_cast<uint8_t>(17 * pen);
    picture.pixels[i + 1] = 0x22;
    picture.pixels[i + 2] = static_cast<uint8_t>(255 - 17 * pen);
    picture.pixels[i + 3] = 255;
  }
  TempFolder folder;
  WriteInterlacedPng(folder / "big.png", picture);
  RunResult run = RunSceneCut(folder, {}, 8, 0, "big.png");
  struct rusage usage;
  // ru_maxrss for children is the highest of all the child processes waited for so far, not of the
  // last run alone, so a hungrier child started earlier in this process would count too.
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  ASSERT_EQ(run.exit_status, 0) << run.output;
  // 65536 tiles, two to a code, take 32768 codes of 16 bytes: 524288, the whole of each image.
  EXPECT_EQ(run.output, "big.png: 256 x 256 cells, 65536 tiles in 32768 codes, 1 palette\nNext Offset = 524288\n");
  // Linux gives this figure in KiB, so 32 * 1024 is 32 MiB.
  EXPECT_LE(usage.ru_maxrss, 32 * 1024) << "KiB at the peak";
  BoardScene board = RebuildScene(ReadSceneFiles(folder, kOutputs), 8, true, 256, 256, 0, 0);
  EXPECT_EQ(CellsUnlike(board.pixels, BoardView(picture), 2048, 2048, 8), 0);
}

struct FixtureCase {
  const char* picture;  // under tests/fixtures
  const char* truth;
  std::vector<int> tile_sizes;
  std::vector<std::string> options;
  // An upper limit on the palettes reported, not an exact count.
  unsigned most_palettes;
};

// Pictures written by real writers, held against the pixels they were given
// (or, for the greyscale ones, against Pillow's reading of them).
TEST(SceneCut, PicturesFromRealWritersShowAsTheirTruth) {
  const FixtureCase cases[] = {
      {"scene/pillow_rgba.png", "scene/source_rgba.pam", {8, 16, 32}, {}, 3},
      {"scene/imagemagick_rgba.png", "scene/source_rgba.pam", {8, 16, 32}, {}, 3},
      {"scene/imagemagick_rgba_16bit.png", "scene/source_rgba.pam", {8, 16, 32}, {}, 3},
      {"scene/imagemagick_rgba_interlaced.png", "scene/source_rgba.pam", {8, 32}, {"--format=entries"}, 3},
      {"scene/imagemagick_rgb_keyed.png", "scene/source_rgba.pam", {16}, {"--transparent", "FF00FF"}, 3},
      {"scene/pillow_rows_trns.png", "scene/source_rows.pam", {8, 16}, {}, 3},
      {"scene/pillow_rows_trns.png", "scene/source_rows.pam", {16}, {"--palette-rows"}, 3},
      {"scene/pillow_rows.pcx", "scene/source_rows.pam", {8, 16}, {"--palette-rows", "--no-flip"}, 3},
      {"png/refuse_rgb.png", "png/truth_48x32_16.ppm", {8, 16}, {}, 1},
      {"png/refuse_rgba.png", "png/truth_48x32_16.ppm", {8, 16}, {}, 1},
      {"png/refuse_rgb_16bit.png", "png/truth_48x32_16.ppm", {16}, {}, 1},
      {"png/pillow_8bit.png", "png/truth_48x32_16.ppm", {16}, {}, 1},
      {"png/imagemagick_8bit_interlaced.png", "png/truth_48x32_16.ppm", {8}, {}, 1},
      {"png/pnmtopng_2bit_interlaced.png", "png/truth_48x32_4.ppm", {16}, {}, 1},
      {"png/refuse_grey.png", "scene/truth_refuse_grey.pam", {8, 16}, {}, 1},
      {"png/refuse_grey_16bit.png", "scene/truth_refuse_grey.pam", {16}, {}, 1},
      {"png/refuse_grey_alpha.png", "scene/truth_refuse_grey_alpha.pam", {8}, {}, 1},
      {"pcx/ppmtopcx_planar_512x16.pcx", "pcx/truth_512x16_16.ppm", {8, 16}, {}, 1},
      {"pcx/ppmtopcx_packed_320x200.pcx", "pcx/truth_320x200_16.ppm", {8}, {}, 1},
  };
  for (const FixtureCase& c : cases) {
    const std::string truth_path = std::string(FIXTURE_DIR) + "/" + c.truth;
    RgbaPicture truth;
    // PAM truths carry their own alpha. PPM has none, so those pixels are given 0xFF and count as
    // opaque.
    if (truth_path.substr(truth_path.size() - 4) == ".pam") {
      truth = ReadPam(truth_path);
    } else {
      PpmPicture ppm = ReadPpm(truth_path);
      truth.width = ppm.width, truth.height = ppm.height;
      for (size_t i = 0; i < ppm.rgb.size(); i += 3) {
        truth.pixels.insert(truth.pixels.end(), {ppm.rgb[i], ppm.rgb[i + 1], ppm.rgb[i + 2], 0xFF});
      }
    }
    // Just the first option is looked at, so a keyed case must list --transparent first.
    const bool keyed = !c.options.empty() && c.options[0] == "--transparent";
    for (int tile_size : c.tile_sizes) {
      SCOPED_TRACE(std::string(c.picture) + " at " + std::to_string(tile_size));
      TempFolder folder;
      // PNG and PCX pictures alike are copied to "in", so the name gives no hint of the format.
      WriteBytes(folder / "in", ReadBytes(std::string(FIXTURE_DIR) + "/" + c.picture));
      RunResult run = RunSceneCut(folder, c.options, tile_size, 0, "in");
      ASSERT_EQ(run.exit_status, 0) << run.output;
      const Report report = ParseReport(run.output, tile_size);
      EXPECT_LE(report.palettes, c.most_palettes);
      // Looks for this exact spelling; a case that gave the option as two words would be rebuilt
      // as pages.
      const bool pages = std::find(c.options.begin(), c.options.end(), "--format=entries") == c.options.end();
      BoardScene board = RebuildScene(ReadSceneFiles(folder, kOutputs), tile_size, pages, truth.width / tile_size,
                                      truth.height / tile_size, 0, 0);
      EXPECT_EQ(CellsUnlike(board.pixels, BoardView(truth, keyed, kKey), truth.width, truth.height, tile_size), 0);
    }
  }
}


// Scenes cut at once into the same images, each from its own Offset, with
// Kelvane runs among them: the runs take turns, so every run's tiles are
// there at the end and every scene still shows as drawn.
TEST(SceneCut, RunsStartedAtOnceKeepEveryRunsTiles) {
  TempFolder folder;
  const int runs = 10;
  std::vector<DrawnScene> scenes;
  std::vector<StartedProgram> started;
  Bytes kelvane_pixels(256);
  // Since 16 * 5 is 0 modulo 16, each row is the one above with its pens raised by one, so rows
  // that were lost or swapped can be told apart.
  for (size_t i = 0; i < kelvane_pixels.size(); ++i) kelvane_pixels[i] = static_cast<uint8_t>((i * 5 + i / 16) % 16);
  WriteBytes(folder / "k.pcx", MakeIndexedPcx(16, 16, kelvane_pixels, Bytes(768, 0)));
  for (int n = 0; n < runs; ++n) {
    SceneDrawing drawing;
    // A different seed for each run, so one scene's tiles can't pass for another's.
    drawing.width = 128, drawing.height = 64, drawing.palettes = 2, drawing.seed = static_cast<uint32_t>(50 + n);
    scenes.push_back(DrawScene(drawing));
    const std::string name = "s" + std::to_string(n);
    WritePng(folder / (name + ".png"), scenes.back().picture, PngKind::kRgba);
    // 32 tiles at most, and the blank: 33 codes of the 64 from run n's Offset.
    started.push_back(StartProgram(SCENECUT_PATH, {"16", std::to_string(n * 2048), name + ".png", "gfx1", "gfx2", "gfx3", "gfx4", name + ".pal", name + ".map"}, folder.path));
    // Scenes use the images up to 10 x 2048 = 20480, far below 100000, and each Kelvane tile has
    // 32 bytes of its own. No two runs share tile bytes, so a lost tile means a run wrote back an
    // old copy of the image.
    started.push_back(StartProgram(KELVANE_PATH, {"16", std::to_string(100000 + n * 32), "k.pcx", "gfx1", "gfx2", "gfx3", "gfx4"}, folder.path));
  }
  // All programs are waited for before a file is read, since later runs still change the images.
  for (auto& program : started) {
    RunResult run = FinishProgram(program);
    EXPECT_EQ(run.exit_status, 0) << run.output;
  }
  for (int n = 0; n < runs; ++n) {
    SCOPED_TRACE(n);
    const std::string name = "s" + std::to_string(n);
    // Run n began at n * 2048 bytes, which is code n * 64 at 32 bytes a code.
    BoardScene board = RebuildScene(ReadSceneFiles(folder, {"gfx1", "gfx2", "gfx3", "gfx4", name + ".pal", name + ".map"}),
                                    16, true, 8, 4, 0, static_cast<uint32_t>(n * 64));
    EXPECT_EQ(CellsUnlike(board.pixels, BoardView(scenes[static_cast<size_t>(n)].picture), 128, 64, 16), 0);
    RomFiles roms = {ReadBytes(folder / "gfx1"), ReadBytes(folder / "gfx2"), ReadBytes(folder / "gfx3"), ReadBytes(folder / "gfx4")};
    // 100000 / 32 = 3125, so run n's Kelvane tile is code 3125 + n.
    EXPECT_TRUE(SamePicture(BoardTile16(roms, static_cast<size_t>((100000 + n * 32) / 32)), kelvane_pixels, 16))
        << "Kelvane's tile was lost";
  }
}

TEST(SceneCut, HelpListsEveryOptionAndVersionAnswers) {
  TempFolder folder;
  RunResult help = RunProgram(SCENECUT_PATH, {"--help"}, folder.path);
  EXPECT_EQ(help.exit_status, 0);
  // rfind with position 0 can match only at the start, so this says the help begins with the usage
  // text.
  EXPECT_EQ(help.output.rfind(kSceneCutUsage, 0), 0u) << help.output;
  for (const char* option : {"--format", "--palette-base", "--no-flip", "--transparent", "--palette-rows", "--help", "--version"}) {
    EXPECT_NE(help.output.find(option), std::string::npos) << option;
  }
  RunResult version = RunProgram(SCENECUT_PATH, {"--version"}, folder.path);
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.output.rfind("SceneCut ", 0), 0u) << version.output;
  // Neither --help nor --version may leave a file behind.
  EXPECT_TRUE(FolderEntries(folder.path).empty());
}

// A scene whose tiles' colours the two packing passes alone spread over more
// than 32 palettes (once refused: "need 50 palettes"), but which 32 hold:
// 480 colours in 32 groups of 15, each tile a few colours of one group.
// The search finds the 32 and the board shows the scene as drawn.
TEST(SceneCut, AScenePackedTightlyInto32PalettesIsCut) {
  Random random{5};
  // Numbers 0 to 479 times 7 reach at most 3353, so the modulo never wraps and the 480 colours are
  // all different.
  auto colour = [](uint32_t group, uint32_t k) { return (group * 15 + k) * 7 % 4096; };
  std::vector<std::vector<uint32_t>> tiles;
  for (uint32_t g = 0; g < 32; ++g) {
    // Three tiles of five colours for each group put all 480 colours in the picture, so fewer than
    // 480 / 15 = 32 palettes can't be enough.
    for (uint32_t k = 0; k < 15; k += 5) tiles.push_back({colour(g, k), colour(g, k + 1), colour(g, k + 2), colour(g, k + 3), colour(g, k + 4)});
  }
  while (tiles.size() < 200) {
    // The other tiles have 3 to 9 colours of one group and leave the packing loose enough to go
    // wrong.
    const uint32_t g = random.Next(32), size = 3 + random.Next(7);
    std::set<uint32_t> chosen;
    while (chosen.size() < size) chosen.insert(colour(g, random.Next(15)));
    tiles.emplace_back(chosen.begin(), chosen.end());
  }
  // Shuffled so that tiles of one group don't follow each other, which would give the grouping
  // away.
  for (size_t i = tiles.size() - 1; i > 0; --i) std::swap(tiles[i], tiles[random.Next(static_cast<uint32_t>(i + 1))]);
  // 20 x 10 cells, one for each of the 200 tiles.
  const int columns = 20, rows = 10, side = 16;
  RgbaPicture picture;
  picture.width = columns * side, picture.height = rows * side;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const auto& tile = tiles[static_cast<size_t>(y / side * columns + x / side)];
      // The sum runs from 0 to 30, more than the 9 colours a tile has at most, so each colour of
      // the tile appears.
      const uint32_t c = tile[static_cast<size_t>(x % side + y % side) % tile.size()];
      picture.pixels.insert(picture.pixels.end(), {static_cast<uint8_t>((c >> 8) * 17), static_cast<uint8_t>((c >> 4 & 15) * 17),
                                                   static_cast<uint8_t>((c & 15) * 17), 0xFF});
    }
  }
  TempFolder folder;
  WritePng(folder / "s.png", picture, PngKind::kRgba);
  RunResult run = RunSceneCut(folder, {}, 16, 0, "s.png");
  ASSERT_EQ(run.exit_status, 0) << run.output;
  // Exact this time: 32 is both the least the colours allow and the most the layer has.
  EXPECT_EQ(ParseReport(run.output, 16).palettes, 32) << run.output;
  BoardScene board = RebuildScene(ReadSceneFiles(folder, kOutputs), 16, true, columns, rows, 0, 0);
  EXPECT_EQ(CellsUnlike(board.pixels, BoardView(picture), picture.width, picture.height, 16), 0);
  // From --palette-base 1 the layer has 31: refused, naming the fewest found.
  TempFolder other;
  WritePng(other / "s.png", picture, PngKind::kRgba);
  // Run in a separate folder, with one palette fewer to use.
  RunResult refused = RunSceneCut(other, {"--palette-base", "1"}, 16, 0, "s.png");
  EXPECT_EQ(refused.exit_status, 1);
  // The number of palettes isn't checked, just the words before and after it, so a better search
  // may change that number without breaking the test.
  EXPECT_EQ(refused.output.find("The tiles of s.png need "), 0u) << refused.output;
  EXPECT_NE(refused.output.find(" palettes; from --palette-base 1 the layer has 31 (--fit K redraws the picture in K palettes).\n"), std::string::npos) << refused.output;
}

}  // namespace

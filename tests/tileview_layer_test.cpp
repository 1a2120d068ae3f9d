// TileView's pages and entries modes run as a user runs them: the RGBA
// pictures decoded with libpng and held against what the board shows, worked
// out here from the board decoder, the layer's scan order and the board's
// colour formula as the board's description gives them.
#include <gtest/gtest.h>

#include <array>
#include <sys/stat.h>

#include "tests/board_decoder.h"
#include "tests/tileview_support.h"

namespace {

struct Entry {
  unsigned code = 0;
  unsigned attribute = 0;
};

void AppendWord(Bytes& bytes, unsigned word) {
  bytes.push_back(static_cast<uint8_t>(word >> 8));
  bytes.push_back(static_cast<uint8_t>(word));
}

Bytes EntryBytes(const std::vector<Entry>& entries) {
  Bytes bytes;
  for (const Entry& entry : entries) {
    AppendWord(bytes, entry.code);
    AppendWord(bytes, entry.attribute);
  }
  return bytes;
}

// A map of cells (row by row, pages_across x 64 a row) as pages of the
// layer's tilemap RAM: cell (c, r) of a page is entry
// (r & low) + (c << shift) + ((r & high) << 6).
Bytes PagesFile(int tile_size, size_t pages_across, const std::vector<Entry>& cells) {
  const struct {
    size_t low, shift, high;
  } order = tile_size == 8 ? decltype(order){0x1F, 5, 0x20} : tile_size == 16 ? decltype(order){0x0F, 4, 0x30}
                                                                              : decltype(order){0x07, 3, 0x38};
  const size_t across = 64 * pages_across;
  Bytes file(cells.size() * 4);
  for (size_t i = 0; i < cells.size(); ++i) {
    const size_t column = i % across, row = i / across;
    const size_t page = row / 64 * pages_across + column / 64;
    const size_t c = column % 64, r = row % 64;
    const size_t at = page * 16384 + 4 * ((r & order.low) + (c << order.shift) + ((r & order.high) << 6));
    const Bytes entry = EntryBytes({cells[i]});
    std::copy(entry.begin(), entry.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return file;
}

// Pen of palette (counted from the file's start) as the board shows it: each
// 4-bit component n of the word becomes n x 0x11 x (0x0F + 2b) / 0x2D, b the
// brightness in bits 12 to 15; pen 15 is transparent.
std::array<uint8_t, 4> BoardPixel(const Bytes& palettes, size_t palette, unsigned pen) {
  if (pen == 15) return {0, 0, 0, 0};
  const size_t at = 32 * palette + 2 * pen;
  const unsigned word = static_cast<unsigned>(palettes[at]) << 8 | palettes[at + 1];
  auto shade = [&](unsigned shift) {
    return static_cast<uint8_t>(((word >> shift) & 15) * 0x11 * (0x0F + 2 * (word >> 12)) / 0x2D);
  };
  return {shade(8), shade(4), shade(0), 255};
}

// What the board shows of a map of cells, across a row, as RGBA rows: each
// cell's tile from the board decoder (8 x 8: the left half in even columns),
// flipped by attribute bits 5 and 6, in palette (bits 0-4) - base.
Bytes BoardPicture(const RomFiles& roms, int tile_size, size_t across, const std::vector<Entry>& cells,
                   const Bytes& palettes, unsigned base) {
  const size_t side = static_cast<size_t>(tile_size);
  const size_t width = across * side;
  Bytes picture(cells.size() * side * side * 4);
  for (size_t i = 0; i < cells.size(); ++i) {
    const size_t column = i % across, row = i / across;
    const Entry& entry = cells[i];
    std::vector<uint8_t> tile = tile_size == 8    ? BoardTile8(roms, entry.code, column % 2 == 1)
                                : tile_size == 16 ? BoardTile16(roms, entry.code)
                                                  : BoardTile32(roms, entry.code);
    const bool flip_x = entry.attribute & 0x20, flip_y = entry.attribute & 0x40;
    for (size_t y = 0; y < side; ++y) {
      for (size_t x = 0; x < side; ++x) {
        const size_t from = (flip_y ? side - 1 - y : y) * side + (flip_x ? side - 1 - x : x);
        const auto pixel = BoardPixel(palettes, (entry.attribute & 0x1F) - base, tile[from]);
        std::copy(pixel.begin(), pixel.end(), picture.begin() + static_cast<std::ptrdiff_t>(4 * ((row * side + y) * width + column * side + x)));
      }
    }
  }
  return picture;
}

RunResult TileView(const TempFolder& folder, std::vector<std::string> arguments) {
  return RunProgram(TILEVIEW_PATH, arguments, folder.path);
}

std::vector<std::string> LayerArguments(const std::string& mode, const std::string& tile_size,
                                        const std::string& across, const std::string& map,
                                        const std::string& palettes = "level.pal",
                                        const std::string& out = "out.png") {
  return {mode, tile_size, across, map, "rom1", "rom2", "rom3", "rom4", palettes, out};
}

// Cells whose codes include the first and the last tile the images hold,
// whose palettes run through every one of the file's (the base and the last
// included) under every flip, with priority groups that must not matter.
std::vector<Entry> VariedCells(int tile_size, size_t count, unsigned base, unsigned palettes) {
  const unsigned last_code = 524288u / (tile_size == 32 ? 128u : 2u * static_cast<unsigned>(tile_size)) - 1;
  Bytes noise = PatternBytes(2 * count, 77);
  std::vector<Entry> cells(count);
  for (size_t i = 0; i < count; ++i) {
    const unsigned n = static_cast<unsigned>(i);
    const unsigned code = i % 5 == 0 ? 0 : i % 5 == 1 ? last_code : (static_cast<unsigned>(noise[2 * i]) << 8 | noise[2 * i + 1]) % (last_code + 1);
    const unsigned palette = base + n % palettes;
    const unsigned flips = (n / palettes + n) % 4;
    const unsigned group = n % 3;
    cells[i] = {code, palette | flips << 5 | group << 7};
  }
  return cells;
}

TEST(TileViewLayer, DrawsEveryCellAsTheBoardShowsIt) {
  const struct {
    const char* mode;
    int tile_size;
    size_t across;  // cells a row for entries, pages a row for pages
    size_t rows;    // rows of cells, or of pages
    unsigned base, palettes;
  } cases[] = {
      {"entries", 8, 16, 9, 0, 32},  {"entries", 16, 7, 5, 3, 5},  {"entries", 32, 4, 4, 31, 1},
      {"entries", 8, 1, 3, 0, 2},    {"pages", 8, 2, 1, 2, 30},    {"pages", 16, 1, 2, 0, 3},
      {"pages", 32, 2, 1, 7, 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.tile_size) + " base " + std::to_string(c.base));
    TempFolder folder;
    RomFiles roms = FillRoms(folder);
    const bool pages = std::string(c.mode) == "pages";
    const size_t cells_across = pages ? 64 * c.across : c.across;
    const size_t cells_down = pages ? 64 * c.rows : c.rows;
    std::vector<Entry> cells = VariedCells(c.tile_size, cells_across * cells_down, c.base, c.palettes);
    Bytes palettes = PatternBytes(32 * c.palettes, 31);
    WriteBytes(folder / "level.pal", palettes);
    WriteBytes(folder / "level.scr", pages ? PagesFile(c.tile_size, c.across, cells) : EntryBytes(cells));
    std::vector<std::string> arguments = {"--palette-base", std::to_string(c.base)};
    for (const auto& word : LayerArguments(c.mode, std::to_string(c.tile_size), std::to_string(c.across), "level.scr")) {
      arguments.push_back(word);
    }
    RunResult run = TileView(folder, arguments);
    ASSERT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(run.output, "");
    DecodedPng picture = DecodePng(folder / "out.png");
    EXPECT_EQ(picture.colour_type, PNG_COLOR_TYPE_RGB_ALPHA);
    EXPECT_EQ(picture.bit_depth, 8);
    ASSERT_EQ(picture.width, cells_across * static_cast<size_t>(c.tile_size));
    ASSERT_EQ(picture.height, cells_down * static_cast<size_t>(c.tile_size));
    Bytes expected = BoardPicture(roms, c.tile_size, cells_across, cells, palettes, c.base);
    EXPECT_TRUE(SamePicture(picture.indices, expected, picture.width, 4));
  }
}

// Pen k's colour, worked out by hand from n x 0x11 x (0x0F + 2b) / 0x2D for
// the palette words below, as RGBA hex; pen 15 is transparent.
const char* const kPenHex[16] = {
    "000000FF", "FFFFFFFF", "112233FF", "A4A4A4FF", "555555FF", "050B11FF", "0A1520FF", "AF0000FF",
    "006000FF", "0000FFFF", "570000FF", "00A200FF", "000027FF", "888888FF", "000005FF", "00000000"};
const unsigned kPenWords[16] = {0xF000, 0xFFFF, 0xF123, 0x7FFF, 0x0FFF, 0x0123, 0x7123, 0x8F00,
                                0x10F0, 0xF00F, 0x7800, 0xE0A0, 0x3005, 0xF888, 0x0001, 0xFABC};

// RGBA hex of a row of pens written as hex digits ("0123" -> pens 0 to 3).
std::string PenRow(const std::string& pens) {
  std::string hex;
  for (char pen : pens) hex += kPenHex[std::stoi(std::string(1, pen), nullptr, 16)];
  return hex;
}

// Images whose tile 0 has pens 0 to 15 along its first row (pens 0-7 in the
// Rom2 / Rom4 half, 8-15 in the Rom1 / Rom3 half, as the board reads the
// planes), every other pixel pen 0; byte by byte, by hand.
void WritePenRamp(const TempFolder& folder) {
  const char* first_bytes[4] = {"55 33", "55 33", "0F FF", "0F 00"};  // rom1 to rom4
  for (int r = 0; r < 4; ++r) {
    Bytes image = HexBytes(first_bytes[r]);
    image.resize(524288, 0);
    WriteBytes(folder / ("rom" + std::to_string(r + 1)), image);
  }
  Bytes palette;
  for (unsigned word : kPenWords) AppendWord(palette, word);
  WriteBytes(folder / "level.pal", HexBytes("0000 1111 2222 3333 4444 5555 6666 7777 8888 9999 AAAA BBBB CCCC DDDD EEEE FFFF") + palette);
}

// Both halves of an 8 x 8 code, each flip and the brightness of each pen,
// against the picture written out by hand.
TEST(TileViewLayer, EightByEightCellsShowTheHalfOfTheirColumnFlippedAndInTheirPalette) {
  TempFolder folder;
  WritePenRamp(folder);
  // Palette 5 is the file's second (base 4). Column 0 even: pens 0-7;
  // column 1 odd: 8-15; column 2 flipped in X: 7-0; column 3 flipped both
  // ways: 15-8 on the last row; column 4 flipped in Y with priority group 3.
  WriteBytes(folder / "level.scr", EntryBytes({{0, 0x0005}, {0, 0x0005}, {0, 0x0025}, {0, 0x0065}, {0, 0x01C5}}));
  RunResult run = TileView(folder, {"--palette-base", "4", "entries", "8", "5", "level.scr", "rom1", "rom2", "rom3",
                                    "rom4", "level.pal", "out.png"});
  ASSERT_EQ(run.exit_status, 0) << run.output;
  std::string expected = PenRow("01234567" "89ABCDEF" "76543210" "00000000" "00000000");
  for (int y = 1; y < 7; ++y) expected += PenRow(std::string(40, '0'));
  expected += PenRow("00000000" "00000000" "00000000" "FEDCBA98" "01234567");
  DecodedPng picture = DecodePng(folder / "out.png");
  ASSERT_EQ(picture.width, 40u);
  ASSERT_EQ(picture.height, 8u);
  EXPECT_TRUE(SamePicture(picture.indices, HexBytes(expected.c_str()), 40, 4));
}

TEST(TileViewLayer, SixteenAndThirtyTwoPixelCellsFlipTheirWholeRows) {
  TempFolder folder;
  WritePenRamp(folder);
  // The same first row is all of tile 0's first row of 16 pixels; a 32 x 32
  // tile's first row is it, then 16 pixels of pen 0.
  WriteBytes(folder / "level.scr", EntryBytes({{0, 0x0001}, {0, 0x0021}}));
  ASSERT_EQ(TileView(folder, LayerArguments("entries", "16", "2", "level.scr")).exit_status, 0);
  DecodedPng sixteen = DecodePng(folder / "out.png");
  ASSERT_EQ(sixteen.width, 32u);
  EXPECT_TRUE(SamePicture(Bytes(sixteen.indices.begin(), sixteen.indices.begin() + 128),
                          HexBytes(PenRow("0123456789ABCDEF" "FEDCBA9876543210").c_str()), 32, 4));
  WriteBytes(folder / "level.scr", EntryBytes({{0, 0x0061}}));
  ASSERT_EQ(TileView(folder, LayerArguments("entries", "32", "1", "level.scr")).exit_status, 0);
  DecodedPng thirty_two = DecodePng(folder / "out.png");
  ASSERT_EQ(thirty_two.height, 32u);
  EXPECT_TRUE(SamePicture(Bytes(thirty_two.indices.end() - 128, thirty_two.indices.end()),
                          HexBytes(PenRow(std::string(16, '0') + "FEDCBA9876543210").c_str()), 32, 4));
}

TEST(TileViewLayer, PagesGoLeftToRightThenDownInTheirScanOrder) {
  TempFolder folder;
  WritePenRamp(folder);
  // Four pages two across; every cell pen 0 of palette 0 but one per page,
  // which shows palette 1 (tile 0's first row is then pen 0 to 15 of it).
  const size_t marked[4][2] = {{0, 0}, {127, 1}, {1, 127}, {64 + 33, 64 + 40}};
  std::vector<Entry> cells(128 * 128, Entry{1, 0});  // tile 1: all pen 0
  for (const auto& cell : marked) cells[cell[1] * 128 + cell[0]] = {0, 1};
  WriteBytes(folder / "level.scr", PagesFile(16, 2, cells));
  ASSERT_EQ(TileView(folder, LayerArguments("pages", "16", "2", "level.scr")).exit_status, 0);
  DecodedPng picture = DecodePng(folder / "out.png");
  ASSERT_EQ(picture.width, 2048u);
  ASSERT_EQ(picture.height, 2048u);
  const Bytes ramp = HexBytes(PenRow("0123456789ABCDEF").c_str());
  const Bytes plain = HexBytes("000000FF") * 16;
  for (size_t row = 0; row < 128; ++row) {
    for (size_t column = 0; column < 128; ++column) {
      const bool is_marked = cells[row * 128 + column].attribute == 1;
      const size_t at = 4 * (row * 16 * 2048 + column * 16);
      ASSERT_TRUE(SamePicture(Bytes(picture.indices.begin() + static_cast<std::ptrdiff_t>(at),
                                    picture.indices.begin() + static_cast<std::ptrdiff_t>(at + 64)),
                              is_marked ? ramp : plain, 16, 4))
          << "cell " << column << "," << row;
    }
  }
}

// The refusals of the pages and entries modes (the usage, bad numbers and
// --palette-base, a bad map or palette file, a cell's palette outside the
// file or its tile past the images, the first bad cell by rows, a picture too
// wide, a missing ROM image, an output that can't be written) are case
// folders in tests/cases/TileView/.

// Pictures written by netpbm's ppmtopcx, converted by Kelvane into both
// halves of 8 x 8 codes (or into 16 x 16 tiles) and a palette, shown by
// entries naming each tile in picture order under every flip: each cell is
// the picture's own, flipped, in the colours Kelvane kept (the top 4 bits of
// each component, shown as n x 0x11), with colour 15 transparent.
TEST(TileViewLayer, ShowsWhatKelvaneMadeOfPicturesFromARealWriter) {
  const struct {
    const char* pcx;
    const char* truth;
    int tile_size;
  } cases[] = {{"ppmtopcx_planar_40x16", "truth_40x16_16", 8},
               {"ppmtopcx_packed_320x200", "truth_320x200_16", 8},
               {"ppmtopcx_planar_512x16", "truth_512x16_16", 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pcx);
    TempFolder folder;
    const std::string fixtures = std::string(FIXTURE_DIR) + "/pcx/";
    const Bytes pcx = ReadBytes(fixtures + c.pcx + ".pcx");
    const PpmPicture truth = ReadPpm(fixtures + c.truth + ".ppm");
    WriteBytes(folder / "in.pcx", pcx);
    const std::string size = std::to_string(c.tile_size);
    RunResult odd = RunProgram(KELVANE_PATH, {size, "0", "in.pcx", "rom1", "rom2", "rom3", "rom4", "in.pal"}, folder.path);
    ASSERT_EQ(odd.exit_status, 0) << odd.output;
    if (c.tile_size == 8) {
      RunResult even = RunProgram(KELVANE_PATH, {size, "0", "in.pcx", "rom2", "rom1", "rom4", "rom3"}, folder.path);
      ASSERT_EQ(even.exit_status, 0) << even.output;
    }
    const size_t side = static_cast<size_t>(c.tile_size);
    const size_t across = static_cast<size_t>(truth.width) / side, down = static_cast<size_t>(truth.height) / side;
    std::vector<Entry> cells;
    for (size_t i = 0; i < across * down; ++i) cells.push_back({static_cast<unsigned>(i), static_cast<unsigned>(i % 4) << 5});
    WriteBytes(folder / "in.scr", EntryBytes(cells));
    RunResult view = RunProgram(TILEVIEW_PATH, LayerArguments("entries", size, std::to_string(across), "in.scr", "in.pal"), folder.path);
    ASSERT_EQ(view.exit_status, 0) << view.output;
    // Colour 15 of the picture is the one its header palette gives index 15.
    const uint8_t* fifteen = pcx.data() + 16 + 3 * 15;
    Bytes expected(4 * static_cast<size_t>(truth.width) * static_cast<size_t>(truth.height));
    for (size_t y = 0; y < static_cast<size_t>(truth.height); ++y) {
      for (size_t x = 0; x < static_cast<size_t>(truth.width); ++x) {
        const size_t cell = y / side * across + x / side;
        const bool flip_x = cell % 2 == 1, flip_y = cell % 4 >= 2;
        const size_t from_x = x / side * side + (flip_x ? side - 1 - x % side : x % side);
        const size_t from_y = y / side * side + (flip_y ? side - 1 - y % side : y % side);
        const uint8_t* rgb = truth.rgb.data() + 3 * (from_y * static_cast<size_t>(truth.width) + from_x);
        uint8_t* to = expected.data() + 4 * (y * static_cast<size_t>(truth.width) + x);
        if (std::equal(rgb, rgb + 3, fifteen)) continue;
        for (int k = 0; k < 3; ++k) to[k] = static_cast<uint8_t>((rgb[k] >> 4) * 0x11);
        to[3] = 255;
      }
    }
    DecodedPng picture = DecodePng(folder / "out.png");
    EXPECT_TRUE(SamePicture(picture.indices, expected, picture.width, 4));
  }
}

// Palettes past number 31 can't be named by any cell; a file holding more
// (a dump of a whole palette RAM) is read for the ones that can.
TEST(TileViewLayer, APaletteFileLongerThanTheLayerNeedsIsReadForItsFirstPalettes) {
  TempFolder folder;
  RomFiles roms = FillRoms(folder);
  Bytes palettes = PatternBytes(32 * 40, 9);
  WriteBytes(folder / "level.pal", palettes);
  std::vector<Entry> cells = {{3, 31}, {4, 30 | 0x20}, {5, 29 | 0x40}};
  WriteBytes(folder / "level.scr", EntryBytes(cells));
  RunResult run = TileView(folder, {"--palette-base=28", "entries", "16", "3", "level.scr", "rom1", "rom2", "rom3",
                                    "rom4", "level.pal", "out.png"});
  ASSERT_EQ(run.exit_status, 0) << run.output;
  DecodedPng picture = DecodePng(folder / "out.png");
  Bytes expected = BoardPicture(roms, 16, 3, cells, palettes, 28);
  EXPECT_TRUE(SamePicture(picture.indices, expected, picture.width, 4));
}

}  // namespace

// TileView run as a user runs it: its pictures decoded with libpng and held
// against what the board decoder reads from the same images.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <png.h>
#include <sys/stat.h>

#include "tests/board_decoder.h"
#include "tests/tileview_support.h"
#include "tests/test_support.h"

namespace {

// Bytes in a full ROM image; the short image test pads its expected Rom2 to this.
constexpr size_t kImage = 524288;

// Tile code's pixels as the board shows them; 8 x 8 tiles from the half
// Kelvane writes to (Rom1 / Rom3, the right half of each row).
std::vector<uint8_t> BoardTile(const RomFiles& roms, int tile_size, size_t code) {
  if (tile_size == 8) return BoardTile8(roms, code, true);
  // Any size other than 8 or 16 is taken as 32.
  return tile_size == 16 ? BoardTile16(roms, code) : BoardTile32(roms, code);
}

// Expects cell (column, row) of the picture to show the given tile pixels.
void ExpectCell(const DecodedPng& picture, int tile_size, int column, int row, const std::vector<uint8_t>& tile) {
  // i walks the tile row by row: in an 8 x 8 tile, i = 10 is x 2, y 1. The cell must lie inside
  // the picture, as the index is worked out without a check. A mismatch ends this function only,
  // so the calling test goes on to its next cell.
  for (int i = 0; i < tile_size * tile_size; ++i) {
    size_t x = static_cast<size_t>(column * tile_size + i % tile_size);
    size_t y = static_cast<size_t>(row * tile_size + i / tile_size);
    ASSERT_EQ(picture.indices[y * picture.width + x], tile[static_cast<size_t>(i)])
        << "cell " << column << "," << row << " pixel " << i % tile_size << "," << i / tile_size;
  }
}

// The images in their usual order. The test of the swapped order passes its own list instead.
std::vector<std::string> RomNames() { return {"rom1", "rom2", "rom3", "rom4"}; }

// Runs the program on the test's folder, so arguments can be bare names such as out.png and the
// tests find the results at folder / name.
RunResult TileView(const TempFolder& folder, std::vector<std::string> arguments) {
  return RunProgram(TILEVIEW_PATH, arguments, folder.path);
}

// Puts the arguments in the order the tiles mode takes them. An empty palette is still passed as
// an argument of its own, which keeps the output name in its place and asks for the grey ramp.
std::vector<std::string> TilesArguments(const std::string& tile_size, const std::string& offset,
                                        const std::string& count, const std::string& columns,
                                        const std::vector<std::string>& roms = RomNames(),
                                        const std::string& palette = "", const std::string& out = "out.png") {
  std::vector<std::string> arguments = {"tiles", tile_size, offset, count, columns};
  arguments.insert(arguments.end(), roms.begin(), roms.end());
  arguments.push_back(palette);
  arguments.push_back(out);
  return arguments;
}

TEST(TileView, TilesModeShowsEachTileAsTheBoardReadsIt) {
  const struct {
    int tile_size;
    int offset;
    int count, columns;
  } cases[] = {{8, 160, 7, 3}, {16, 64, 6, 4}, {32, 128, 5, 2}, {16, 0, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE("TileSize " + std::to_string(c.tile_size));
    // A new folder for each case, so a picture left by the case before can't be taken for this
    // one's.
    TempFolder folder;
    RomFiles roms = FillRoms(folder);
    RunResult run = TileView(folder, TilesArguments(std::to_string(c.tile_size), std::to_string(c.offset),
                                                    std::to_string(c.count), std::to_string(c.columns)));
    ASSERT_EQ(run.exit_status, 0) << run.output;
    // A run that succeeds prints nothing.
    EXPECT_EQ(run.output, "");
    DecodedPng picture = DecodePng(folder / "out.png");
    EXPECT_EQ(picture.colour_type, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(picture.bit_depth, 4);
    EXPECT_EQ(picture.palette.size(), 16u);
    // Rounds up to whole rows: 7 tiles in 3 columns make (7 + 2) / 3 = 3 rows, or 9 cells, of
    // which the last two have no tile.
    const int rows = (c.count + c.columns - 1) / c.columns;
    ASSERT_EQ(picture.width, static_cast<uint32_t>(c.columns * c.tile_size));
    ASSERT_EQ(picture.height, static_cast<uint32_t>(rows * c.tile_size));
    // Bytes one tile takes in each image it uses: 16, 32 or 128. Dividing the offset by it gives
    // the first tile's code, so 160 with 8 x 8 tiles starts at code 10 and 128 with 32 x 32 tiles
    // at code 1.
    const size_t stride = c.tile_size == 32 ? 128 : static_cast<size_t>(c.tile_size) * 2;
    for (int n = 0; n < rows * c.columns; ++n) {
      // Cells past the count must be filled with pen 0.
      std::vector<uint8_t> expected = n < c.count ? BoardTile(roms, c.tile_size, static_cast<size_t>(c.offset) / stride + static_cast<size_t>(n))
                                                  : std::vector<uint8_t>(static_cast<size_t>(c.tile_size * c.tile_size), 0);
      ExpectCell(picture, c.tile_size, n % c.columns, n / c.columns, expected);
    }
  }
}

TEST(TileView, TheSwappedRomOrderShowsTheOtherHalfOfEightByEightTiles) {
  TempFolder folder;
  RomFiles roms = FillRoms(folder);
  // For 8 x 8 tiles the program reads the files given as Rom1 and Rom3. With each pair exchanged
  // those are rom2 and rom4, which hold the other half, hence the false passed to the board
  // decoder below.
  RunResult run = TileView(folder, TilesArguments("8", "0", "4", "4", {"rom2", "rom1", "rom4", "rom3"}));
  ASSERT_EQ(run.exit_status, 0) << run.output;
  DecodedPng picture = DecodePng(folder / "out.png");
  for (int n = 0; n < 4; ++n) ExpectCell(picture, 8, n, 0, BoardTile8(roms, static_cast<size_t>(n), false));
}

Bytes BigEndianCodes(const std::vector<unsigned>& codes) {
  Bytes bytes;
  // Two bytes a code, the high one first: 32767 becomes 7F FF.
  for (unsigned code : codes) bytes.insert(bytes.end(), {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)});
  return bytes;
}

TEST(TileView, MapModeShowsTheTileOfEachCode) {
  // The largest code in each case is the last tile of the images: 524288 / 16 - 1 = 32767, 524288
  // / 32 - 1 = 16383 and 524288 / 128 - 1 = 4095. Repeated codes check that a tile can be shown
  // more than once.
  const struct {
    int tile_size;
    int map_width;
    std::vector<unsigned> codes;
  } cases[] = {{8, 3, {0, 1, 2, 32767, 5, 5}}, {16, 2, {16383, 0, 7, 7, 1, 2}}, {32, 4, {4095, 3, 0, 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE("TileSize " + std::to_string(c.tile_size));
    TempFolder folder;
    RomFiles roms = FillRoms(folder);
    WriteBytes(folder / "level.bin", BigEndianCodes(c.codes));
    RunResult run = TileView(folder, {"map", std::to_string(c.tile_size), std::to_string(c.map_width), "level.bin",
                                      "rom1", "rom2", "rom3", "rom4", "", "out.png"});
    ASSERT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(run.output, "");
    DecodedPng picture = DecodePng(folder / "out.png");
    // Only the width is given to the program; the height has to follow from the length of the
    // file. Six codes at a width of 3 make two rows.
    const int rows = static_cast<int>(c.codes.size()) / c.map_width;
    ASSERT_EQ(picture.width, static_cast<uint32_t>(c.map_width * c.tile_size));
    ASSERT_EQ(picture.height, static_cast<uint32_t>(rows * c.tile_size));
    for (size_t i = 0; i < c.codes.size(); ++i) {
      ExpectCell(picture, c.tile_size, static_cast<int>(i) % c.map_width, static_cast<int>(i) / c.map_width,
                 BoardTile(roms, c.tile_size, c.codes[i]));
    }
  }
}

TEST(TileView, ThePaletteIsShownAsTheBoardShowsItsBrightness) {
  TempFolder folder;
  FillRoms(folder);
  // Word k and the colour the board shows, worked out by hand from
  // n x 0x11 x (0x0F + 2b) / 0x2D.
  const struct {
    // The top four bits are the brightness b, then come four bits n each for red, green and blue.
    // For 0x7123 the factor is (15 + 14) / 45, so 17, 34 and 51 become 10, 21 and 32, with
    // fractions dropped.
    unsigned word;
    uint8_t red, green, blue;
  } colours[16] = {{0xF000, 0, 0, 0},      {0xFFFF, 255, 255, 255}, {0xF123, 17, 34, 51},   {0x7FFF, 164, 164, 164},
                   {0x0FFF, 85, 85, 85},   {0x0123, 5, 11, 17},     {0x7123, 10, 21, 32},   {0x8F00, 175, 0, 0},
                   {0x10F0, 0, 96, 0},     {0xF00F, 0, 0, 255},     {0x7800, 87, 0, 0},     {0xE0A0, 0, 162, 0},
                   {0x3005, 0, 0, 39},     {0xF888, 136, 136, 136}, {0x0001, 0, 0, 5},      {0xFABC, 170, 187, 204}};
  Bytes palette;
  for (const auto& c : colours) palette.insert(palette.end(), {static_cast<uint8_t>(c.word >> 8), static_cast<uint8_t>(c.word)});
  palette.insert(palette.end(), {0x12, 0x34, 0x56});  // bytes after the first 32 don't count
  WriteBytes(folder / "pal", palette);
  // The tile drawn doesn't matter here, so one is enough; only the PNG's palette is checked.
  ASSERT_EQ(TileView(folder, TilesArguments("16", "0", "1", "1", RomNames(), "pal")).exit_status, 0);
  DecodedPng picture = DecodePng(folder / "out.png");
  ASSERT_EQ(picture.palette.size(), 16u);
  for (size_t k = 0; k < 16; ++k) {
    SCOPED_TRACE("colour " + std::to_string(k));
    EXPECT_EQ(picture.palette[k].red, colours[k].red);
    EXPECT_EQ(picture.palette[k].green, colours[k].green);
    EXPECT_EQ(picture.palette[k].blue, colours[k].blue);
  }
  // No palette file: a grey ramp.
  ASSERT_EQ(TileView(folder, TilesArguments("16", "0", "1", "1", RomNames(), "", "grey.png")).exit_status, 0);
  DecodedPng grey = DecodePng(folder / "grey.png");
  for (size_t k = 0; k < 16; ++k) {
    // 17 x k spreads the 16 pens evenly from 0 to 255.
    EXPECT_EQ(grey.palette[k].red, 17 * k);
    EXPECT_EQ(grey.palette[k].green, 17 * k);
    EXPECT_EQ(grey.palette[k].blue, 17 * k);
  }
}

// picture -> Kelvane -> TileView tiles gives the picture's indices back, and
// Kelvane reading that PNG writes byte-identical images.
TEST(TileView, RoundTripsThroughKelvane) {
  for (int tile_size : {8, 16, 32}) {
    SCOPED_TRACE("TileSize " + std::to_string(tile_size));
    TempFolder folder, again;
    // Both sides divide by 32, so the picture is whole tiles at every tile size and comes back
    // with the same width and height.
    const int width = 64, height = 32;
    Bytes pixels;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixels.push_back(static_cast<uint8_t>((x * 3 + y * 5 + x * y) % 16));
    WriteBytes(folder / "in.pcx", MakeIndexedPcx(width, height, pixels, PatternBytes(768, 3)));
    // A whole number of tiles past the start: one 8 x 8 tile, four 16 x 16 tiles or one 32 x 32
    // tile.
    const std::string offset = tile_size == 8 ? "16" : "128";
    // Kelvane writes pal as well as the images, and TileView reads it back below. No images are
    // put in the folder first, so the ones compared later come from this run.
    RunResult kelvane = RunProgram(KELVANE_PATH, {std::to_string(tile_size), offset, "in.pcx", "rom1", "rom2", "rom3", "rom4", "pal"}, folder.path);
    ASSERT_EQ(kelvane.exit_status, 0) << kelvane.output;
    // For 16 x 16 tiles this is 4 across and 8 in all, for 32 x 32 tiles 2 and 2. Using Kelvane's
    // own tile order and width is what puts each tile back in its place.
    const int across = width / tile_size, count = across * (height / tile_size);
    RunResult view = TileView(folder, TilesArguments(std::to_string(tile_size), offset, std::to_string(count),
                                                     std::to_string(across), RomNames(), "pal"));
    ASSERT_EQ(view.exit_status, 0) << view.output;
    DecodedPng picture = DecodePng(folder / "out.png");
    ASSERT_EQ(picture.width, static_cast<uint32_t>(width));
    ASSERT_EQ(picture.height, static_cast<uint32_t>(height));
    EXPECT_TRUE(SamePicture(picture.indices, pixels, static_cast<size_t>(width))) << "the indices did not come back";

    // The second run works in its own folder, so the images compared are ones it wrote and not
    // those of the first run.
    WriteBytes(again / "view.png", ReadBytes(folder / "out.png"));
    RunResult back = RunProgram(KELVANE_PATH, {std::to_string(tile_size), offset, "view.png", "rom1", "rom2", "rom3", "rom4"}, again.path);
    ASSERT_EQ(back.exit_status, 0) << back.output;
    // 8 x 8 tiles are written to Rom1 and Rom3 alone, so the other two images are compared only
    // for the larger sizes.
    for (const char* rom : {"rom1", "rom3"}) EXPECT_TRUE(SameBytes(ReadBytes(again / rom), ReadBytes(folder / rom))) << rom;
    if (tile_size != 8) {
      for (const char* rom : {"rom2", "rom4"}) EXPECT_TRUE(SameBytes(ReadBytes(again / rom), ReadBytes(folder / rom))) << rom;
    }
  }
}

// A tile set -> Kelvane, a map -> Osmarek, the tile map -> TileView map:
// each cell shows the tile set's tile that the map names.
TEST(TileView, ShowsWhatOsmarekMadeOfAMap) {
  TempFolder folder;
  const int tiles = 4;
  Bytes tileset;  // four 16 x 16 tiles side by side
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16 * tiles; ++x) tileset.push_back(static_cast<uint8_t>((x / 16) * 4 + (x + y) % 4));
  WriteBytes(folder / "tiles.pcx", MakeIndexedPcx(16 * tiles, 16, tileset, Bytes(768, 0)));
  // Offset 64 is two 16 x 16 tiles in, so tile n of the set gets code n + 2. Osmarek must be given
  // the same 64 below, or its codes would name other tiles.
  ASSERT_EQ(RunProgram(KELVANE_PATH, {"16", "64", "tiles.pcx", "rom1", "rom2", "rom3", "rom4"}, folder.path).exit_status, 0);
  // A 3 x 2 map naming tiles 3 2 1 / 0 0 3, on a tile file of 16 x 16 tiles.
  const std::vector<int> numbers = {3, 2, 1, 0, 0, 3};
  // The map file starts with a header of 308 bytes: the width at 12, the height at 16 and the tile
  // file's name at 20. The 20-byte cells follow it, row by row, with the tile number in the first
  // byte.
  Bytes map(308, 0);
  map[12] = 3;
  map[16] = 2;
  // Six bytes take in the zero that ends the name.
  std::memcpy(map.data() + 20, "t.til", 6);
  for (int number : numbers) {
    Bytes cell(20, 0);
    cell[0] = static_cast<uint8_t>(number);
    map.insert(map.end(), cell.begin(), cell.end());
  }
  WriteBytes(folder / "level.map", map);
  // The name has to match the one in the map's header.
  WriteBytes(folder / "t.til", HexBytes("00 00 10 00 10 00"));
  ASSERT_EQ(RunProgram(OSMAREK_PATH, {"64", "level.map", "level.bin"}, folder.path).exit_status, 0);
  // The width is given again because the tile map is a bare run of codes.
  RunResult view = TileView(folder, {"map", "16", "3", "level.bin", "rom1", "rom2", "rom3", "rom4", "", "map.png"});
  ASSERT_EQ(view.exit_status, 0) << view.output;
  DecodedPng picture = DecodePng(folder / "map.png");
  ASSERT_EQ(picture.width, 48u);
  ASSERT_EQ(picture.height, 32u);
  for (size_t cell = 0; cell < numbers.size(); ++cell) {
    std::vector<uint8_t> tile;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) tile.push_back(tileset[static_cast<size_t>(y * 16 * tiles + numbers[cell] * 16 + x)]);
    ExpectCell(picture, 16, static_cast<int>(cell % 3), static_cast<int>(cell / 3), tile);
  }
}

// The refusals (the usage, bad numbers, tiles or codes past the images, a
// bad ROM image, palette or tile map file, an output that can't be written, a
// picture too wide) are case folders in tests/cases/TileView/.

TEST(TileView, AShortRomImageCountsAsFilledWithZeros) {
  TempFolder folder;
  RomFiles roms = FillRoms(folder);
  // 40 bytes hold Rom2's part of tile 0 (32 bytes) and the first 8 bytes of tile 1; tile 2 lies
  // wholly past the end. The file is written between the two resizes: it stays short, while the
  // copy in memory grows back with zeros for the board decoder.
  roms.rom2.resize(40);
  WriteBytes(folder / "rom2", roms.rom2);
  roms.rom2.resize(kImage, 0);
  ASSERT_EQ(TileView(folder, TilesArguments("16", "0", "3", "3")).exit_status, 0);
  DecodedPng picture = DecodePng(folder / "out.png");
  for (int n = 0; n < 3; ++n) ExpectCell(picture, 16, n, 0, BoardTile16(roms, static_cast<size_t>(n)));
}

}  // namespace

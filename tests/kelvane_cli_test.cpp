// Kelvane run as a user runs it, on files in a fresh folder.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sys/stat.h>

#include "tests/board_decoder.h"
#include "tests/test_support.h"

namespace {

const std::string kBanner = "PCX to CPS-1 tile converter.\n";
const std::string kUsage =
    "Command syntax is: Kelvane TileSize Offset Infile Rom1 Rom2 Rom3 Rom4 [Palette]\n";
constexpr size_t kImage = 524288;

RunResult Kelvane(const TempFolder& folder, const std::vector<std::string>& arguments) {
  return RunProgram(KELVANE_PATH, arguments, folder.path);
}

std::vector<std::string> Arguments(const std::string& tile_size, const std::string& offset,
                                   const std::string& picture = "in.pcx") {
  return {tile_size, offset, picture, "rom1", "rom2", "rom3", "rom4", "pal"};
}

// A 256-colour picture whose pixel (x, y) is pixel(x, y).
Bytes Picture(int width, int height, uint8_t (*pixel)(int, int), const Bytes& palette = Bytes(768, 0)) {
  Bytes pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back(pixel(x, y));
  return MakeIndexedPcx(width, height, pixels, palette);
}

uint8_t Noise(int x, int y) { return static_cast<uint8_t>((x * 7 + y * 13 + (x * y) % 11) & 0xFF); }

// Every file of the folder (one level down too) with its bytes.
std::map<std::string, Bytes> Snapshot(const std::string& path) {
  std::map<std::string, Bytes> files;
  for (const auto& name : FolderEntries(path)) {
    struct stat status;
    std::string full = path + "/" + name;
    stat(full.c_str(), &status);
    if (S_ISDIR(status.st_mode)) {
      for (const auto& inner : Snapshot(full)) files[name + "/" + inner.first] = inner.second;
      if (FolderEntries(full).empty()) files[name + "/"] = {};
    } else {
      files[name] = ReadBytes(full);
    }
  }
  return files;
}

void FillRomSet(const TempFolder& folder) {
  for (int r = 1; r <= 4; ++r) WriteBytes(folder / ("rom" + std::to_string(r)), PatternBytes(kImage, static_cast<uint32_t>(r)));
  WriteBytes(folder / "pal", PatternBytes(32, 9));
}

RomFiles ReadRoms(const TempFolder& folder) {
  return {ReadBytes(folder / "rom1"), ReadBytes(folder / "rom2"), ReadBytes(folder / "rom3"),
          ReadBytes(folder / "rom4")};
}

TEST(Kelvane, PrintsTheUsageWithFewerThanSevenArgumentsAndTouchesNothing) {
  TempFolder folder;
  for (size_t count : {0u, 6u}) {
    std::vector<std::string> arguments = Arguments("16", "0");
    arguments.resize(count);
    RunResult run = Kelvane(folder, arguments);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, kBanner + kUsage);
    EXPECT_TRUE(FolderEntries(folder.path).empty());
  }
}

TEST(Kelvane, ConvertsAPictureAndReportsTheNextOffsetWithoutALineBreak) {
  TempFolder folder;
  WriteBytes(folder / "in.pcx", Picture(32, 16, Noise));
  RunResult run = Kelvane(folder, {"16", "  +64abc", "in.pcx", "rom1", "rom2", "rom3", "rom4"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, kBanner + "Next Offset = 128");
  // Seven arguments: no palette file; missing ROM images start as zeros.
  EXPECT_EQ(FolderEntries(folder.path),
            (std::vector<std::string>{"in.pcx", "rom1", "rom2", "rom3", "rom4"}));
  RomFiles roms = ReadRoms(folder);
  for (const auto* rom : {&roms.rom1, &roms.rom2, &roms.rom3, &roms.rom4}) {
    ASSERT_EQ(rom->size(), kImage);
    EXPECT_EQ(Bytes(rom->begin(), rom->begin() + 64), Bytes(64, 0));
    EXPECT_EQ(Bytes(rom->begin() + 128, rom->end()), Bytes(kImage - 128, 0));
  }
  // Offset "abc" is 0.
  run = Kelvane(folder, {"16", "abc", "in.pcx", "rom1", "rom2", "rom3", "rom4"});
  EXPECT_EQ(run.output, kBanner + "Next Offset = 64");
}

TEST(Kelvane, AnEmptyPictureConvertsNoTileAndStillWritesEveryImage) {
  TempFolder folder;
  PcxFields empty;
  empty.xmin = 1;
  empty.ymin = 1;  // 0 x 0 pixels
  WriteBytes(folder / "in.pcx", MakePcx(empty, {}, Bytes(768, 0)));
  RunResult run = Kelvane(folder, Arguments("32", "524288"));
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, kBanner + "Next Offset = 524288");
  EXPECT_TRUE(SameBytes(ReadBytes(folder / "rom2"), Bytes(kImage, 0)));
  EXPECT_TRUE(SameBytes(ReadBytes(folder / "pal"), HexBytes("F0 00") * 16));
}

TEST(Kelvane, AnEmptyPaletteArgumentSavesNoPaletteAndLaterArgumentsChangeNothing) {
  TempFolder folder;
  WriteBytes(folder / "in.pcx", Picture(16, 16, Noise));
  RunResult run = Kelvane(folder, {"8", "0", "in.pcx", "rom1", "rom2", "rom3", "rom4", "", "x", "y"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, kBanner + "Palette will not be saved.\nNext Offset = 64");
  EXPECT_EQ(FolderEntries(folder.path),
            (std::vector<std::string>{"in.pcx", "rom1", "rom2", "rom3", "rom4"}));
  // The message comes before a refusal, too.
  run = Kelvane(folder, {"12", "0", "in.pcx", "rom1", "rom2", "rom3", "rom4", ""});
  EXPECT_EQ(run.output, kBanner + "Palette will not be saved.\nTileSize must be 8, 16 or 32, not 12.\n");
}

TEST(Kelvane, WritesTheFirstSixteenColoursAsPaletteWords) {
  TempFolder folder;
  Bytes palette(768, 0);
  const uint8_t colours[][3] = {{255, 128, 0},  {0, 0, 0},     {15, 16, 240}, {252, 253, 255},
                                {17, 34, 51},   {68, 85, 102}, {119, 136, 153}, {170, 187, 204},
                                {221, 238, 255}, {1, 2, 3},    {64, 64, 64},  {128, 128, 128},
                                {192, 192, 192}, {255, 0, 255}, {0, 255, 0},  {16, 32, 48}};
  for (size_t k = 0; k < 16; ++k)
    for (size_t c = 0; c < 3; ++c) palette[3 * k + c] = colours[k][c];
  palette[3 * 16] = 255;  // entry 16 is not written
  WriteBytes(folder / "in.pcx", Picture(8, 8, Noise, palette));
  RunResult run = Kelvane(folder, Arguments("8", "0"));
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_TRUE(SameBytes(ReadBytes(folder / "pal"), HexBytes("FF 80 F0 00 F0 1F FF FF F1 23 F4 56 F7 89 FA BC"
                                                            "FD EF F0 00 F4 44 F8 88 FC CC FF 0F F0 F0 F1 23")));
}

TEST(Kelvane, KeepsEveryByteOutsideTheTilesAndChainsPictures) {
  TempFolder folder;
  FillRomSet(folder);
  Bytes before = ReadBytes(folder / "rom2");
  Bytes short_rom3 = PatternBytes(1000, 33);
  WriteBytes(folder / "rom3", short_rom3);
  WriteBytes(folder / "in.pcx", Picture(32, 16, Noise));
  RunResult first = Kelvane(folder, Arguments("16", "100"));
  ASSERT_EQ(first.output, kBanner + "Next Offset = 164");
  RomFiles after_first = ReadRoms(folder);
  WriteBytes(folder / "second.pcx", Picture(16, 32, [](int x, int y) { return static_cast<uint8_t>(x + y); }));
  RunResult second = Kelvane(folder, Arguments("16", "164", "second.pcx"));
  ASSERT_EQ(second.output, kBanner + "Next Offset = 228");
  RomFiles after = ReadRoms(folder);
  // Outside bytes 100..227 each image is as loaded; a short image is filled
  // up with zeros to 524288 bytes.
  Bytes expected_rom3 = short_rom3;
  expected_rom3.resize(kImage, 0);
  for (size_t i : {size_t{0}, size_t{99}, size_t{228}, size_t{999}, size_t{1000}, kImage - 1}) {
    EXPECT_EQ(after.rom2[i], before[i]) << i;
    EXPECT_EQ(after.rom3[i], expected_rom3[i]) << i;
  }
  EXPECT_EQ(Bytes(after.rom2.begin(), after.rom2.begin() + 100), Bytes(before.begin(), before.begin() + 100));
  EXPECT_EQ(Bytes(after.rom2.begin() + 228, after.rom2.end()), Bytes(before.begin() + 228, before.end()));
  EXPECT_EQ(Bytes(after.rom3.begin() + 228, after.rom3.end()),
            Bytes(expected_rom3.begin() + 228, expected_rom3.end()));
  // The first picture's tiles stay as the first run left them.
  EXPECT_EQ(Bytes(after.rom1.begin() + 100, after.rom1.begin() + 164),
            Bytes(after_first.rom1.begin() + 100, after_first.rom1.begin() + 164));
}

TEST(Kelvane, ANameGivenTwiceHoldsTheLaterImage) {
  TempFolder folder;
  FillRomSet(folder);
  Bytes original = ReadBytes(folder / "rom1");
  WriteBytes(folder / "in.pcx", Picture(8, 8, [](int, int) { return uint8_t{0x0C}; }));  // planes 2, 3
  RunResult run = Kelvane(folder, {"8", "0", "in.pcx", "rom1", "rom2", "rom1", "rom4"});
  ASSERT_EQ(run.exit_status, 0) << run.output;
  // Rom3's image: planes 2 and 3 of every row, 0xFF; beyond 16 bytes the
  // bytes loaded from the file.
  Bytes expected = Bytes(16, 0xFF) + Bytes(original.begin() + 16, original.end());
  EXPECT_TRUE(SameBytes(ReadBytes(folder / "rom1"), expected));
}

TEST(Kelvane, AReplacedFileKeepsItsPermissionBits) {
  TempFolder folder;
  FillRomSet(folder);
  chmod((folder / "rom2").c_str(), 0604);
  chmod((folder / "pal").c_str(), 0640);
  WriteBytes(folder / "in.pcx", Picture(8, 8, Noise));
  ASSERT_EQ(Kelvane(folder, Arguments("8", "0")).exit_status, 0);
  struct stat status;
  stat((folder / "rom2").c_str(), &status);
  EXPECT_EQ(status.st_mode & 07777, 0604u);
  stat((folder / "pal").c_str(), &status);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST(Kelvane, TakesFileNamesOfAnyLength) {
  TempFolder folder;
  std::string long_name(200, 'r');
  WriteBytes(folder / "in.pcx", Picture(8, 8, Noise));
  RunResult run = Kelvane(folder, {"8", "16", "in.pcx", long_name + "1", long_name + "2", long_name + "3",
                                   long_name + "4", long_name + "p"});
  EXPECT_EQ(run.output, kBanner + "Next Offset = 32");
  EXPECT_EQ(ReadBytes(folder / (long_name + "3")).size(), kImage);
  EXPECT_EQ(ReadBytes(folder / (long_name + "p")).size(), 32u);
}

TEST(Kelvane, TheLargestPictureFillsAnImageFromOffsetZero) {
  TempFolder folder;
  WriteBytes(folder / "in.pcx", Picture(2048, 2048, Noise));
  RunResult run = Kelvane(folder, Arguments("16", "0"));
  EXPECT_EQ(run.output, kBanner + "Next Offset = 524288");
  run = Kelvane(folder, Arguments("16", "2"));
  EXPECT_EQ(run.exit_status, 1);
}

// The refusals of a bad TileSize, Offset, picture or ROM image, each one line
// with exit status 1, no Next Offset and every file as it was, are case
// folders in tests/cases/Kelvane/.

// Tiles read back with the board's own layout give the picture's pixels.
TEST(Kelvane, TilesReadBackByTheBoardGiveThePicture) {
  struct Case {
    int tile_size;
    int offset;
    int width, height;
  } cases[] = {{8, 48, 40, 24}, {16, 96, 48, 32}, {32, 256, 64, 96}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tile_size);
    TempFolder folder;
    FillRomSet(folder);
    WriteBytes(folder / "in.pcx", Picture(c.width, c.height, Noise));
    RunResult run = Kelvane(folder, Arguments(std::to_string(c.tile_size), std::to_string(c.offset)));
    ASSERT_EQ(run.exit_status, 0) << run.output;
    RomFiles roms = ReadRoms(folder);
    int across = c.width / c.tile_size;
    int tiles = across * (c.height / c.tile_size);
    size_t stride = c.tile_size == 8 ? 16 : c.tile_size == 16 ? 32 : 128;
    for (int n = 0; n < tiles; ++n) {
      size_t code = static_cast<size_t>(c.offset) / stride + static_cast<size_t>(n);
      std::vector<uint8_t> tile = c.tile_size == 8    ? BoardTile8(roms, code, true)
                                  : c.tile_size == 16 ? BoardTile16(roms, code)
                                                      : BoardTile32(roms, code);
      for (int r = 0; r < c.tile_size; ++r)
        for (int x = 0; x < c.tile_size; ++x) {
          int px = (n % across) * c.tile_size + x, py = (n / across) * c.tile_size + r;
          ASSERT_EQ(tile[static_cast<size_t>(r * c.tile_size + x)], Noise(px, py) & 0x0F)
              << "tile " << n << " pixel " << x << "," << r;
        }
    }
  }
}

TEST(Kelvane, TheOtherRomOrderPutsEightByEightTilesInTheLeftHalf) {
  TempFolder folder;
  FillRomSet(folder);
  WriteBytes(folder / "in.pcx", Picture(16, 8, Noise));
  RunResult run = Kelvane(folder, {"8", "32", "in.pcx", "rom2", "rom1", "rom4", "rom3"});
  ASSERT_EQ(run.output, kBanner + "Next Offset = 64");
  RomFiles roms = ReadRoms(folder);
  for (int n = 0; n < 2; ++n) {
    std::vector<uint8_t> tile = BoardTile8(roms, 2 + static_cast<size_t>(n), false);
    for (int r = 0; r < 8; ++r)
      for (int x = 0; x < 8; ++x) ASSERT_EQ(tile[static_cast<size_t>(r * 8 + x)], Noise(n * 8 + x, r) & 0x0F);
  }
}

TEST(Kelvane, ConvertsAScreenSizedPictureFromARealWriter) {
  TempFolder folder;
  std::string picture = std::string(FIXTURE_DIR) + "/pcx/ppmtopcx_planar_320x200.pcx";
  RunResult run = Kelvane(folder, Arguments("8", "0", picture));
  EXPECT_EQ(run.output, kBanner + "Next Offset = 16000");
  run = Kelvane(folder, Arguments("16", "0", picture));
  EXPECT_EQ(run.output, kBanner + "Picture must be a multiple of 16.\n");
}

}  // namespace

// ---- How the images are had ----
//
// Whatever the size of the change (a few tiles: the files mapped; a quarter
// of an image or more: only the bytes around the tiles read), over files of
// any length, and however many bands the picture has, the images come out as
// the board's layout alone puts the tiles into them.

namespace {

// The images as the layout in docs/kelvane.md puts a picture's tiles into them: tile
// n at byte offset + n x stride, pixel row r at 2r (4r for 32 x 32) from
// there; each eight-pixel half of a 16-pixel group as two bytes, planes 0
// and 1 then 2 and 3, the leftmost pixel in bit 7: the left half in Rom2 and
// Rom4, the right half in Rom1 and Rom3. An 8 x 8 tile is a right half, and
// a left half too with both_halves.
void PutTilesLikeTheBoard(std::vector<Bytes>& images, const Bytes& pixels, int width, int height, int tile_size,
                          size_t offset, bool both_halves) {
  const size_t stride = tile_size == 8 ? 16 : tile_size == 16 ? 32 : 128;
  const size_t row_bytes = tile_size == 32 ? 4 : 2;
  auto plane_byte = [&](int x0, int y, int plane) {
    uint8_t byte = 0;
    for (int i = 0; i < 8; ++i)
      byte = static_cast<uint8_t>(byte | ((pixels[static_cast<size_t>(y * width + x0 + i)] >> plane) & 1) << (7 - i));
    return byte;
  };
  auto put_half = [&](size_t at, int x0, int y, bool left) {
    Bytes& low = images[left ? 1 : 0];   // Rom2 or Rom1: planes 0 and 1
    Bytes& high = images[left ? 3 : 2];  // Rom4 or Rom3: planes 2 and 3
    low[at] = plane_byte(x0, y, 0);
    low[at + 1] = plane_byte(x0, y, 1);
    high[at] = plane_byte(x0, y, 2);
    high[at + 1] = plane_byte(x0, y, 3);
  };
  const int across = width / tile_size;
  const int tiles = across * (height / tile_size);
  for (int n = 0; n < tiles; ++n) {
    const int tx = n % across * tile_size, ty = n / across * tile_size;
    for (int r = 0; r < tile_size; ++r) {
      const size_t row = offset + static_cast<size_t>(n) * stride + static_cast<size_t>(r) * row_bytes;
      if (tile_size == 8) {
        put_half(row, tx, ty + r, false);
        if (both_halves) put_half(row, tx, ty + r, true);
        continue;
      }
      for (int group = 0; group < tile_size / 16; ++group) {
        put_half(row + 2 * static_cast<size_t>(group), tx + 16 * group, ty + r, true);
        put_half(row + 2 * static_cast<size_t>(group), tx + 16 * group + 8, ty + r, false);
      }
    }
  }
}

// What an image file starts as: its bytes, or none for a file that isn't there.
struct StartingImage {
  const char* what;
  size_t size;  // bytes of pattern in the file
  bool exists;
};
constexpr StartingImage kFull = {"full", kImage, true};
constexpr StartingImage kMissing = {"missing", 0, false};
constexpr StartingImage kEmpty = {"empty", 0, true};

struct ImageCase {
  const char* name;
  int tile_size;
  size_t offset;
  int width, height;
  bool both_halves;
  StartingImage images[4];
};

uint8_t Hash(int x, int y) {
  uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u;
  h ^= h >> 15;
  return static_cast<uint8_t>(h * 0x2C1B3C6Du >> 24);
}

TEST(KelvaneImages, EveryWayOfLoadingAndSharingOutGivesTheImagesTheBoardLayoutGives) {
  const ImageCase cases[] = {
      {"one band, a few tiles", 16, 96, 64, 16, false, {kFull, kFull, kFull, kFull}},
      {"three bands, odd Offset, over short files", 16, 1001, 48, 48, false,
       {{"short, ending in the tiles", 1200, true}, {"short, one page", 4096, true}, kMissing, kEmpty}},
      {"8 x 8 tiles past the end of every file", 8, 4000, 64, 24, false,
       {{"short", 4100, true}, {"short", 3999, true}, kMissing, kEmpty}},
      // A quarter of an image exactly: the bytes around the tiles are read.
      {"a quarter of each image from an odd Offset", 16, 5, 1024, 1024, false,
       {kFull, {"short, ending in the tiles", 70001, true}, kMissing, {"short, past the tiles", 300000, true}}},
      {"the whole images, an even number of bands", 32, 0, 512, 4096, false, {kFull, kFull, kFull, kFull}},
      {"8 x 8 tiles in both halves, large, odd band count", 8, 7, 2048, 1016, true,
       {kFull, {"short", 5000, true}, kEmpty, kFull}},
      {"8 x 8 tiles in both halves, small", 8, 48, 40, 24, true, {kFull, kMissing, {"short", 60, true}, kFull}},
      {"wide bands", 16, 64, 8192, 128, false, {kFull, kFull, kFull, kFull}},
      {"one band of a million pixels", 32, 0, 32768, 32, false, {kFull, kMissing, kFull, kFull}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    std::vector<Bytes> expected;
    for (int i = 0; i < 4; ++i) {
      const StartingImage& start = c.images[i];
      Bytes content = PatternBytes(start.size, static_cast<uint32_t>(40 + i));
      if (start.exists) WriteBytes(folder / ("rom" + std::to_string(i + 1)), content);
      content.resize(kImage, 0);
      expected.push_back(content);
    }
    Bytes pixels;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) pixels.push_back(Hash(x, y));
    WriteBytes(folder / "in.pcx", MakeIndexedPcx(c.width, c.height, pixels, PatternBytes(768, 3)));
    PutTilesLikeTheBoard(expected, pixels, c.width, c.height, c.tile_size, c.offset, c.both_halves);

    std::vector<std::string> arguments = Arguments(std::to_string(c.tile_size), std::to_string(c.offset));
    if (c.both_halves) arguments.insert(arguments.begin(), "--both-halves");
    RunResult run = Kelvane(folder, arguments);
    const size_t stride = c.tile_size == 8 ? 16 : c.tile_size == 16 ? 32 : 128;
    const size_t tiles = static_cast<size_t>(c.width / c.tile_size) * static_cast<size_t>(c.height / c.tile_size);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, kBanner + "Next Offset = " + std::to_string(c.offset + tiles * stride));
    RomFiles roms = ReadRoms(folder);
    EXPECT_TRUE(SameBytes(roms.rom1, expected[0])) << "Rom1";
    EXPECT_TRUE(SameBytes(roms.rom2, expected[1])) << "Rom2";
    EXPECT_TRUE(SameBytes(roms.rom3, expected[2])) << "Rom3";
    EXPECT_TRUE(SameBytes(roms.rom4, expected[3])) << "Rom4";
  }
}

// A stored (not run-length encoded) 256-colour picture whose data end after
// rows_present rows: it is refused at the row after them.
Bytes StoredPictureCutShort(int width, int height, int rows_present) {
  PcxFields fields;
  fields.encoding = 0;
  fields.xmax = static_cast<uint16_t>(width - 1);
  fields.ymax = static_cast<uint16_t>(height - 1);
  fields.bytes_per_line = static_cast<uint16_t>(width);
  return MakePcx(fields, PatternBytes(static_cast<size_t>(width * rows_present), 8), Bytes(768, 0));
}

// Bands were decoded and encoded into the images, mapped or read around the
// tiles, before the picture ran out: refused, and nothing written.
TEST(KelvaneImages, APictureRefusedAfterSomeBandsWereEncodedChangesNothing) {
  struct Case {
    const char* name;
    int tile_size, width, height, rows_present;
    std::string message;
  } cases[] = {
      {"a small change, the images mapped", 8, 64, 2048, 1500,
       "in.pcx ends before its last row of pixels (row 1501 of 2048).\n"},
      {"a large change", 16, 1024, 1024, 700, "in.pcx ends before its last row of pixels (row 701 of 1024).\n"},
      {"a large change, in the last band", 16, 1024, 1024, 1020,
       "in.pcx ends before its last row of pixels (row 1021 of 1024).\n"},
      {"a large change, in the first band", 8, 256, 4096, 3,
       "in.pcx ends before its last row of pixels (row 4 of 4096).\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    FillRomSet(folder);
    WriteBytes(folder / "in.pcx", StoredPictureCutShort(c.width, c.height, c.rows_present));
    auto before = Snapshot(folder.path);
    RunResult run = Kelvane(folder, Arguments(std::to_string(c.tile_size), "0"));
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, kBanner + c.message);
    EXPECT_TRUE(Snapshot(folder.path) == before) << "a file changed or appeared";
  }
}

// The images are refused before the picture is, as they are read first,
// whatever the picture's problem.
TEST(KelvaneImages, AnImageRefusalComesBeforeThePicturesOwn) {
  TempFolder folder;
  FillRomSet(folder);
  WriteBytes(folder / "rom3", PatternBytes(kImage + 1, 3));
  WriteBytes(folder / "wide.pcx", Picture(24, 16, Noise));
  for (const char* picture : {"wide.pcx", "none.pcx"}) {
    RunResult run = Kelvane(folder, Arguments("16", "0", picture));
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, kBanner + "rom3 is longer than the 524288 bytes of a ROM image.\n");
  }
}

// ---- --both-halves: 8 x 8 tiles shown in every column of scroll1 ----

// Two 8 x 8 tiles written by hand: tile 0 is colour 5 (planes 0 and 2) but
// for its last row, colour 15; tile 1 is colour 10 (planes 1 and 3) on its
// left four pixels and colour 3 (planes 0 and 1) on its right four.
TEST(KelvaneBothHalves, WritesEachTileIntoBothHalvesOfItsCode) {
  TempFolder folder;
  FillRomSet(folder);
  Bytes original[4];
  for (int i = 0; i < 4; ++i) original[i] = ReadBytes(folder / ("rom" + std::to_string(i + 1)));
  WriteBytes(folder / "in.pcx", Picture(16, 8, [](int x, int y) -> uint8_t {
               if (x < 8) return y == 7 ? 0x0F : 0x05;
               return x < 12 ? 0x0A : 0x03;
             }));
  RunResult run = Kelvane(folder, {"--both-halves", "8", "16", "in.pcx", "rom1", "rom2", "rom3", "rom4", "pal"});
  ASSERT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(run.output, kBanner + "Next Offset = 48");
  // Rom1 and Rom2: planes 0 and 1 of each row; Rom3 and Rom4: planes 2 and 3.
  const Bytes low_planes = HexBytes("FF 00") * 7 + HexBytes("FF FF") + HexBytes("0F FF") * 8;
  const Bytes high_planes = HexBytes("FF 00") * 7 + HexBytes("FF FF") + HexBytes("00 F0") * 8;
  const Bytes* tiles_of[4] = {&low_planes, &low_planes, &high_planes, &high_planes};
  for (int i = 0; i < 4; ++i) {
    Bytes expected = original[i];
    std::copy(tiles_of[i]->begin(), tiles_of[i]->end(), expected.begin() + 16);
    EXPECT_TRUE(SameBytes(ReadBytes(folder / ("rom" + std::to_string(i + 1))), expected)) << "rom" << i + 1;
  }
}

// Read back as the board reads scroll1: the tile of a code shows the same in
// an even column (the left half of its rows) as in an odd one (the right),
// chained after a picture of 16 x 16 tiles.
TEST(KelvaneBothHalves, TheBoardShowsTheTileInEvenAndOddColumns) {
  TempFolder folder;
  FillRomSet(folder);
  WriteBytes(folder / "big.pcx", Picture(32, 16, Noise));
  ASSERT_EQ(Kelvane(folder, Arguments("16", "0", "big.pcx")).output, kBanner + "Next Offset = 64");
  RomFiles before = ReadRoms(folder);
  WriteBytes(folder / "in.pcx", Picture(40, 16, Noise));
  RunResult run = Kelvane(folder, {"--both-halves", "8", "64", "in.pcx", "rom1", "rom2", "rom3", "rom4"});
  ASSERT_EQ(run.output, kBanner + "Next Offset = 224");
  RomFiles roms = ReadRoms(folder);
  for (size_t n = 0; n < 10; ++n) {
    SCOPED_TRACE("tile " + std::to_string(n));
    std::vector<uint8_t> even_column = BoardTile8(roms, 4 + n, false);
    std::vector<uint8_t> odd_column = BoardTile8(roms, 4 + n, true);
    for (int r = 0; r < 8; ++r)
      for (int x = 0; x < 8; ++x) {
        const uint8_t drawn = Noise(static_cast<int>(n % 5) * 8 + x, static_cast<int>(n / 5) * 8 + r) & 0x0F;
        ASSERT_EQ(even_column[static_cast<size_t>(r * 8 + x)], drawn) << x << "," << r;
        ASSERT_EQ(odd_column[static_cast<size_t>(r * 8 + x)], drawn) << x << "," << r;
      }
  }
  // The 16 x 16 tiles before them are as the first run left them.
  for (size_t code = 0; code < 2; ++code) EXPECT_EQ(BoardTile16(roms, code), BoardTile16(before, code));
}

// Pictures from real writers (netpbm, ImageMagick, Pillow), 16 colours: in
// both columns of every code the board shows, pixel by pixel, a colour index
// whose palette word is the colour the writer was given (its top four bits a
// component), one index for each colour.
TEST(KelvaneBothHalves, PicturesFromRealWritersShowTheirColoursInBothColumns) {
  struct Case {
    const char* picture;
    const char* truth;
  } cases[] = {{"pcx/ppmtopcx_planar_320x200.pcx", "pcx/truth_320x200_16.ppm"},
               {"pcx/ppmtopcx_packed_320x200.pcx", "pcx/truth_320x200_16.ppm"},
               {"png/imagemagick_4bit.png", "png/truth_48x32_16.ppm"},
               {"png/pillow_4bit.png", "png/truth_48x32_16.ppm"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture);
    TempFolder folder;
    FillRomSet(folder);
    const std::string fixtures = FIXTURE_DIR;
    RunResult run = Kelvane(folder, {"--both-halves", "8", "32", fixtures + "/" + c.picture, "rom1", "rom2", "rom3",
                                     "rom4", "pal"});
    ASSERT_EQ(run.exit_status, 0) << run.output;
    PpmPicture truth = ReadPpm(fixtures + "/" + c.truth);
    RomFiles roms = ReadRoms(folder);
    Bytes palette = ReadBytes(folder / "pal");
    std::map<uint32_t, uint8_t> index_of_colour;
    const int across = truth.width / 8;
    for (int y = 0; y < truth.height; ++y)
      for (int x = 0; x < truth.width; ++x) {
        const size_t code = 2 + static_cast<size_t>(y / 8 * across + x / 8);
        const size_t at = static_cast<size_t>((y % 8) * 8 + x % 8);
        const uint8_t even = BoardTile8(roms, code, false)[at];
        const uint8_t odd = BoardTile8(roms, code, true)[at];
        ASSERT_EQ(even, odd) << x << "," << y;
        const uint8_t* rgb = truth.rgb.data() + 3 * static_cast<size_t>(y * truth.width + x);
        const uint32_t colour = static_cast<uint32_t>(rgb[0]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | rgb[2];
        auto known = index_of_colour.emplace(colour, even);
        ASSERT_EQ(known.first->second, even) << "one colour, two indices, at " << x << "," << y;
        const unsigned word = 0xF000u | static_cast<unsigned>(rgb[0] >> 4) << 8 |
                              static_cast<unsigned>(rgb[1] >> 4) << 4 | static_cast<unsigned>(rgb[2] >> 4);
        ASSERT_EQ(palette[2 * even] << 8 | palette[2 * even + 1], static_cast<int>(word)) << x << "," << y;
      }
    std::set<uint8_t> indices;
    for (const auto& entry : index_of_colour) indices.insert(entry.second);
    EXPECT_EQ(index_of_colour.size(), 16u);
    EXPECT_EQ(indices.size(), 16u) << "two colours share an index";
  }
}

TEST(KelvaneBothHalves, IsRefusedForOtherTileSizesAndNamedInTheHelp) {
  TempFolder folder;
  FillRomSet(folder);
  WriteBytes(folder / "in.pcx", Picture(32, 32, Noise));
  auto before = Snapshot(folder.path);
  for (const char* size : {"16", "32"}) {
    RunResult run = Kelvane(folder, {"--both-halves", size, "0", "in.pcx", "rom1", "rom2", "rom3", "rom4", "pal"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, kBanner + "--both-halves is for 8 x 8 tiles, not for TileSize " + size + ".\n");
  }
  // The tile size is checked first, then the option.
  RunResult run = Kelvane(folder, {"--both-halves", "12", "0", "in.pcx", "rom1", "rom2", "rom3", "rom4"});
  EXPECT_EQ(run.output, kBanner + "TileSize must be 8, 16 or 32, not 12.\n");
  EXPECT_TRUE(Snapshot(folder.path) == before) << "a file changed or appeared";
  RunResult help = Kelvane(folder, {"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_NE(help.output.find("  --both-halves "), std::string::npos) << help.output;
}

}  // namespace

// SceneCut's refusals: each one line naming the problem and the file, exit
// status 1, and every file of the folder as it was, none made.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/scene_support.h"

namespace {

// Bytes in one ROM image. The expected messages spell out 524288, so this constant and those texts
// have to change together.
constexpr size_t kImage = 524288;
const std::vector<std::string>& kOutputs = kSceneOutputs;

// Every file of the folder with its bytes and mode.
std::map<std::string, std::pair<Bytes, mode_t>> Snapshot(const std::string& path) {
  // Keyed by name, so two snapshots compare the same whatever order the folder is listed in, and a
  // file added or removed makes them unequal.
  std::map<std::string, std::pair<Bytes, mode_t>> files;
  for (const auto& name : FolderEntries(path)) {
    struct stat status;
    stat((path + "/" + name).c_str(), &status);
    // An entry that isn't a regular file, such as the folder that PictureIsAFolder makes, has no
    // bytes to read. It gets empty Bytes and is compared by name and mode.
    files[name] = {S_ISREG(status.st_mode) ? ReadBytes(path + "/" + name) : Bytes(), status.st_mode};
  }
  return files;
}

// A picture of cells, each a function of its cell number (n) and pixel.
RgbaPicture CellPicture(int width, int height, int tile_size, uint32_t (*colour)(int n, int x, int y)) {
  RgbaPicture picture;
  picture.width = width, picture.height = height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Cells count along each row, then down: in a 64 x 16 picture with tile_size 16, pixels 16
      // to 31 are cell 1 and pixels 48 to 63 are cell 3.
      const int n = (y / tile_size) * (width / tile_size) + x / tile_size;
      const uint32_t rgb = colour(n, x % tile_size, y % tile_size);
      // The colour is packed as 0xRRGGBB. Alpha is 0xFF throughout, so no pixel drops out of a
      // tile's colour count as transparent.
      picture.pixels.insert(picture.pixels.end(),
                            {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb), 0xFF});
    }
  }
  return picture;
}

uint32_t Flat(int, int, int) { return 0x112233; }
// With 16-pixel cells x runs from 0 to 15, so cell 1 has 16 greys from 0x000000 to 0xFFFFFF, one
// over the limit for a tile. TilesPastTheEnd still expects the message about room in the images,
// which ties down which problem is reported first.
uint32_t TwoTiles(int n, int x, int) { return n == 0 ? 0x000000 : static_cast<uint32_t>(x) * 0x111111; }
// Cell 1 has 16 colours, cell 0 one.
uint32_t SixteenInCellOne(int n, int x, int y) { return n == 1 ? static_cast<uint32_t>((x + y) % 16) * 0x110000 : 0; }
// Cells 1 and 3 of four have 16 colours, cell 3 shifted.
uint32_t SixteenInCellsOneAndThree(int n, int x, int y) {
  // Adding n moves the diagonal stripes: pixel 0,0 has red 0x11 in cell 1 and 0x33 in cell 3, so
  // the two cells differ pixel by pixel.
  return n % 2 == 1 ? static_cast<uint32_t>((x + y + n) % 16) * 0x110000 : 0;
}
// Cell n has 15 colours of its own.
uint32_t FifteenOfItsOwn(int n, int x, int y) { return static_cast<uint32_t>(n) * 0x001100 + static_cast<uint32_t>((x + 16 * y) % 15) * 0x110000; }

// Declared ahead because the table of refusals calls it, while its definition stands below with
// the chunk helpers. The default for interlaced may be given just once, and here is where the
// table can see it.
Bytes IhdrOnlyPng(uint32_t width, uint32_t height, bool interlaced = false);

// One case of the table: what to put in the folder, how to call SceneCut and what it must print.
struct Refusal {
  const char* name;
  std::vector<std::string> arguments;  // before the picture's and outputs' names, or all of them with a "*"
  std::string picture;                 // a file name in the folder
  // Runs after the old output files are in place, so it can replace one of them as well as add the
  // picture.
  std::function<void(const TempFolder&)> setup;
  // Compared with the whole output, closing newline included, so a second line or a stray word
  // fails the case.
  std::string message;
};

TEST(SceneCut, RefusalsSayWhatIsWrongAndWriteNothing) {
  // Returns a setup function that holds its own copy of the picture, so the temporary from
  // CellPicture may be gone by the time the loop calls it.
  auto png = [](const char* name, RgbaPicture picture) {
    return [name, picture](const TempFolder& folder) { WritePng(folder / name, picture, PngKind::kRgba); };
  };
  // Copies a fixture under the name the case uses, so the expected message names in.png and not
  // the fixture's path.
  auto fixture = [](const char* name, const char* path) {
    return [name, path](const TempFolder& folder) { WriteBytes(folder / name, ReadBytes(std::string(FIXTURE_DIR) + "/" + path)); };
  };
  // Builds a PCX 16 pixels high with palette indices taken from a function of x and y. The
  // parameter is a plain function pointer, so the lambdas passed for it can't capture anything.
  auto pcx_rows = [](const char* name, int width, uint8_t (*index)(int x, int y)) {
    return [name, width, index](const TempFolder& folder) {
      Bytes indices;
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < width; ++x) indices.push_back(index(x, y));
      WriteBytes(folder / name, MakeIndexedPcx(width, 16, indices, PatternBytes(768, 3)));
    };
  };
  // One colour throughout, so the cases that use it are refused for their arguments, offsets or
  // images, not for too many colours.
  const RgbaPicture flat = CellPicture(32, 16, 16, Flat);
  // Sizes sit just past a limit where there is one. FitTooLarge has 2048 x 1040 = 2129920 pixels
  // against 2097152. MapTooLarge is 16 x 525312 pixels, 32832 cells down, or 513 pages of 64 rows;
  // at 4096 cells of 4 bytes each, 513 x 16384 = 8404992 bytes. In TilesPastTheEnd two tiles of 32
  // bytes from 524256 end at 524320, 32 bytes past the image. TooManyPalettes needs 3 palettes
  // where base 30 leaves 30 and 31.
  const std::vector<Refusal> refusals = {
      {"SixteenColours", {"16", "0"}, "in.png", png("in.png", CellPicture(32, 16, 16, SixteenInCellOne)),
       "The tile at pixel 16,0 of in.png has 16 colours besides transparency; a tile can have at most 15 (--fit K "
       "redraws the picture in K palettes).\n"},
      {"SixteenColoursInTwoTiles", {"16", "0"}, "in.png", png("in.png", CellPicture(64, 16, 16, SixteenInCellsOneAndThree)),
       "The tile at pixel 16,0 of in.png has 16 colours besides transparency, the first of 2 tiles over 15; a tile can "
       "have at most 15 (--fit K redraws the picture in K palettes).\n"},
      {"SixteenColoursFromAWriter", {"16", "0"}, "in.png", fixture("in.png", "png/pillow_8bit_200colours.png"),
       "The tile at pixel 0,0 of in.png has 78 colours besides transparency, the first of 6 tiles over 15; a tile can "
       "have at most 15 (--fit K redraws the picture in K palettes).\n"},
      {"TooManyPalettes", {"--palette-base", "30", "16", "0"}, "in.png", png("in.png", CellPicture(48, 16, 16, FifteenOfItsOwn)),
       "The tiles of in.png need 3 palettes; from --palette-base 30 the layer has 2 (--fit K redraws the picture in K "
       "palettes).\n"},
      {"FitNone", {"--fit", "0", "16", "0"}, "in.png", png("in.png", flat),
       "--fit must be a whole number from 1 to 32, not \"0\".\n"},
      {"FitPastThePalettes", {"--fit", "33", "16", "0"}, "in.png", png("in.png", flat),
       "--fit must be a whole number from 1 to 32, not \"33\".\n"},
      {"FitPastThePaletteBase", {"--palette-base", "30", "--fit", "3", "16", "0"}, "in.png", png("in.png", flat),
       "--fit 3 asks for more palettes than the layer has from --palette-base 30, 2.\n"},
      {"DitherWithoutFit", {"--dither", "ordered", "16", "0"}, "in.png", png("in.png", flat),
       "--dither goes with --fit: it tells how a picture redrawn in fitted palettes places its colours.\n"},
      {"DitherUnknown", {"--fit", "4", "--dither", "random", "16", "0"}, "in.png", png("in.png", flat),
       "--dither must be none, ordered or diffusion, not \"random\".\n"},
      {"FitWithPaletteRows", {"--palette-rows", "--fit", "4", "16", "0"}, "in.png", png("in.png", flat),
       "--fit and --palette-rows don't go together: with palette rows the picture's own palettes are used.\n"},
      {"FitTooLarge", {"--fit", "4", "16", "0"}, "in.png",
       png("in.png", CellPicture(2048, 1040, 16, SixteenInCellOne)),
       "in.png has 2129920 pixels, and its tiles don't fit in the palettes; SceneCut fits the colours (--fit) of "
       "pictures of up to 2097152.\n"},
      {"TilesPastTheEnd", {"--format", "entries", "16", "524256"}, "in.png", png("in.png", CellPicture(32, 16, 16, TwoTiles)),
       "The tiles of in.png, from Offset 524256 to Next Offset 524320 or more, do not fit in the 524288-byte ROM images.\n"},
      {"BlankPastTheEnd", {"16", "524256"}, "in.png", png("in.png", flat),
       "The tiles of in.png, from Offset 524256 to Next Offset 524320, do not fit in the 524288-byte ROM images.\n"},
      {"NotAMultiple", {"16", "0"}, "in.png", png("in.png", CellPicture(24, 16, 8, Flat)),
       "in.png is 24 x 16 pixels, not a multiple of 16 each way.\n"},
      {"OffsetNotAMultiple", {"16", "100"}, "in.png", png("in.png", flat),
       "Offset 100 is not a multiple of 32, the bytes a 16 x 16 tile takes in each image.\n"},
      {"OffsetNegative", {"8", "-16"}, "in.png", png("in.png", flat), "Offset must be from 0 to 524288, not -16.\n"},
      {"OffsetPastTheImages", {"32", "524416"}, "in.png", png("in.png", flat), "Offset must be from 0 to 524288, not 524416.\n"},
      {"TileSize12", {"12", "0"}, "in.png", png("in.png", flat), "TileSize must be 8, 16 or 32, not 12.\n"},
      {"TileSizeNotANumber", {"16abc", "0"}, "in.png", png("in.png", flat),
       "TileSize must be 8, 16 or 32, not \"16abc\".\n"},
      {"PaletteRowsWithoutAPalette", {"--palette-rows", "16", "0"}, "in.png", png("in.png", flat),
       "in.png holds RGBA pixels (PNG colour type 6, 8 bits a sample); an indexed-colour PNG (one with a palette) is needed.\n"},
      {"PaletteRowsMixed", {"--palette-rows", "16", "0"}, "in.pcx",
       pcx_rows("in.pcx", 32, [](int x, int y) { return static_cast<uint8_t>(x < 16 ? 3 : (x == 20 && y == 5 ? 0x21 : 0x05)); }),
       "The tile at pixel 16,0 of in.pcx mixes palette rows 0 and 2; with --palette-rows each tile keeps within one row of 16 colours.\n"},
      {"PaletteRowsPastTheLayer", {"--palette-rows", "--palette-base", "31", "16", "0"}, "in.pcx",
       pcx_rows("in.pcx", 32, [](int x, int) { return static_cast<uint8_t>(x < 16 ? 3 : 0x13); }),
       "The tiles of in.pcx use palette rows 0 to 1, 2 palettes; from --palette-base 31 the layer has 1.\n"},
      {"NoSuchPicture", {"16", "0"}, "missing.png", [](const TempFolder&) {}, "Unable to open missing.png: No such file or directory.\n"},
      {"PictureIsAFolder", {"16", "0"}, "sub", [](const TempFolder& folder) { mkdir((folder / "sub").c_str(), 0755); },
       "Unable to open sub: Is a directory.\n"},
      {"PngCutShort", {"16", "0"}, "in.png", fixture("in.png", "png/refuse_cut_short.png"), "in.png is cut short: the PNG data end early.\n"},
      {"PngBadCrc", {"8", "0"}, "in.png", fixture("in.png", "png/refuse_bad_crc.png"), "Unable to decode in.png: IDAT: CRC error.\n"},
      {"PcxVersion3", {"16", "0"}, "in.pcx",
       [](const TempFolder& folder) {
         PcxFields fields;
         // PCX corners are inclusive, so from 0 to 15 each way is 16 x 16 pixels, in step with the
         // 16 bytes a line. That leaves the version as the thing to refuse.
         fields.version = 3, fields.xmax = 15, fields.ymax = 15, fields.bytes_per_line = 16;
         WriteBytes(folder / "in.pcx", MakePcx(fields, Bytes(256, 0), Bytes(768, 0)));
       },
       "in.pcx is a version 3 PCX picture; only version 5 is read.\n"},
      {"TooWide", {"16", "0"}, "in.png", [](const TempFolder& folder) { WriteBytes(folder / "in.png", IhdrOnlyPng(32784, 16)); },
       "in.png is 32784 pixels wide; SceneCut reads pictures of up to 32768.\n"},
      {"MapTooLarge", {"16", "0"}, "in.png", [](const TempFolder& folder) { WriteBytes(folder / "in.png", IhdrOnlyPng(16, 1024 * 513)); },
       "The Map of in.png would take 8404992 bytes; SceneCut writes at most 8388608 (512 pages).\n"},
      {"InterlacedTooLarge", {"16", "0"}, "in.png", [](const TempFolder& folder) { WriteBytes(folder / "in.png", IhdrOnlyPng(4096, 1040, true)); },
       "in.png is an interlaced PNG of 4259840 pixels; SceneCut decodes interlaced pictures of up to 4194304 whole, so save it without interlacing.\n"},
      {"UnknownOption", {"--frob", "16", "0"}, "in.png", png("in.png", flat), "Unknown option --frob; SceneCut --help lists the options.\n"},
      {"PaletteBase32", {"--palette-base=32", "16", "0"}, "in.png", png("in.png", flat),
       "--palette-base must be a whole number from 0 to 31, not \"32\".\n"},
      {"FormatRows", {"--format", "rows", "16", "0"}, "in.png", png("in.png", flat), "--format must be pages or entries, not \"rows\".\n"},
      {"TransparentNotHex", {"--transparent", "12345G", "16", "0"}, "in.png", png("in.png", flat),
       "--transparent must be a colour of six hex digits RRGGBB, not \"12345G\".\n"},
      {"NoFlipWithAValue", {"--no-flip=yes", "16", "0"}, "in.png", png("in.png", flat), "Option --no-flip takes no value.\n"},
      {"TransparentAndPaletteRows", {"--palette-rows", "--transparent", "000000", "16", "0"}, "in.png", png("in.png", flat),
       "--transparent and --palette-rows don't go together: with palette rows pen 15 is transparent.\n"},
      {"EmptyMapName", {"*", "16", "0", "in.png", "gfx1", "gfx2", "gfx3", "gfx4", "scene.pal", ""}, "in.png", png("in.png", flat),
       "Map has an empty file name.\n"},
      {"RomLongerThanAnImage", {"16", "0"}, "in.png",
       [&](const TempFolder& folder) {
         // flat is captured by reference here, which holds because the loop that calls the setup
         // runs in the same test body.
         WritePng(folder / "in.png", flat, PngKind::kRgba);
         // Replaces the gfx3 laid down before setup with one a single byte over the limit, the
         // smallest excess there is.
         WriteBytes(folder / "gfx3", Bytes(kImage + 1, 7));
       },
       "gfx3 is longer than the 524288 bytes of a ROM image.\n"},
      {"TooFewArguments", {"*", "16", "0", "in.png", "gfx1", "gfx2", "gfx3", "gfx4", "scene.pal"}, "in.png", png("in.png", flat), kSceneCutUsage},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    TempFolder folder;
    // Old images, palettes and map are there beforehand, so a refusal that came after a file had
    // been opened for writing or cut to nothing would show in the comparison.
    WriteOldSceneRoms(folder);
    WriteBytes(folder / "scene.pal", PatternBytes(64, 1));
    WriteBytes(folder / "scene.map", PatternBytes(100, 2));
    refusal.setup(folder);
    // Taken after setup, so the picture and whatever setup replaced count as the state to be kept.
    const auto before = Snapshot(folder.path);
    std::vector<std::string> arguments = refusal.arguments;
    // A leading "*" marks a complete command line and is itself taken off. That lets EmptyMapName
    // pass an empty last name and TooFewArguments leave the last name out.
    if (!arguments.empty() && arguments[0] == "*") {
      arguments.erase(arguments.begin());
    } else {
      // Otherwise the picture and then the output names follow the options, TileSize and Offset.
      arguments.push_back(refusal.picture);
      arguments.insert(arguments.end(), kOutputs.begin(), kOutputs.end());
    }
    // The program runs inside the folder, so bare names work as arguments and come back unchanged
    // in the messages.
    RunResult run = RunProgram(SCENECUT_PATH, arguments, folder.path);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, refusal.message);
    // Names, bytes and modes must all match; file times aren't part of the snapshot.
    EXPECT_TRUE(Snapshot(folder.path) == before) << "a file was changed";
  }
}

// The CRC-32 that PNG chunks carry, worked out bit by bit without a table. It starts from all ones
// and is inverted at the end, as PNG requires.
uint32_t Crc32(const Bytes& bytes, size_t from) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = from; i < bytes.size(); ++i) {
    crc ^= bytes[i];
    // 0 minus the low bit is all ones when the bit is set and 0 otherwise, so the polynomial is
    // mixed in just for set bits, without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// PNG stores its numbers high byte first: 32784 goes in as 00 00 80 10.
void PutBig32(Bytes& bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

// Wraps a chunk in its length and CRC. type_and_data must begin with the four type bytes; with
// fewer than four the subtraction would wrap round.
void PutChunk(Bytes& png, const Bytes& type_and_data) {
  // The length field leaves out the type: IHDR's 17 bytes here give 13.
  PutBig32(png, static_cast<uint32_t>(type_and_data.size() - 4));
  png.insert(png.end(), type_and_data.begin(), type_and_data.end());
  // The CRC covers the type and the data, but not the length.
  PutBig32(png, Crc32(type_and_data, 0));
}

// A PNG signature, IHDR (8-bit RGBA) and the start of its data: what the
// size checks see before any pixel.
Bytes IhdrOnlyPng(uint32_t width, uint32_t height, bool interlaced) {
  Bytes png = HexBytes("89 50 4E 47 0D 0A 1A 0A");
  Bytes header = HexBytes("49 48 44 52");
  PutBig32(header, width);
  PutBig32(header, height);
  // Bit depth 8, colour type 6 (RGBA), compression 0, filter 0, then the interlace method, where 1
  // is Adam7.
  header.insert(header.end(), {8, 6, 0, 0, static_cast<uint8_t>(interlaced ? 1 : 0)});
  PutChunk(png, header);
  // The image data stop after two bytes and no end chunk follows, so the size messages expected
  // from these files can come from the header alone.
  PutChunk(png, HexBytes("49 44 41 54 78 9C"));
  return png;
}

}  // namespace

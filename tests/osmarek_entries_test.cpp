// Osmarek's scroll layer entries (--format entries and pages) from maps that
// Tiled wrote, with flipped tiles and palettes and groups from properties,
// and from Zorvant maps, against entries written by hand from the sources.
// Pages are laid out here from the board's scan order, independently of the
// converter's.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>

#include "tests/test_support.h"

namespace {

// Runs the Osmarek program on Tiled maps and checks its exit status, its printed text and the
// bytes of its output file. ReadExpected turns a hand-written .expected file into a grid of 32-bit
// cells, and EntriesInRows or EntriesInPages lays that same grid out as the bytes wanted from
// --format entries or --format pages. A test first puts the map and any external tilesets it needs
// into a TempFolder, then runs the program there and reads the output back. The tests share
// constants and helpers but no files, so they can run in any order.
const std::string kBanner = "Zorvant to CPS-1 map converter.\n";
const std::string kTiled = std::string(FIXTURE_DIR) + "/tiled/";
const std::string kEntries = kTiled + "entries/";

// A map's expected cells, row-major, each code << 16 | attribute.
struct ExpectedGrid {
  // Both parsing paths of ReadExpected leave cells holding width * height values. The zero
  // defaults stand for a map without cells, for which both layouts give no bytes.
  long width = 0;
  long height = 0;
  std::vector<uint32_t> cells;
};

// Both halves are read as hex and packed into one number: "0003.01A6" gives 0x000301A6, and "0002"
// with attribute_when_none 17 gives 0x00020011. An attribute must fit in 16 bits, or it would
// spill into the code above it. std::stoul throws on a token that does not start with a hex
// number, which ends the test as failed.
uint32_t ParseCell(const std::string& token, uint32_t attribute_when_none) {
  size_t dot = token.find('.');
  uint32_t code = static_cast<uint32_t>(std::stoul(token.substr(0, dot), nullptr, 16));
  uint32_t attribute = dot == std::string::npos ? attribute_when_none
                                                : static_cast<uint32_t>(std::stoul(token.substr(dot + 1), nullptr, 16));
  return code << 16 | attribute;
}

// An .expected file: rows of cells, "CODE.ATTRIBUTE" in hex (or "CODE" alone,
// which gets attribute_when_none); or "box LEFT TOP WIDTH HEIGHT EMPTY", the
// cell of every cell not listed, then "X Y CELL" for each listed cell.
ExpectedGrid ReadExpected(const std::string& path, uint32_t attribute_when_none = 0) {
  std::ifstream in(path);
  // An EXPECT and not an ASSERT, because gtest's ASSERT macros return without a value and so work
  // only in void functions. After a failed open the code goes on with no lines and returns an
  // empty grid.
  EXPECT_TRUE(in.good()) << path;
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) {
    // Dropping blank lines and # lines here makes lines[0] the first line with data, which is what
    // decides between the two forms below.
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  ExpectedGrid grid;
  // rfind with position 0 can match only at the start of the line, so this is a prefix test. The
  // empty check must come first, since lines[0] does not exist for a file without data.
  if (!lines.empty() && lines[0].rfind("box", 0) == 0) {
    std::istringstream box(lines[0].substr(3));
    long left, top;
    std::string empty;
    box >> left >> top >> grid.width >> grid.height >> empty;
    // Every cell starts as the EMPTY one, so the lines that follow need to name only the cells
    // that differ from it.
    grid.cells.assign(static_cast<size_t>(grid.width * grid.height), ParseCell(empty, attribute_when_none));
    for (size_t i = 1; i < lines.size(); ++i) {
      std::istringstream listed(lines[i]);
      long x, y;
      std::string cell;
      listed >> x >> y >> cell;
      // X and Y are map coordinates, which may be negative in an infinite map, so the box's corner
      // is taken off first. With LEFT -32, TOP 0 and WIDTH 96, the cell at -30, 1 goes to index 1
      // * 96 + 2 = 98. A listed cell must lie inside the box.
      grid.cells[static_cast<size_t>((y - top) * grid.width + (x - left))] = ParseCell(cell, attribute_when_none);
    }
    return grid;
  }
  for (const auto& row : lines) {
    std::istringstream tokens(row);
    std::string token;
    long width = 0;
    while (tokens >> token) {
      grid.cells.push_back(ParseCell(token, attribute_when_none));
      ++width;
    }
    // Each row overwrites the width, so all rows of a file must have the same number of cells for
    // width * height to match cells.
    grid.width = width;
    ++grid.height;
  }
  return grid;
}

// Writes the cell with its highest byte first, as the board's big-endian 68000 reads it:
// 0x000301A6 becomes 00 03 01 A6, code and then attribute. The buffer must already have four bytes
// from at onward.
void PutEntry(Bytes& bytes, size_t at, uint32_t cell) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(cell >> (24 - 8 * i));
}

// The layout of --format entries: the cells in row-major order, four bytes each, with no header or
// padding. A 6 x 3 map gives 72 bytes.
Bytes EntriesInRows(const ExpectedGrid& grid) {
  Bytes bytes(4 * grid.cells.size());
  for (size_t i = 0; i < grid.cells.size(); ++i) PutEntry(bytes, 4 * i, grid.cells[i]);
  return bytes;
}

// The board's scan order within a 64 x 64 page: rows in strips of 32, 16 or
// 8 cells, the rows of a strip next to each other, then its columns.
size_t ScanIndex(int tile_size, long column, long row) {
  // Column and row count from the page's own corner and must be 0 to 63. Each formula below then
  // gives every index from 0 to 4095 exactly once, so a page is filled without gaps or overlaps.
  const size_t c = static_cast<size_t>(column), r = static_cast<size_t>(row);
  // Strips of 32 rows: the low five bits of the row come first, the column counts in steps of 32,
  // and row bit 0x20 moves to 0x800. Column 2, row 33 gives 1 + 64 + 2048 = 2113.
  if (tile_size == 8) return (r & 0x1f) + (c << 5) + ((r & 0x20) << 6);
  // Strips of 16 rows, so each strip takes 16 * 64 = 1024 entries. Column 1, row 17 gives 1 + 16 +
  // 1024 = 1041.
  if (tile_size == 16) return (r & 0x0f) + (c << 4) + ((r & 0x30) << 6);
  // Strips of 8 rows and 512 entries, for tiles of 32 x 32. Column 1, row 9 gives 1 + 8 + 512 =
  // 521.
  return (r & 0x07) + (c << 3) + ((r & 0x38) << 6);
}

// Whole 64 x 64 pages, left to right and then down; cells past the map hold
// past_map.
Bytes EntriesInPages(const ExpectedGrid& grid, int tile_size, uint32_t past_map) {
  // Rounds up to whole pages: a box of 96 x 32 cells gives 159 / 64 = 2 across and 95 / 64 = 1
  // down. A width or height of 0 gives 0 pages and so an empty result.
  const long across = (grid.width + 63) / 64, down = (grid.height + 63) / 64;
  Bytes bytes(static_cast<size_t>(across * down) * 16384);
  for (long page_row = 0; page_row < down; ++page_row) {
    for (long page_column = 0; page_column < across; ++page_column) {
      // A page takes 64 * 64 entries of 4 bytes, 16384 in all, and pages follow each other row by
      // row.
      const size_t page = static_cast<size_t>(page_row * across + page_column) * 16384;
      for (long row = 0; row < 64; ++row) {
        for (long column = 0; column < 64; ++column) {
          const long x = page_column * 64 + column, y = page_row * 64 + row;
          // Must be tested before the grid is indexed: past the right edge, y * width + x would
          // name a cell of the next row, and past the bottom it would run off the end of cells.
          const bool in_map = x < grid.width && y < grid.height;
          PutEntry(bytes, page + 4 * ScanIndex(tile_size, column, row),
                   in_map ? grid.cells[static_cast<size_t>(y * grid.width + x)] : past_map);
        }
      }
    }
  }
  return bytes;
}

// A folder holding the fixture and the external tilesets that it names.
void CopyWithTilesets(const TempFolder& folder, const std::string& fixture, const std::string& from = kEntries) {
  WriteBytes(folder / fixture, ReadBytes(from + fixture));
  // The tilesets come from entries/ even when the map itself comes from another folder through
  // from. A map that names neither of them just has two extra files beside it.
  WriteBytes(folder / "c.tsx", ReadBytes(kEntries + "c.tsx"));
  WriteBytes(folder / "d.json", ReadBytes(kEntries + "d.json"));
}

// The program runs in the temporary folder, so plain names such as "out.bin" in the arguments mean
// files there, and the tests read them back through folder / name.
RunResult Osmarek(const TempFolder& folder, const std::vector<std::string>& arguments) {
  return RunProgram(OSMAREK_PATH, arguments, folder.path);
}

// One map in several encodings, with its tilesets external or embedded. All of them must convert
// to the entries of the single file attributes.expected.
const char* const kAttributeMaps[] = {"attributes__csv.tmx",      "attributes__zlib.tmx",  "attributes__xml.tmx",
                                      "attributes__csv.json",     "attributes__zstd.json", "attributes__embedded.tmx",
                                      "attributes__embedded.json"};
// The infinite counterpart, stored in chunks and checked against attributes_infinite.expected.
// These need another Offset and palette than the finite maps, hence the separate list.
const char* const kInfiniteMaps[] = {"attributes_infinite__csv.tmx", "attributes_infinite__gzip.tmx",
                                     "attributes_infinite__base64.json", "attributes_infinite__csv.json"};

TEST(OsmarekEntries, FlipsPalettesAndGroupsOfEveryTiledEncodingAndTilesetKind) {
  // Worked out once for all fixtures of a group, because neither the encoding nor the place of the
  // tilesets may change the result.
  const Bytes finite = EntriesInRows(ReadExpected(kEntries + "attributes.expected"));
  const Bytes infinite = EntriesInRows(ReadExpected(kEntries + "attributes_infinite.expected"));
  const struct {
    const char* const* fixtures;
    size_t count;
    const char* offset;
    const char* palette;
    // A reference to finite or infinite above, so those two must stay declared before this table
    // and outlive it.
    const Bytes& expected;
  } groups[] = {{kAttributeMaps, std::size(kAttributeMaps), "64", "5", finite},
                {kInfiniteMaps, std::size(kInfiniteMaps), "1024", "4", infinite}};
  for (const auto& group : groups) {
    for (size_t i = 0; i < group.count; ++i) {
      SCOPED_TRACE(group.fixtures[i]);
      // A new folder for each fixture, so that out.bin can only come from the run being checked.
      TempFolder folder;
      CopyWithTilesets(folder, group.fixtures[i]);
      RunResult run = Osmarek(folder, {"--format", "entries", "--palette", group.palette, group.offset,
                                       group.fixtures[i], "out.bin"});
      EXPECT_EQ(run.exit_status, 0) << run.output;
      EXPECT_EQ(run.output, kBanner);
      EXPECT_TRUE(SameBytes(ReadBytes(folder / "out.bin"), group.expected));
    }
  }
}

TEST(OsmarekEntries, PagesInTheScanOrderOfTheLayerThatTheTileSizeNames) {
  const struct {
    std::string fixture;
    std::string from;
    const char* offset;
    const char* palette;
    // Only the grid's size and cells are used for pages; the LEFT and TOP of a box are not kept.
    // The top left cell of an infinite map's box therefore belongs in the first entry of the first
    // page.
    ExpectedGrid grid;
    int tile_size;
    // The entry wanted where a page reaches past the map: the code of the first tile at the given
    // Offset, with the --palette value. Offset 64 with 16 x 16 tiles gives code 64 / 32 = 2, so
    // palette 5 makes 0x00020005. Offset 1024 with 8 x 8 tiles gives 1024 / 16 = 64, or 0x0040,
    // and palette 17 is 0x11.
    uint32_t past_map;
  } cases[] = {
      // scroll2, one page of which the map covers 6 x 3 cells.
      {"attributes__zlib.tmx", kEntries, "64", "5", ReadExpected(kEntries + "attributes.expected"), 16, 0x00020005},
      {"attributes__embedded.json", kEntries, "64", "5", ReadExpected(kEntries + "attributes.expected"), 16,
       0x00020005},
      // scroll1, two pages across from a box of 96 x 32 cells.
      {"attributes_infinite__gzip.tmx", kEntries, "1024", "4", ReadExpected(kEntries + "attributes_infinite.expected"),
       8, 0x00400004},
      {"attributes_infinite__csv.json", kEntries, "1024", "4", ReadExpected(kEntries + "attributes_infinite.expected"),
       8, 0x00400004},
      // scroll3, with GIDs past 65536 and no properties: every cell gets --palette.
      {"small32__csv.tmx", kTiled, "256", "17", ReadExpected(kTiled + "small32.expected", 17), 32, 0x00020011},
      {"small32__zstd.json", kTiled, "256", "17", ReadExpected(kTiled + "small32.expected", 17), 32, 0x00020011},
      // An infinite map without chunks has no cells and so no pages.
      {"empty_infinite__zlib.tmx", kTiled, "64", "3", ExpectedGrid{}, 16, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    TempFolder folder;
    CopyWithTilesets(folder, c.fixture, c.from);
    // Uses the --option=value form, where the entries test above passes option and value as two
    // arguments, so both spellings are covered.
    RunResult run = Osmarek(folder, {"--format=pages", "--palette=" + std::string(c.palette), c.offset, c.fixture,
                                     "out.bin"});
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(run.output, kBanner);
    EXPECT_TRUE(SameBytes(ReadBytes(folder / "out.bin"), EntriesInPages(c.grid, c.tile_size, c.past_map)));
  }
}

TEST(OsmarekEntries, FormatCodesIsTheDefaultAndStillRefusesFlips) {
  for (const char* fixture : {"finite__zlib.tmx", "infinite__csv.json", "small32__xml.tmx"}) {
    SCOPED_TRACE(fixture);
    TempFolder folder;
    WriteBytes(folder / fixture, ReadBytes(kTiled + fixture));
    // Run without --format. The second run names codes outright, and matching text and bytes show
    // that the two mean the same.
    RunResult plain = Osmarek(folder, {"256", fixture, "plain.bin"});
    RunResult codes = Osmarek(folder, {"--format", "codes", "256", fixture, "codes.bin"});
    EXPECT_EQ(codes.exit_status, 0) << codes.output;
    EXPECT_EQ(codes.output, plain.output);
    EXPECT_TRUE(SameBytes(ReadBytes(folder / "codes.bin"), ReadBytes(folder / "plain.bin")));
  }
  // A map with flips converts to entries but not to codes, and codes never
  // read the tilesets.
  TempFolder folder;
  WriteBytes(folder / "m.tmx", ReadBytes(kEntries + "attributes__csv.tmx"));
  // Neither c.tsx nor d.json is copied here. If codes opened the tilesets, the run would end with
  // a message about a missing file instead of the one about the flip.
  RunResult run = Osmarek(folder, {"--format", "codes", "64", "m.tmx", "out.bin"});
  EXPECT_EQ(run.exit_status, 1);
  // 0x80000002 is tile ID 2 with Tiled's horizontal flip flag in the top bit.
  EXPECT_EQ(run.output, kBanner + "The tile at column 1, row 0 of m.tmx is flipped or rotated (tile ID 0x80000002); "
                                  "a tile code has no room for that.\n");
}

TEST(OsmarekEntries, ReadsExternalTilesetsFromTheMapFilesFolder) {
  TempFolder folder;
  mkdir((folder / "maps").c_str(), 0755);
  WriteBytes(folder / "maps/level.tmx", ReadBytes(kEntries + "attributes__csv.tmx"));
  WriteBytes(folder / "maps/c.tsx", ReadBytes(kEntries + "c.tsx"));
  WriteBytes(folder / "maps/d.json", ReadBytes(kEntries + "d.json"));
  // Tilesets of the same names in the current folder are not the map's.
  WriteBytes(folder / "c.tsx", ReadBytes(kEntries + "refuse_cut_off.tsx"));
  WriteBytes(folder / "d.json", ReadBytes(kEntries + "refuse_cut_off.json"));
  RunResult run = Osmarek(folder, {"--format", "entries", "--palette", "5", "64", "maps/level.tmx", "out.bin"});
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_TRUE(SameBytes(ReadBytes(folder / "out.bin"), EntriesInRows(ReadExpected(kEntries + "attributes.expected"))));
  // Without them beside the map, the map is refused.
  std::remove((folder / "maps/c.tsx").c_str());
  run = Osmarek(folder, {"--format", "entries", "64", "maps/level.tmx", "out.bin"});
  EXPECT_EQ(run.exit_status, 1);
  // A c.tsx still lies in the current folder at this point, so this message also shows that the
  // program does not fall back to it. The name it prints is the tileset's path joined to the map's
  // folder.
  EXPECT_EQ(run.output, kBanner + "Unable to open tileset file maps/c.tsx of map maps/level.tmx: No such file or "
                                  "directory.\n");
}

// Each case starts from a good set of map and tilesets and spoils one thing, so the message can
// only be about that. In the rotated cases, 0xA0000002 is tile ID 2 with the horizontal flag
// 0x80000000 and the diagonal flag 0x20000000; Tiled needs the diagonal flag to store a quarter
// turn, and it is what separates these tiles from merely flipped ones.
TEST(OsmarekEntries, RefusesWithOneLineAndLeavesTheOutfileAsItWas) {
  const struct {
    const char* name;
    std::string map;           // fixture in entries/, copied as m.tmx or m.json
    std::string replacement;   // "c.tsx=FIXTURE": a tileset put in place of the good one; "-c.tsx": none
    const char* message;       // after the banner
  } cases[] = {
      {"rotated, TMX", "refuse_rotated.tmx", "",
       "The tile at column 1, row 1 of m.tmx is rotated (tile ID 0xA0000002); the board flips tiles but cannot rotate "
       "them.\n"},
      {"rotated, JSON", "refuse_rotated.json", "",
       "The tile at column 1, row 1 of m.json is rotated (tile ID 0xA0000002); the board flips tiles but cannot "
       "rotate them.\n"},
      {"a string palette on a tile", "refuse_string_palette.tmx", "",
       "Tile 1 of tileset \"a\" in m.tmx has a palette property of type string (\"7\"); palette must be an int "
       "property from 0 to 31.\n"},
      {"a float palette on a tile", "refuse_float_palette.json", "",
       "Tile 0 of tileset \"c\" in m.json has a palette property of type float (\"12.5\"); palette must be an int "
       "property from 0 to 31.\n"},
      {"a layer's palette of 32", "refuse_layer_palette_32.tmx", "",
       "Layer \"ground\" of m.tmx has the palette property 32; palette must be an int property from 0 to 31.\n"},
      {"a tileset's group of 4", "refuse_tileset_group_4.json", "",
       "Tileset \"d\" in m.json has the group property 4; group must be an int property from 0 to 3.\n"},
      {"a group of -1 in an external tileset", "attributes__csv.tmx", "c.tsx=refuse_group_minus_1.tsx",
       "Tile 5 of tileset \"c\" in c.tsx has the group property -1; group must be an int property from 0 to 3.\n"},
      {"a tileset of another tile size", "attributes__zstd.json", "d.json=refuse_tiles_8.json",
       "Tileset \"d\" in d.json has tiles of 8 x 16 pixels, not the 16 x 16 of map m.json; a layer shows tiles of one "
       "size.\n"},
      {"a TSX tileset cut short", "attributes__csv.tmx", "c.tsx=refuse_cut_off.tsx",
       "Tileset file c.tsx is not well-formed XML: Error parsing element attribute at byte 209.\n"},
      {"a JSON tileset cut short", "attributes__csv.json", "d.json=refuse_cut_off.json",
       "Tileset file d.json is not well-formed JSON (line 20, column 20).\n"},
      {"a tileset that is a map", "attributes__csv.tmx", "c.tsx=attributes__csv.tmx",
       "Tileset file c.tsx is not a TSX tileset: its root element is <map>, not <tileset>.\n"},
      {"a JSON tileset that is a map", "attributes__csv.tmx", "d.json=attributes__csv.json",
       "Tileset file d.json is not a JSON tileset: it is of type \"map\".\n"},
      {"a tileset file of neither kind", "attributes__csv.tmx", "c.tsx=attributes.expected",
       "Tileset file c.tsx is neither a TSX nor a JSON tileset.\n"},
      {"a tileset file missing", "attributes__zlib.tmx", "-d.json",
       "Unable to open tileset file d.json of map m.tmx: No such file or directory.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    // The copy keeps the kind of the fixture in its extension, and the expected messages name the
    // map as m.tmx or m.json accordingly. The last four characters are either "json" or ".tmx".
    const std::string map = c.map.substr(c.map.size() - 4) == "json" ? "m.json" : "m.tmx";
    WriteBytes(folder / map, ReadBytes(kEntries + c.map));
    WriteBytes(folder / "c.tsx", ReadBytes(kEntries + "c.tsx"));
    WriteBytes(folder / "d.json", ReadBytes(kEntries + "d.json"));
    // For "c.tsx=refuse_cut_off.tsx" the sign is at 5, so the first five characters name the file
    // to overwrite and the text from 6 on names the fixture. Without a sign, a non-empty value is
    // "-" and the name of a file to remove, and an empty one leaves both good tilesets in place.
    const size_t equals = c.replacement.find('=');
    if (equals != std::string::npos) {
      WriteBytes(folder / c.replacement.substr(0, equals), ReadBytes(kEntries + c.replacement.substr(equals + 1)));
    } else if (!c.replacement.empty()) {
      std::remove((folder / c.replacement.substr(1)).c_str());
    }
    // Known bytes in the output file show whether a refused run emptied it, rewrote it or removed
    // it.
    WriteBytes(folder / "out.bin", {7, 7, 7});
    // Taken after the last change to the folder and before the first run, so a temporary file left
    // behind by the program would show as a difference.
    const auto entries = FolderEntries(folder.path);
    // Both formats can share the folder because a refusal must leave it unchanged, which the
    // checks at the end of each round confirm.
    for (const char* format : {"entries", "pages"}) {
      RunResult run = Osmarek(folder, {"--format", format, "64", map, "out.bin"});
      EXPECT_EQ(run.exit_status, 1) << format;
      EXPECT_EQ(run.output, kBanner + c.message) << format;
      EXPECT_TRUE(SameBytes(ReadBytes(folder / "out.bin"), (Bytes{7, 7, 7})));
      EXPECT_EQ(FolderEntries(folder.path), entries);
    }
  }
}

// The cases cover both ways of writing an option, and --palette given before --format. A palette
// is refused with codes whether codes is named or is the default, and even when its value is 0:
// what counts is that the option is there.
TEST(OsmarekEntries, RefusesBadOptionsBeforeReadingAnything) {
  const struct {
    std::vector<std::string> options;
    const char* message;
  } cases[] = {
      {{"--format", "rows"}, "--format must be codes, entries or pages, not \"rows\".\n"},
      {{"--format="}, "--format must be codes, entries or pages, not \"\".\n"},
      {{"--pages"}, "Unknown option --pages; Osmarek --help lists the options.\n"},
      {{"--palette", "32", "--format", "pages"}, "--palette must be a whole number from 0 to 31, not \"32\".\n"},
      {{"--format=entries", "--palette=-1"}, "--palette must be a whole number from 0 to 31, not \"-1\".\n"},
      {{"--palette", "3"}, "--palette needs --format entries or pages: a tile code has no room for a palette.\n"},
      {{"--format", "codes", "--palette", "0"},
       "--palette needs --format entries or pages: a tile code has no room for a palette.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    TempFolder folder;
    std::vector<std::string> arguments = c.options;
    // none.tmx does not exist, so a program that opened the map before checking its options would
    // complain about the file instead.
    arguments.insert(arguments.end(), {"64", "none.tmx", "out.bin"});
    RunResult run = Osmarek(folder, arguments);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, kBanner + c.message);
    EXPECT_TRUE(FolderEntries(folder.path).empty());
  }
}

}  // namespace

namespace {

// Maps in forms that no fixture holds, written here: tilesets out of order,
// a GID below every tileset, GIDs past 65536, and tilesets that can't be
// looked up.
TEST(OsmarekEntries, FindsEachTilesAttributeAsTiledFindsItsTileset) {
  // The tileset of a GID is the one with the highest firstgid not above it, wherever it stands in
  // the file; "high" comes first here so that file order gives the wrong answer. GID 65535 is tile
  // 65535 - 65530 = 5 of "high". The last cell, 2147549188, is 0x80000000 + 65540, so the flag
  // must be taken off before the lookup.
  const std::string map =
      "<map orientation=\"orthogonal\" width=\"4\" height=\"1\" tilewidth=\"8\" tileheight=\"8\" infinite=\"0\">"
      "<tileset firstgid=\"65530\" name=\"high\"><tile id=\"10\"><properties><property name=\"palette\" type=\"int\" "
      "value=\"6\"/><property name=\"group\" type=\"int\" value=\"3\"/></properties></tile></tileset>"
      "<tileset firstgid=\"3\" name=\"low\"><properties><property name=\"palette\" type=\"int\" value=\"2\"/>"
      "</properties></tileset>"
      "<layer name=\"l\" width=\"4\" height=\"1\"><properties><property name=\"palette\" type=\"int\" value=\"1\"/>"
      "</properties><data encoding=\"csv\">1,4,65535,2147549188</data></layer></map>";
  TempFolder folder;
  WriteBytes(folder / "m.tmx", Bytes(map.begin(), map.end()));
  // Palette 9 appears in none of the expected entries, because the layer's own palette 1 takes its
  // place, and a palette of the tileset or tile goes before the layer's.
  RunResult run = Osmarek(folder, {"--format", "entries", "--palette", "9", "0", "m.tmx", "out.bin"});
  EXPECT_EQ(run.exit_status, 0) << run.output;
  // GID 1, below every tileset: the layer's palette 1. GID 4, tile 1 of
  // "low": its palette 2. GID 65535, tile 5 of "high": the layer's. GID
  // 65540 flipped X, tile 10 of "high": palette 6, group 3, code 65539 mod 65536.
  EXPECT_TRUE(SameBytes(ReadBytes(folder / "out.bin"), HexBytes("0000 0001  0003 0002  FFFE 0001  0003 01A6")));
}

TEST(OsmarekEntries, RefusesTilesetsThatCannotBeLookedUp) {
  const struct {
    const char* file;
    // The maps fail on a missing firstgid, on tile properties with no id or with the id "W5", and
    // on a tile listed twice, even though its two entries set different properties. The last has
    // no tilesets at all and fails on the layer's group, whose type says int while its value is
    // text.
    std::string map;
    const char* message;
  } cases[] = {
      {"m.tmx",
       "<map orientation=\"orthogonal\" width=\"1\" height=\"1\" tilewidth=\"8\" tileheight=\"8\"><tileset "
       "name=\"x\"/><layer name=\"l\" width=\"1\" height=\"1\"><data encoding=\"csv\">1</data></layer></map>",
       "Map m.tmx gives tileset \"x\" no first tile ID (firstgid) of 1 or more.\n"},
      {"m.json",
       "{\"orientation\":\"orthogonal\",\"tilewidth\":8,\"tileheight\":8,\"layers\":[{\"type\":\"tilelayer\","
       "\"name\":\"l\",\"width\":1,\"height\":1,\"data\":[1]}],\"tilesets\":[{\"firstgid\":1,\"name\":\"t\","
       "\"tiles\":[{\"properties\":[{\"name\":\"palette\",\"type\":\"int\",\"value\":1}]}]}]}",
       "Tileset \"t\" in m.json has properties for a tile without a tile number.\n"},
      {"m.tmx",
       "<map orientation=\"orthogonal\" width=\"1\" height=\"1\" tilewidth=\"8\" tileheight=\"8\"><tileset "
       "firstgid=\"1\" name=\"x\"><tile id=\"W5\"><properties><property name=\"group\" type=\"int\" value=\"1\"/>"
       "</properties></tile></tileset><layer name=\"l\" width=\"1\" height=\"1\"><data encoding=\"csv\">1</data>"
       "</layer></map>",
       "Tileset \"x\" in m.tmx has properties for a tile without a tile number.\n"},
      {"m.tmx",
       "<map orientation=\"orthogonal\" width=\"1\" height=\"1\" tilewidth=\"8\" tileheight=\"8\"><tileset "
       "firstgid=\"1\" name=\"x\"><tile id=\"3\"><properties><property name=\"group\" type=\"int\" value=\"1\"/>"
       "</properties></tile><tile id=\"3\"><properties><property name=\"palette\" type=\"int\" value=\"1\"/>"
       "</properties></tile></tileset><layer name=\"l\" width=\"1\" height=\"1\"><data encoding=\"csv\">1</data>"
       "</layer></map>",
       "Tileset \"x\" in m.tmx gives tile 3 properties twice.\n"},
      {"m.json",
       "{\"orientation\":\"orthogonal\",\"tilewidth\":8,\"tileheight\":8,\"layers\":[{\"type\":\"tilelayer\","
       "\"name\":\"l\",\"width\":1,\"height\":1,\"data\":[1],\"properties\":[{\"name\":\"group\",\"type\":\"int\","
       "\"value\":\"two\"}]}],\"tilesets\":[]}",
       "Layer \"l\" of m.json has the group property two; group must be an int property from 0 to 3.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    TempFolder folder;
    WriteBytes(folder / c.file, Bytes(c.map.begin(), c.map.end()));
    // The maps have 8 x 8 tiles, a size that pages are made for, so the size cannot be the reason
    // for these refusals.
    RunResult run = Osmarek(folder, {"--format", "pages", "0", c.file, "out.bin"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, kBanner + c.message);
    EXPECT_FALSE(FileExists(folder / "out.bin"));
  }
}

TEST(OsmarekEntries, TilesetsOfAnotherTileSizeCountOnlyWhereTheLayerUsesThem) {
  // Tiled saved a map whose tile objects use a tileset of 32 x 32 tiles
  // beside the layer's 16 x 16 ones: the layer converts as codes do.
  const ExpectedGrid grid = ReadExpected(kEntries + "sprites.expected");
  for (const char* fixture : {"sprites__csv.tmx", "sprites__csv.json"}) {
    SCOPED_TRACE(fixture);
    TempFolder folder;
    WriteBytes(folder / fixture, ReadBytes(kEntries + fixture));
    RunResult run = Osmarek(folder, {"--format", "entries", "--palette", "5", "64", fixture, "out.bin"});
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(run.output, kBanner);
    EXPECT_TRUE(SameBytes(ReadBytes(folder / "out.bin"), EntriesInRows(grid))) << "entries";
    run = Osmarek(folder, {"--format", "pages", "--palette", "5", "64", fixture, "pages.bin"});
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_TRUE(SameBytes(ReadBytes(folder / "pages.bin"), EntriesInPages(grid, 16, 0x00020005))) << "pages";
  }
  // A cell of the layer that uses one of those tiles is refused.
  const Bytes saved = ReadBytes(kEntries + "sprites__csv.tmx");
  std::string text(saved.begin(), saved.end());
  const size_t row = text.find("1,2,2147483651,4,");
  // An ASSERT, because the replace below would throw if the row were not found. It guards against
  // a fixture saved again with other cells.
  ASSERT_NE(row, std::string::npos);
  // Changes the fourth cell of the row from GID 4 to GID 6, which belongs to "enemies". The
  // pattern is 17 characters long, and the rest of the map stays as Tiled saved it.
  text.replace(row, 17, "1,2,2147483651,6,");
  TempFolder folder;
  WriteBytes(folder / "m.tmx", Bytes(text.begin(), text.end()));
  RunResult run = Osmarek(folder, {"--format", "pages", "64", "m.tmx", "out.bin"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, kBanner + "Tileset \"enemies\" in m.tmx has tiles of 32 x 32 pixels, not the 16 x 16 of map "
                                  "m.tmx; a layer shows tiles of one size.\n");
  EXPECT_FALSE(FileExists(folder / "out.bin"));
  // The same past 65536, where tile IDs are looked up one by one: a tile of
  // the tileset with properties of its own, and one without.
  for (const char* gid : {"70000", "70001"}) {
    SCOPED_TRACE(gid);
    // GID 70000 is tile 0 of "big", without properties, and 70001 is tile 1, which has a palette.
    // The cell before it, 69999, is the last ID that still falls to "a", so only the third cell
    // can cause the refusal. The first literal is wrapped in std::string because two plain
    // character pointers cannot be joined with +.
    const std::string map = std::string(
        "<map orientation=\"orthogonal\" width=\"3\" height=\"1\" tilewidth=\"16\" tileheight=\"16\" "
        "infinite=\"0\"><tileset firstgid=\"1\" name=\"a\" tilewidth=\"16\" tileheight=\"16\"/><tileset "
        "firstgid=\"70000\" name=\"big\" tilewidth=\"32\" tileheight=\"32\"><tile id=\"1\"><properties>"
        "<property name=\"palette\" type=\"int\" value=\"4\"/></properties></tile></tileset><layer name=\"l\" "
        "width=\"3\" height=\"1\"><data encoding=\"csv\">1,69999,") + gid + "</data></layer></map>";
    TempFolder high;
    WriteBytes(high / "m.tmx", Bytes(map.begin(), map.end()));
    run = Osmarek(high, {"--format", "entries", "0", "m.tmx", "out.bin"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, kBanner + "Tileset \"big\" in m.tmx has tiles of 32 x 32 pixels, not the 16 x 16 of map "
                                    "m.tmx; a layer shows tiles of one size.\n");
    EXPECT_FALSE(FileExists(high / "out.bin"));
  }
  // Without them, the tileset is never used and the layer converts.
  const std::string map =
      "<map orientation=\"orthogonal\" width=\"2\" height=\"1\" tilewidth=\"16\" tileheight=\"16\" "
      "infinite=\"0\"><tileset firstgid=\"1\" name=\"a\" tilewidth=\"16\" tileheight=\"16\"/><tileset "
      "firstgid=\"70000\" name=\"big\" tilewidth=\"32\" tileheight=\"32\"/><layer name=\"l\" width=\"2\" "
      "height=\"1\"><data encoding=\"csv\">2,69999</data></layer></map>";
  TempFolder unused;
  WriteBytes(unused / "m.tmx", Bytes(map.begin(), map.end()));
  run = Osmarek(unused, {"--format", "entries", "0", "m.tmx", "out.bin"});
  EXPECT_EQ(run.exit_status, 0) << run.output;
  // GID 69999 belongs to "a" and gives 69998 - 65536 = 4462, or 116E. The attributes are 0000
  // because neither the map nor the command line gives a palette.
  EXPECT_TRUE(SameBytes(ReadBytes(unused / "out.bin"), HexBytes("0001 0000  116E 0000")));
}

}  // namespace

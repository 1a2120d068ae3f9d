// Osmarek on maps that Tiled wrote, in every layer data encoding, against tile
// codes written by hand from the source maps.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "tests/test_support.h"

namespace {

// A conversion that succeeds is expected to print nothing but this line, and a refusal this line
// and then its message. The tests compare the whole output, so an added warning would fail them
// too.
const std::string kBanner = "Zorvant to CPS-1 map converter.\n";
const std::string kTiled = std::string(FIXTURE_DIR) + "/tiled/";

// An .expected file: rows of big-endian codes in hex; or "box LEFT TOP WIDTH
// HEIGHT EMPTY", the area in Tiled's coordinates and the code of every cell
// not listed, then "X Y CODE" for each cell that holds a tile.
Bytes ExpectedCodes(const std::string& name) {
  // A file that can't be opened gives no lines and takes the hex branch below with empty text, so
  // a misspelt name shows up as a mismatch of bytes, not as an error here.
  std::ifstream in(kTiled + name);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) {
    // Blank lines and # lines are dropped first, so a box header may stand below remarks but must
    // be the first line left.
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  // The test for no lines has to come first, since lines[0] of an empty vector is undefined. rfind
  // from position 0 asks only whether the line starts with "box".
  if (lines.empty() || lines[0].rfind("box", 0) != 0) {
    std::string hex;
    for (const auto& row : lines) hex += row + " ";
    return HexBytes(hex.c_str());
  }
  std::istringstream box(lines[0].substr(3));
  // Signed, because LEFT and TOP may be negative.
  long left, top, width, height;
  std::string empty_code;
  // The four numbers of the box are decimal but the code is hex, so it is read as text and
  // converted by stoul.
  box >> left >> top >> width >> height >> empty_code;
  std::map<std::pair<long, long>, unsigned> listed;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::istringstream cell(lines[i]);
    long x, y;
    std::string code;
    cell >> x >> y >> code;
    // Keyed by the same coordinates as the box, not by distance from its corner. A cell listed
    // twice keeps its last code, and a line without a code makes stoul throw instead of passing as
    // code 0.
    listed[{x, y}] = static_cast<unsigned>(std::stoul(code, nullptr, 16));
  }
  const unsigned empty = static_cast<unsigned>(std::stoul(empty_code, nullptr, 16));
  Bytes codes;
  // Row by row from the top left corner: "box -2 -1 3 2" runs y from -1 to 0 and x from -2 to 0,
  // which makes 6 cells and 12 bytes. Cells listed outside the box are never looked up.
  for (long y = top; y < top + height; ++y) {
    for (long x = left; x < left + width; ++x) {
      auto found = listed.find({x, y});
      unsigned code = found == listed.end() ? empty : found->second;
      // High byte first, so code 0x1234 becomes 12 34; anything above 16 bits is cut off.
      codes.insert(codes.end(), {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)});
    }
  }
  return codes;
}

// The output is named out.bin in every run, and the tests read it back from the folder under that
// name.
RunResult Osmarek(const TempFolder& folder, const std::string& offset, const std::string& map) {
  return RunProgram(OSMAREK_PATH, {offset, map, "out.bin"}, folder.path);
}

TEST(OsmarekTiled, ConvertsTheFirstTileLayerOfEveryEncodingTiledWrites) {
  // Each source is paired with every kind below, 4 x 11 = 44 runs, so a new row needs eleven
  // fixtures named source__kind. A null expected means that the converted map holds no bytes at
  // all.
  const struct {
    const char* source;
    const char* offset;
    const char* expected;
  } maps[] = {{"finite", "64", "finite.expected"},
              {"small32", "256", "small32.expected"},
              {"infinite", "1024", "infinite.expected"},
              {"empty_infinite", "64", nullptr}};
  const char* kinds[] = {"csv.tmx", "base64.tmx", "zlib.tmx", "gzip.tmx", "zstd.tmx", "xml.tmx",
                         "csv.json", "base64.json", "zlib.json", "gzip.json", "zstd.json"};
  for (const auto& map : maps) {
    // The null must be caught here, because a std::string can't be made from a null pointer.
    Bytes expected = map.expected ? ExpectedCodes(map.expected) : Bytes{};
    for (const char* kind : kinds) {
      std::string fixture = std::string(map.source) + "__" + kind;
      SCOPED_TRACE(fixture);
      // A new folder for each fixture, so that the out.bin of an earlier run can't pass for this
      // one's. Only the map is copied into it, so the conversion has to manage without any other
      // file beside it.
      TempFolder folder;
      WriteBytes(folder / fixture, ReadBytes(kTiled + fixture));
      RunResult run = Osmarek(folder, map.offset, fixture);
      EXPECT_EQ(run.exit_status, 0) << run.output;
      EXPECT_EQ(run.output, kBanner);
      EXPECT_TRUE(SameBytes(ReadBytes(folder / "out.bin"), expected));
    }
  }
}

TEST(OsmarekTiled, ReadsEmbeddedTilesetsAndMislabelledCompressionAsTiledDoes) {
  // One set of codes for all three: neither where the tilesets stand nor a wrong compression label
  // may change the result.
  Bytes expected = ExpectedCodes("finite.expected");
  for (const char* fixture : {"finite__embedded.json", "finite_gzip_labelled_zlib.tmx", "finite_zlib_labelled_gzip.json"}) {
    SCOPED_TRACE(fixture);
    TempFolder folder;
    WriteBytes(folder / fixture, ReadBytes(kTiled + fixture));
    RunResult run = Osmarek(folder, "64", fixture);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_TRUE(SameBytes(ReadBytes(folder / "out.bin"), expected));
  }
}

TEST(OsmarekTiled, KnowsAMapByItsFirstBytesWhateverItsName) {
  Bytes expected = ExpectedCodes("finite.expected");
  // The UTF-8 byte order mark and then white space, which the converter has to skip before it can
  // tell XML from JSON. Both fixtures are stored under the same name, level.map, so the name gives
  // no hint.
  const Bytes bom = {0xEF, 0xBB, 0xBF, '\n', ' ', '\t'};
  for (const char* fixture : {"finite__zlib.tmx", "finite__zstd.json"}) {
    SCOPED_TRACE(fixture);
    TempFolder folder;
    WriteBytes(folder / "level.map", bom + ReadBytes(kTiled + fixture));
    RunResult run = Osmarek(folder, "64", "level.map");
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_TRUE(SameBytes(ReadBytes(folder / "out.bin"), expected));
  }
}

TEST(OsmarekTiled, RefusesWithOneLineAndLeavesTheTileMapFileAsItWas) {
  // Each row breaks one thing. The last is just past the limit: 1025 x 1024 is 1049600 cells,
  // where 1048576 is 1024 x 1024. In 0x40000003, 0x40000000 is Tiled's vertical flip bit and 3 the
  // tile ID below it.
  const struct {
    const char* fixture;
    const char* message;  // after the banner; F stands for the fixture's name
  } cases[] = {
      {"refuse_flipped.tmx", "The tile at column 2, row 1 of F is flipped or rotated (tile ID 0x40000003); a tile code has no room for that.\n"},
      {"refuse_flipped.json", "The tile at column 2, row 1 of F is flipped or rotated (tile ID 0x40000003); a tile code has no room for that.\n"},
      {"refuse_flipped_zlib.tmx", "The tile at column 2, row 1 of F is flipped or rotated (tile ID 0x40000003); a tile code has no room for that.\n"},
      {"refuse_isometric.tmx", "Map F is isometric; only orthogonal maps are converted.\n"},
      {"refuse_isometric.json", "Map F is isometric; only orthogonal maps are converted.\n"},
      {"refuse_tiles24.tmx", "Map F has tiles of 24 x 24 pixels; only 8 x 8, 16 x 16 and 32 x 32 tiles are converted.\n"},
      {"refuse_tiles24.json", "Map F has tiles of 24 x 24 pixels; only 8 x 8, 16 x 16 and 32 x 32 tiles are converted.\n"},
      {"refuse_no_tile_layer.tmx", "Map F has no tile layer.\n"},
      {"refuse_no_tile_layer.json", "Map F has no tile layer.\n"},
      {"refuse_missing_end.tmx", "Map F is not well-formed XML: Start-end tags mismatch at byte 1145.\n"},
      {"refuse_cut_off.json", "Map F is not well-formed JSON (line 111, column 1).\n"},
      {"refuse_bad_base64.tmx", "The data of layer \"ground\" of F are not valid base64.\n"},
      {"refuse_bad_zlib.tmx", "The zlib data of layer \"ground\" of F do not inflate: invalid distance too far back.\n"},
      {"refuse_bad_zstd.json", "The zstd data of layer \"ground\" of F do not decompress: Unknown frame descriptor.\n"},
      {"refuse_short_data.tmx", "The data of layer \"ground\" of F hold 23 cells, not the 24 of its size.\n"},
      {"refuse_too_many_cells.tmx", "Map file F has 1025 x 1024 cells, more than the 1048576 the converter holds.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    TempFolder folder;
    WriteBytes(folder / c.fixture, ReadBytes(kTiled + c.fixture));
    // An earlier output with known bytes, to show that a refused run neither empties nor replaces
    // it.
    WriteBytes(folder / "out.bin", {7, 7, 7});
    RunResult run = Osmarek(folder, "64", c.fixture);
    std::string message = c.message;
    // Only the first capital F is replaced, so no message may have one before the placeholder; a
    // message without any would make replace throw.
    message.replace(message.find('F'), 1, c.fixture);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, kBanner + message);
    EXPECT_TRUE(SameBytes(ReadBytes(folder / "out.bin"), (Bytes{7, 7, 7})));
    // Also catches a temporary file left behind. The expected list has out.bin first, which is
    // name order as long as the fixtures' names sort after it, as refuse_ does.
    EXPECT_EQ(FolderEntries(folder.path), (std::vector<std::string>{"out.bin", c.fixture}));
  }
}

// Tiled's data in forms that no fixture holds, written here in the map:
// cells and chunks that don't add up, or numbers that aren't tile IDs.
TEST(OsmarekTiled, RefusesLayerDataThatDoNotHoldTheLayer) {
  // A 2 x 2 layer, so 4 cells are due. The layer is left open for each case to add its data and
  // the closing tags.
  const std::string head =
      "<?xml version=\"1.0\"?><map orientation=\"orthogonal\" width=\"2\" height=\"2\" tilewidth=\"8\" "
      "tileheight=\"8\" infinite=\"0\"><layer name=\"l\" width=\"2\" height=\"2\">";
  // The 20 base64 characters decode to 15 bytes, three tile IDs and 3 bytes over. 4294967296 is
  // 2^32, one more than 32 bits hold. A tile element without a gid still counts as a cell, hence 2
  // cells and not 1. The lzma data would be too short as well, but the message expected is the one
  // about the compression.
  const struct {
    const char* name;
    std::string map;
    const char* message;
  } cases[] = {
      {"csv with a word", head + "<data encoding=\"csv\">1,2,x,4</data></layer></map>",
       "The CSV data of layer \"l\" of m.tmx hold something other than tile IDs.\n"},
      {"csv too long", head + "<data encoding=\"csv\">1,2,3,4,5</data></layer></map>",
       "The data of layer \"l\" of m.tmx hold more than 4 cells, not the 4 of its size.\n"},
      {"csv past 32 bits", head + "<data encoding=\"csv\">1,2,3,4294967296</data></layer></map>",
       "The CSV data of layer \"l\" of m.tmx hold something other than tile IDs.\n"},
      {"base64 of 15 bytes", head + "<data encoding=\"base64\">AAAAAAAAAAAAAAAAAAAA</data></layer></map>",
       "The data of layer \"l\" of m.tmx hold 15 bytes, not a whole number of 4-byte tile IDs.\n"},
      {"tile elements too few", head + "<data><tile gid=\"1\"/><tile/></data></layer></map>",
       "The data of layer \"l\" of m.tmx hold 2 cells, not the 4 of its size.\n"},
      {"unknown compression", head + "<data encoding=\"base64\" compression=\"lzma\">AAAA</data></layer></map>",
       "The data of layer \"l\" of m.tmx use the compression \"lzma\", which is not read.\n"},
      {"negative size", "<map orientation=\"orthogonal\" tilewidth=\"8\" tileheight=\"8\"><layer name=\"l\" width=\"-2\" "
                        "height=\"2\"><data encoding=\"csv\"></data></layer></map>",
       "Map file m.tmx has a negative size (-2 x 2 cells).\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    WriteBytes(folder / "m.tmx", Bytes(c.map.begin(), c.map.end()));
    RunResult run = Osmarek(folder, "0", "m.tmx");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, kBanner + c.message);
    // No out.bin was there before, so here a refusal must not create one.
    EXPECT_FALSE(FileExists(folder / "out.bin"));
  }
}

}  // namespace

// RomSet run as a user runs it, on the example's material: the set it writes
// decoded with the tests' own board decoder and compared with what the single
// programs make of the same material, tiles shared across scenes, the
// header's values against the set, and its refusals, after which nothing is
// written.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/board_decoder.h"
#include "tests/scene_support.h"
#include "tests/sprite_support.h"
#include "tests/test_support.h"

namespace {

const std::vector<std::string> kMaterial = {"scene.png", "frame_tiles.png", "frame.tmx", "sprite.json", "sprite.png",
                                            "fight.wav"};

void CopyMaterial(const TempFolder& folder) {
  for (const std::string& name : kMaterial) WriteBytes(folder / name, ReadBytes(EXAMPLES_DIR "/" + name));
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A program image of the test's own: its bytes are what the split shows.
Bytes TestProgram() { return PatternBytes(300001, 7); }

constexpr const char* kExampleManifest = R"([set]
board = "ffight"
program = "program.bin"
background = "F123"

[[scene]]
name = "scene"
picture = "scene.png"
layer = "scroll2"

[[map]]
name = "frame"
tiles = "frame_tiles.png"
map = "frame.tmx"
layer = "scroll3"

[[sprite]]
name = "hero"
sheet = "sprite.json"

[[sound]]
name = "fight"
file = "fight.wav"
normalize = true
)";

// "#define NAME value" lines of a header.
std::map<std::string, uint64_t> ReadHeader(const std::string& path) {
  std::map<std::string, uint64_t> values;
  std::istringstream lines(std::string(reinterpret_cast<const char*>(ReadBytes(path).data()), ReadBytes(path).size()));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string define, name, value;
    words >> define >> name >> value;
    if (define == "#define" && !value.empty()) values[name] = std::strtoull(value.c_str(), nullptr, 0);
  }
  return values;
}

RomFiles SetGraphics(const std::string& set) {
  return {ReadBytes(set + "/ff-1m.3a"), ReadBytes(set + "/ff-5m.7a"), ReadBytes(set + "/ff-3m.5a"),
          ReadBytes(set + "/ff-7m.9a")};
}

// The 68000's bytes from 0x80000 as MAME loads ff-32m.8h (words byte-swapped).
Bytes UpperProgram(const std::string& set) {
  Bytes file = ReadBytes(set + "/ff-32m.8h");
  for (size_t i = 0; i + 1 < file.size(); i += 2) std::swap(file[i], file[i + 1]);
  return file;
}

Bytes Slice(const Bytes& bytes, uint64_t at, uint64_t size) {
  if (at + size > bytes.size()) return {};
  return Bytes(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + size));
}

struct ExampleRun {
  TempFolder folder;
  RunResult run;
  std::map<std::string, uint64_t> header;
};

void RunExample(ExampleRun& example) {
  CopyMaterial(example.folder);
  WriteBytes(example.folder / "program.bin", TestProgram());
  WriteText(example.folder / "game.toml", kExampleManifest);
  example.run = RunProgram(ROMSET_PATH, {"--symbols", "game.h", "--data", "data", "--depfile", "game.d", "game.toml",
                                          "out/ffight"},
                           example.folder.path);
  example.header = ReadHeader(example.folder / "game.h");
}

// The frame's map as Kelvane and Osmarek alone make it, at scroll3's Offset
// 311296: the tileset frame_tiles.png cut, then the map's pages.
void FrameMapAsKelvaneAndOsmarekMakeIt(const TempFolder& folder, const std::string& map, SceneFiles& alone) {
  RunResult kelvane = RunProgram(KELVANE_PATH, {"32", "311296", "frame_tiles.png", "k1", "k2", "k3", "k4", "k.pal"},
                                 folder.path);
  ASSERT_EQ(kelvane.exit_status, 0) << kelvane.output;
  RunResult osmarek = RunProgram(OSMAREK_PATH, {"--format", "pages", "311296", map, "k.pages"}, folder.path);
  ASSERT_EQ(osmarek.exit_status, 0) << osmarek.output;
  alone = SceneFiles{{ReadBytes(folder / "k1"), ReadBytes(folder / "k2"), ReadBytes(folder / "k3"), ReadBytes(folder / "k4")},
                    ReadBytes(folder / "k.pal"), ReadBytes(folder / "k.pages")};
}

TEST(RomSet, TheSetShowsWhatTheSingleProgramsMake) {
  ExampleRun example;
  RunExample(example);
  ASSERT_EQ(example.run.exit_status, 0) << example.run.output;
  const TempFolder& folder = example.folder;
  const std::string set = folder / "out/ffight";
  const RomFiles roms = SetGraphics(set);
  std::map<std::string, uint64_t>& h = example.header;

  // The scene, as the board shows it, is the picture; its codes in scroll2's range.
  SceneFiles scene{roms, ReadBytes(folder / "data/scene.pal"), ReadBytes(folder / "data/scene.pages")};
  const RgbaPicture picture = ReadPng(folder / "scene.png");
  const BoardScene shown = RebuildScene(scene, 16, true, picture.width / 16, picture.height / 16, 0, 0x3000);
  EXPECT_EQ(CellsUnlike(shown.pixels, BoardView(picture), picture.width, picture.height, 16), 0);
  EXPECT_TRUE(shown.padding_see_through);
  for (uint32_t code : shown.codes_used) EXPECT_TRUE(code >= 0x3000 && code <= 0x3FFF) << code;
  EXPECT_EQ(h["SCENE_OFFSET"], 0x60000u);
  EXPECT_EQ(h["SCENE_NEXT_OFFSET"], (shown.codes_used.back() + 1) * 32u);

  // The map, as Kelvane and Osmarek alone make it.
  SceneFiles alone;
  ASSERT_NO_FATAL_FAILURE(FrameMapAsKelvaneAndOsmarekMakeIt(folder, "frame.tmx", alone));
  SceneFiles frame{roms, ReadBytes(folder / "data/frame.pal"), ReadBytes(folder / "data/frame.pages")};
  const int across = static_cast<int>(h["FRAME_WIDTH"]), down = static_cast<int>(h["FRAME_HEIGHT"]);
  ASSERT_GT(across, 0);
  const BoardScene frame_shown = RebuildScene(frame, 32, true, across, down, 0, 0x980);
  EXPECT_EQ(CellsUnlike(frame_shown.pixels, RebuildScene(alone, 32, true, across, down, 0, 0x980).pixels, across * 32,
                        down * 32, 32),
            0);
  for (uint32_t code : frame_shown.codes_used) EXPECT_TRUE(code >= 0x980 && code <= 0xBFF) << code;

  // The sprite's frames, as SpriteCut alone draws them, from object code 0.
  RunResult cut = RunProgram(SPRITECUT_PATH, {"--aseprite", "sprite.json", "0", "sprite.png", "s1", "s2", "s3", "s4",
                                              "s.pal", "s.frames"},
                             folder.path);
  ASSERT_EQ(cut.exit_status, 0) << cut.output;
  const RomFiles sprite_roms{ReadBytes(folder / "s1"), ReadBytes(folder / "s2"), ReadBytes(folder / "s3"),
                             ReadBytes(folder / "s4")};
  std::vector<uint32_t> codes;
  const std::vector<FramePixels> frames = DrawFrames(ReadFramesTable(ReadBytes(folder / "data/hero.frames")), roms,
                                                     ReadBytes(folder / "data/hero.pal"), 0, 0, &codes);
  EXPECT_EQ(FramesUnlike(frames, DrawFrames(ReadFramesTable(ReadBytes(folder / "s.frames")), sprite_roms,
                                            ReadBytes(folder / "s.pal"), 0, 0, nullptr)),
            0);
  EXPECT_EQ(frames.size(), h["HERO_FRAMES"]);
  for (uint32_t code : codes) EXPECT_LE(code, 0x21FFu);
  EXPECT_EQ(h["HERO_TAG_COIN_FRAMES"], 4u);

  // The sample ROMs as SampleBank writes them; the program as Wendrel splits it.
  RunResult bank = RunProgram(SAMPLEBANK_PATH, {"--normalize", "r1", "r2", "fight.wav"}, folder.path);
  ASSERT_EQ(bank.exit_status, 0) << bank.output;
  EXPECT_TRUE(SameBytes(ReadBytes(set + "/ff_18.11c"), ReadBytes(folder / "r1")));
  EXPECT_TRUE(SameBytes(ReadBytes(set + "/ff_19.12c"), ReadBytes(folder / "r2")));
  EXPECT_EQ(h["SOUNDS_FIGHT"], 1u);
  RunResult split = RunProgram(WENDREL_PATH, {"program.bin", "o1", "e1", "o2", "e2"}, folder.path);
  ASSERT_EQ(split.exit_status, 0) << split.output;
  EXPECT_TRUE(SameBytes(ReadBytes(set + "/ff_42.11h"), ReadBytes(folder / "o1")));
  EXPECT_TRUE(SameBytes(ReadBytes(set + "/ff_36.11f"), ReadBytes(folder / "e1")));
  EXPECT_TRUE(SameBytes(ReadBytes(set + "/ffe_43.12h"), ReadBytes(folder / "o2")));
  EXPECT_TRUE(SameBytes(ReadBytes(set + "/ff_37.12f"), ReadBytes(folder / "e2")));

  // Every data file where the header says, in the program's space from 0x80000.
  const Bytes upper = UpperProgram(set);
  const std::pair<const char*, const char*> placed[] = {
      {"SCENE_PAGES", "scene.pages"}, {"SCENE_PALETTE", "scene.pal"}, {"FRAME_PAGES", "frame.pages"},
      {"FRAME_PALETTE", "frame.pal"}, {"HERO_FRAMES", "hero.frames"}, {"HERO_PALETTE", "hero.pal"}};
  for (const auto& [symbol, file] : placed) {
    const Bytes data = ReadBytes(folder / ("data/" + std::string(file)));
    const uint64_t address = h[std::string(symbol) + "_ADDRESS"];
    ASSERT_GE(address, 0x80000u) << symbol;
    EXPECT_TRUE(SameBytes(Slice(upper, address - 0x80000, data.size()), data)) << symbol;
  }
  EXPECT_EQ(h["SCROLL2_FREE_BYTES"], 0x80000u - h["SCENE_NEXT_OFFSET"]);
  EXPECT_EQ(h["OBJECTS_FREE_BYTES"], 0x44000u - h["HERO_NEXT_OFFSET"]);
}

// A Zorvant map in [[map]], its tile file found beside it: the set shows
// what Kelvane and Osmarek alone make of the same tileset and map, and the
// depfile names the tile file. A tile file of another tile size than the
// layer's is refused, with nothing written.
TEST(RomSet, TakesAZorvantMapAsKelvaneAndOsmarekMakeIt) {
  TempFolder folder;
  CopyMaterial(folder);
  WriteBytes(folder / "program.bin", TestProgram());
  ASSERT_EQ(mkdir((folder / "maps").c_str(), 0755), 0);
  const int across = 5, down = 3;
  WriteBytes(folder / "maps/frame.map", MapFile(across, down, "frame.til", {0, 1, 2, 3, 4, 4, 3, 2, 1, 0, 2, 2, 0, 1, 3}));
  WriteBytes(folder / "maps/frame.til", TileFile(0, 32, 32));
  WriteText(folder / "z.toml", "[set]\nboard = \"ffight\"\nprogram = \"program.bin\"\n[[map]]\nname = \"frame\"\n"
                               "tiles = \"frame_tiles.png\"\nmap = \"maps/frame.map\"\nlayer = \"scroll3\"\n");
  RunResult run = RunProgram(ROMSET_PATH, {"--symbols", "z.h", "--data", "data", "--depfile", "z.d", "z.toml", "set"},
                             folder.path);
  ASSERT_EQ(run.exit_status, 0) << run.output;
  std::map<std::string, uint64_t> h = ReadHeader(folder / "z.h");
  EXPECT_EQ(h["FRAME_WIDTH"], static_cast<uint64_t>(across));
  EXPECT_EQ(h["FRAME_HEIGHT"], static_cast<uint64_t>(down));
  const Bytes depfile = ReadBytes(folder / "z.d");
  EXPECT_NE(std::string(depfile.begin(), depfile.end()).find("maps/frame.til"), std::string::npos);

  SceneFiles alone;
  ASSERT_NO_FATAL_FAILURE(FrameMapAsKelvaneAndOsmarekMakeIt(folder, "maps/frame.map", alone));
  SceneFiles frame{SetGraphics(folder / "set"), ReadBytes(folder / "data/frame.pal"),
                   ReadBytes(folder / "data/frame.pages")};
  const BoardScene shown = RebuildScene(frame, 32, true, across, down, 0, 0x980);
  const BoardScene expected = RebuildScene(alone, 32, true, across, down, 0, 0x980);
  EXPECT_EQ(CellsUnlike(shown.pixels, expected.pixels, across * 32, down * 32, 32), 0);
  EXPECT_EQ(shown.codes_used, expected.codes_used);
  EXPECT_TRUE(SameBytes(ReadBytes(folder / "data/frame.pages"), ReadBytes(folder / "k.pages")));

  WriteBytes(folder / "maps/frame.til", TileFile(0, 16, 16));
  run = RunProgram(ROMSET_PATH, {"--symbols", "z2.h", "z.toml", "set2"}, folder.path);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, "Tile file maps/frame.til gives tiles of 16 x 16 pixels; scroll3 shows 32 x 32.\n");
  EXPECT_FALSE(FileExists(folder / "set2"));
  EXPECT_FALSE(FileExists(folder / "z2.h"));
}

// The header through gcc, the dependency file through make: touching any file
// the run read makes the set out of date.
TEST(RomSet, HeaderAndDepfileWorkWithGccAndMake) {
  if (FindProgram("gcc").empty() || FindProgram("make").empty()) GTEST_SKIP() << "missing: gcc or make";
  ExampleRun example;
  RunExample(example);
  ASSERT_EQ(example.run.exit_status, 0) << example.run.output;
  const TempFolder& folder = example.folder;
  WriteText(folder / "use.c",
            "#include \"game.h\"\n#include \"game.h\"\nint offset = SCENE_OFFSET; int phrase = SOUNDS_FIGHT;\n");
  RunResult gcc = RunProgram(FindProgram("gcc"), {"-Wall", "-Werror", "-c", "use.c", "-o", "use.o"}, folder.path);
  EXPECT_EQ(gcc.exit_status, 0) << gcc.output;
  WriteText(folder / "Makefile", "out/ffight/ff-1m.3a: ; @echo rebuilt\ninclude game.d\n");
  RunResult quiet = RunProgram(FindProgram("make"), {"-q", "out/ffight/ff-1m.3a"}, folder.path);
  EXPECT_EQ(quiet.exit_status, 0) << quiet.output;
  const std::string deps(reinterpret_cast<const char*>(ReadBytes(folder / "game.d").data()),
                         ReadBytes(folder / "game.d").size());
  for (const char* name : {"game.toml", "scene.png", "frame.tmx", "frame_tiles.png", "sprite.json", "sprite.png",
                           "fight.wav", "program.bin", "game.h"}) {
    EXPECT_NE(deps.find(name), std::string::npos) << name << " in\n" << deps;
  }
  RunProgram("/usr/bin/touch", {"-d", "-1 hour", "out/ffight/ff-1m.3a"}, folder.path);
  RunResult stale = RunProgram(FindProgram("make"), {"-q", "out/ffight/ff-1m.3a"}, folder.path);
  EXPECT_EQ(stale.exit_status, 1) << stale.output;
}

// A scene and its mirror image on one layer: the mirror's tiles are the
// first's flipped, so it adds no tile, and both show right.
TEST(RomSet, ScenesOnOneLayerShareTilesUpToFlips) {
  TempFolder folder;
  CopyMaterial(folder);
  RgbaPicture picture = ReadPng(folder / "scene.png");
  RgbaPicture mirror = picture;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      for (int c = 0; c < 4; ++c) {
        mirror.pixels[static_cast<size_t>((y * picture.width + x) * 4 + c)] =
            picture.pixels[static_cast<size_t>((y * picture.width + picture.width - 1 - x) * 4 + c)];
      }
    }
  }
  WritePng(folder / "mirror.png", mirror, PngKind::kRgba);
  WriteBytes(folder / "program.bin", TestProgram());
  WriteText(folder / "two.toml", "[set]\nboard = \"ffight\"\nprogram = \"program.bin\"\n"
                                 "[[scene]]\nname = \"left\"\npicture = \"scene.png\"\nlayer = \"scroll2\"\n"
                                 "[[scene]]\nname = \"right\"\npicture = \"mirror.png\"\nlayer = \"scroll2\"\n"
                                 "format = \"entries\"\n");
  RunResult run = RunProgram(ROMSET_PATH, {"--symbols", "two.h", "--data", "data", "two.toml", "set"}, folder.path);
  ASSERT_EQ(run.exit_status, 0) << run.output;
  std::map<std::string, uint64_t> h = ReadHeader(folder / "two.h");
  EXPECT_GT(h["LEFT_CODES"], 0u);
  EXPECT_EQ(h["RIGHT_CODES"], 0u);
  EXPECT_EQ(h["SCROLL2_FREE_BYTES"], 0x20000u - 32u * h["LEFT_CODES"]);
  const RomFiles roms = SetGraphics(folder / "set");
  const int columns = picture.width / 16, rows = picture.height / 16;
  SceneFiles left{roms, ReadBytes(folder / "data/left.pal"), ReadBytes(folder / "data/left.pages")};
  SceneFiles right{roms, ReadBytes(folder / "data/right.pal"), ReadBytes(folder / "data/right.entries")};
  EXPECT_EQ(CellsUnlike(RebuildScene(left, 16, true, columns, rows, 0, 0x3000).pixels, BoardView(picture),
                        picture.width, picture.height, 16),
            0);
  EXPECT_EQ(CellsUnlike(RebuildScene(right, 16, false, columns, rows, 0, 0x3000).pixels, BoardView(mirror),
                        picture.width, picture.height, 16),
            0);
}

// Scenes of one group share one set of palettes, packed once from all their
// tiles, in the program's space once; each still shows as it was drawn,
// here the scene beside the title, fitted together into 32 palettes.
TEST(RomSet, ScenesOfAGroupShareTheirPalettes) {
  TempFolder folder;
  CopyMaterial(folder);
  WriteBytes(folder / "title.png", ReadBytes(EXAMPLES_DIR "/title.png"));
  WriteBytes(folder / "program.bin", TestProgram());
  WriteText(folder / "g.toml", "[set]\nboard = \"ffight\"\nprogram = \"program.bin\"\n"
                               "[[scene]]\nname = \"scene\"\npicture = \"scene.png\"\nlayer = \"scroll2\"\n"
                               "group = \"day\"\n"
                               "[[scene]]\nname = \"again\"\npicture = \"scene.png\"\nlayer = \"scroll2\"\n"
                               "group = \"day\"\nformat = \"entries\"\n");
  RunResult run = RunProgram(ROMSET_PATH, {"--symbols", "g.h", "--data", "data", "g.toml", "set"}, folder.path);
  ASSERT_EQ(run.exit_status, 0) << run.output;
  std::map<std::string, uint64_t> h = ReadHeader(folder / "g.h");
  EXPECT_EQ(h["SCENE_PALETTE_ADDRESS"], h["AGAIN_PALETTE_ADDRESS"]);
  EXPECT_EQ(h["SCENE_PALETTES"], 2u);  // as the scene alone
  EXPECT_EQ(h["AGAIN_CODES"], 0u);
  const RgbaPicture picture = ReadPng(folder / "scene.png");
  const RomFiles roms = SetGraphics(folder / "set");
  const int columns = picture.width / 16, rows = picture.height / 16;
  SceneFiles first{roms, ReadBytes(folder / "data/scene.pal"), ReadBytes(folder / "data/scene.pages")};
  SceneFiles again{roms, ReadBytes(folder / "data/again.pal"), ReadBytes(folder / "data/again.entries")};
  const BoardScene shown = RebuildScene(first, 16, true, columns, rows, 0, 0x3000);
  EXPECT_EQ(CellsUnlike(shown.pixels, BoardView(picture), picture.width, picture.height, 16), 0);
  EXPECT_TRUE(shown.padding_see_through);
  EXPECT_EQ(CellsUnlike(RebuildScene(again, 16, false, columns, rows, 0, 0x3000).pixels, BoardView(picture),
                        picture.width, picture.height, 16),
            0);

  // Two pictures fitted together: the title's colours and the scene's in
  // one set of 32 palettes, each shown within the fit.
  WriteText(folder / "f.toml", "[set]\nboard = \"ffight\"\nprogram = \"program.bin\"\n"
                               "[[scene]]\nname = \"scene\"\npicture = \"scene.png\"\nlayer = \"scroll2\"\n"
                               "group = \"all\"\nfit = 32\n"
                               "[[scene]]\nname = \"title\"\npicture = \"title.png\"\nlayer = \"scroll2\"\n"
                               "group = \"all\"\n");
  run = RunProgram(ROMSET_PATH, {"--symbols", "f.h", "--data", "fdata", "f.toml", "fset"}, folder.path);
  ASSERT_EQ(run.exit_status, 0) << run.output;
  h = ReadHeader(folder / "f.h");
  EXPECT_EQ(h["SCENE_PALETTE_ADDRESS"], h["TITLE_PALETTE_ADDRESS"]);
  EXPECT_LE(h["TITLE_PALETTES"], 32u);
}

// With a song, SongBank's library makes the whole sound side: the sound ROM
// (its driver and the song's stream) and the sample ROMs are SongBank's own
// for the same song and sound, and the header gives its commands.
TEST(RomSet, SongsAndSoundsAreSongBanksSoundSide) {
  TempFolder folder;
  CopyMaterial(folder);
  WriteBytes(folder / "song.vgm", ReadBytes(EXAMPLES_DIR "/song.vgm"));
  WriteBytes(folder / "program.bin", TestProgram());
  WriteText(folder / "s.toml", "[set]\nboard = \"ffight\"\nprogram = \"program.bin\"\n"
                               "[[song]]\nname = \"theme\"\nfile = \"song.vgm\"\n"
                               "[[sound]]\nname = \"fight\"\nfile = \"fight.wav\"\nnormalize = true\n");
  RunResult run = RunProgram(ROMSET_PATH, {"--symbols", "s.h", "s.toml", "set"}, folder.path);
  ASSERT_EQ(run.exit_status, 0) << run.output;
  RunResult bank = RunProgram(SONGBANK_PATH, {"--normalize", "sound.rom", "r1", "r2", "song.vgm", "fight.wav"},
                              folder.path);
  ASSERT_EQ(bank.exit_status, 0) << bank.output;
  EXPECT_TRUE(SameBytes(ReadBytes(folder / "set/ff_09.12b"), ReadBytes(folder / "sound.rom")));
  EXPECT_TRUE(SameBytes(ReadBytes(folder / "set/ff_18.11c"), ReadBytes(folder / "r1")));
  EXPECT_TRUE(SameBytes(ReadBytes(folder / "set/ff_19.12c"), ReadBytes(folder / "r2")));
  std::map<std::string, uint64_t> h = ReadHeader(folder / "s.h");
  EXPECT_EQ(h["SONGS_THEME"], 0x81u);
  EXPECT_EQ(h["SOUNDS_FIGHT"], 1u);
}

struct Refusal {
  const char* manifest;  // the [set] table and what follows
  const char* expected;  // the whole line
};

// Each refused with one line naming the manifest, line and column, and
// nothing written: no set folder, no header.
TEST(RomSet, RefusesAManifestsFaultsNamingLineAndColumn) {
  const Refusal cases[] = {
      {"[set]\nboard = \"ffight\"\n[[scene]]\nname = \"a\"\npictur = \"scene.png\"\n",
       "m.toml:5:1: unknown key \"pictur\" in [[scene]]; it takes name, picture, layer, format, group, no-flip, "
       "transparent, palette-rows, fit, dither\n"},
      {"[set]\nboard = \"ffight\"\n[[scene]]\nname = \"a\"\npicture = \"scene.png\"\nlayer = \"scroll2\"\nfit = "
       "\"many\"\n",
       "m.toml:7:7: --fit must be a whole number from 1 to 32, not \"many\".\n"},
      {"[set]\nboard = \"ffight\"\n[[sound]]\nname = \"a\"\nfile = 7\n",
       "m.toml:5:8: file must be a string, not a whole number\n"},
      {"[set]\nboard = \"ffight\"\n[[scene]]\nname = \"a\"\npicture = \"scene.png\"\nlayer = \"scroll2\"\n"
       "[[sound]]\nname = \"a\"\nfile = \"fight.wav\"\n",
       "m.toml:7:1: the name \"a\" is taken already, at line 3: each asset's symbols need a name of their own\n"},
      {"[set]\nboard = \"sf2\"\n", "m.toml:2:9: board \"sf2\" is not one RomSet knows; it knows ffight\n"},
      {"[set]\nboard = \"ffight\"\n[[scene]]\nname = \"a\"\npicture = \"scene.png\"\nlayer = \"scroll4\"\n",
       "m.toml:6:9: layer must be scroll1 (8 x 8), scroll2 (16 x 16) or scroll3 (32 x 32), not \"scroll4\"\n"},
      {"[set]\nboard = \"ffight\"\n[[scene]]\nname = \"a\"\nlayer = \"scroll2\"\n", "m.toml:3:1: [[scene]] needs picture\n"},
      {"[set]\nboard = \"ffight\"\nboard = \"ffight\"\n", nullptr},  // toml++'s own words
      {"[set]\nboard = \"ffight\"\n[[scene]]\nname = \"a\"\npicture = \"scene.png\"\nlayer = \"scroll2\"\n"
       "group = \"g\"\n[[scene]]\nname = \"b\"\npicture = \"scene.png\"\nlayer = \"scroll2\"\ngroup = \"g\"\n"
       "no-flip = true\n",
       "m.toml:8:1: scene \"b\" sets no-flip, transparent, fit or dither unlike \"a\" (line 3), the first of group "
       "\"g\": a group is cut as one picture, as its first scene says\n"},
      {"[set]\nboard = \"ffight\"\n[[scene]]\nname = \"a\"\npicture = \"none.png\"\nlayer = \"scroll2\"\n",
       "m.toml:5:11: picture none.png can't be opened: No such file or directory.\n"},
      {"[set]\nboard = \"ffight\"\nprogram = \"nothing.bin\"\n", "m.toml:3:11: program nothing.bin can't be opened: No "
       "such file or directory.\n"},
  };
  for (const Refusal& c : cases) {
    TempFolder folder;
    CopyMaterial(folder);
    WriteText(folder / "m.toml", c.manifest);
    RunResult run = RunProgram(ROMSET_PATH, {"--symbols", "m.h", "m.toml", "set"}, folder.path);
    EXPECT_EQ(run.exit_status, 1) << c.manifest;
    if (c.expected != nullptr) {
      EXPECT_EQ(run.output, c.expected) << c.manifest;
    } else {
      EXPECT_EQ(run.output.rfind("m.toml:3:", 0), 0u) << run.output;
    }
    EXPECT_FALSE(FileExists(folder / "set")) << c.manifest;
    EXPECT_FALSE(FileExists(folder / "m.h")) << c.manifest;
  }
}

// Distinct 32 x 32 tiles of one palette, more than scroll3's 640 codes: the
// layer is refused with its range and the bytes needed, naming the scenes.
TEST(RomSet, RefusesALayerItsMaterialOverflows) {
  TempFolder folder;
  RgbaPicture noise{1024, 704, Bytes(1024 * 704 * 4)};
  const Bytes random = PatternBytes(noise.pixels.size(), 11);
  for (size_t i = 0; i < noise.pixels.size(); i += 4) {
    const uint8_t level = static_cast<uint8_t>((random[i] % 15) * 17);
    noise.pixels[i] = level;
    noise.pixels[i + 1] = level;
    noise.pixels[i + 2] = level;
    noise.pixels[i + 3] = 255;
  }
  WritePng(folder / "noise.png", noise, PngKind::kRgba);
  WriteText(folder / "m.toml", "[set]\nboard = \"ffight\"\n[[scene]]\nname = \"noise\"\npicture = \"noise.png\"\n"
                               "layer = \"scroll3\"\n");
  RunResult run = RunProgram(ROMSET_PATH, {"m.toml", "set"}, folder.path);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output,
            // 704 tiles and the blank tile of the page past the picture.
            "scroll3 does not hold its material: codes 0x0980-0x0BFF (Offsets 0x4C000-0x5FFFF) hold 81920 bytes of "
            "each image, the scenes and maps need 90240 (the most: noise 90240).\n");
  EXPECT_FALSE(FileExists(folder / "set"));
}

// The example program on a set whose sheet named sprite has no tags and whose
// one sound is not named fight: the assembly stops with a line naming each
// symbol missing from the header and what the manifest needs for it, not a
// silent stand-in.
TEST(RomSet, TheExampleProgramNamesWhatTheManifestLacks) {
  REQUIRE_PROGRAMS("m68k-linux-gnu-as");
  TempFolder folder;
  CopyMaterial(folder);
  WriteText(folder / "game.toml", "[set]\nboard = \"ffight\"\nprogram = \"program.bin\"\n"
                                  "[[sprite]]\nname = \"sprite\"\nsheet = \"sprite.png\"\nframe = \"32x48\"\n"
                                  "[[sound]]\nname = \"speech\"\nfile = \"fight.wav\"\n");
  RunResult header = RunProgram(ROMSET_PATH, {"--symbols", "game.inc", "game.toml"}, folder.path);
  ASSERT_EQ(header.exit_status, 0) << header.output;
  // The assembler's messages, on its standard error.
  RunResult assembled = RunProgram("/bin/sh", {"-c", "exec m68k-linux-gnu-as -m68000 --defsym ROMSET=1 -I \"$0\" -o "
                                                     "start.o \"$0/start.s\" 2>&1",
                                               EXAMPLES_DIR},
                                   folder.path);
  EXPECT_NE(assembled.exit_status, 0);
  const std::string sheet = ": the manifest's sheet named sprite needs a frame tag named ";
  for (const std::string& missing :
       {"game.inc has no SPRITE_TAG_WALK_RIGHT_FIRST" + sheet + "walk_right in its Aseprite description",
        "game.inc has no SPRITE_TAG_WALK_RIGHT_FRAMES" + sheet + "walk_right",
        "game.inc has no SPRITE_TAG_WALK_LEFT_FIRST" + sheet + "walk_left",
        "game.inc has no SPRITE_TAG_COIN_FIRST" + sheet + "coin", "game.inc has no SPRITE_TAG_COIN_FRAMES" + sheet + "coin",
        std::string("game.inc has no SOUNDS_FIGHT, the sound played at boot: give the manifest a [[sound]] named "
                    "fight")}) {
    EXPECT_NE(assembled.output.find(missing), std::string::npos) << missing << " not in:\n" << assembled.output;
  }
  EXPECT_EQ(assembled.output.find("sprite.inc"), std::string::npos) << assembled.output;
}

// Headless Chromium, with no network and a profile of its own (the flags
// that keep it from reaching out); as root it needs --no-sandbox.
RunResult RunChromium(const TempFolder& folder, const std::vector<std::string>& extra) {
  std::vector<std::string> arguments = {"120", FindProgram("chromium"), "--headless", "--disable-gpu", "--disable-quic",
                                        "--no-first-run", "--disable-background-networking",
                                        "--disable-component-update", "--disable-sync",
                                        "--user-data-dir=" + folder / "profile"};
  if (geteuid() == 0) arguments.push_back("--no-sandbox");
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return RunProgram(FindProgram("timeout"), arguments, folder.path);
}

// The report opens with no network: every picture and sound in it loads (a
// probe added to a copy of the page counts them once the sounds have their
// length), and its screenshot is not blank.
TEST(RomSet, TheReportLoadsInABrowser) {
  REQUIRE_PROGRAMS("chromium");
  TempFolder folder;
  CopyMaterial(folder);
  WriteBytes(folder / "program.bin", TestProgram());
  WriteText(folder / "game.toml", kExampleManifest);
  RunResult run = RunProgram(ROMSET_PATH, {"--report", "game.html", "game.toml"}, folder.path);
  ASSERT_EQ(run.exit_status, 0) << run.output;
  const Bytes page = ReadBytes(folder / "game.html");
  std::string text(page.begin(), page.end());
  EXPECT_EQ(text.find("http"), std::string::npos) << "the page names an address outside itself";
  const std::string probe = R"(<script>
window.addEventListener('load', () => {
  const images = [...document.images], sounds = [...document.querySelectorAll('audio')];
  const loaded = a => new Promise(done => {
    if (a.readyState >= 1) done(); else { a.onloadedmetadata = done; a.onerror = done; }
  });
  Promise.all(sounds.map(loaded)).then(() => {
    const failed = images.filter(i => !(i.complete && i.naturalWidth > 0)).length +
                   sounds.filter(a => !(a.readyState >= 1 && a.duration > 0)).length;
    const out = document.createElement('pre');
    out.id = 'probe';
    out.textContent = 'images ' + images.length + ' sounds ' + sounds.length + ' failed ' + failed;
    document.body.appendChild(out);
  });
});
</script>)";
  const size_t end = text.rfind("</body>");
  ASSERT_NE(end, std::string::npos);
  WriteText(folder / "probe.html", text.substr(0, end) + probe + text.substr(end));
  RunResult dom = RunChromium(folder, {"--virtual-time-budget=10000", "--dump-dom", "file://" + folder / "probe.html"});
  ASSERT_EQ(dom.exit_status, 0) << dom.output;
  // The ROM map, the scene, the map and the sheet; the one sound.
  EXPECT_NE(dom.output.find("<pre id=\"probe\">images 4 sounds 1 failed 0</pre>"), std::string::npos) << dom.output;

  RunResult shot = RunChromium(folder, {"--window-size=1200,1600", "--screenshot=" + folder / "shot.png",
                                        "file://" + folder / "game.html"});
  ASSERT_EQ(shot.exit_status, 0) << shot.output;
  const RgbaPicture screen = ReadPng(folder / "shot.png");
  std::set<uint32_t> colours;
  for (size_t i = 0; i + 3 < screen.pixels.size(); i += 4) {
    colours.insert(static_cast<uint32_t>(screen.pixels[i] << 16 | screen.pixels[i + 1] << 8 | screen.pixels[i + 2]));
  }
  EXPECT_GT(colours.size(), 50u) << "the screenshot is nearly blank";
}

}  // namespace

// --symbols, --name and --depfile: the files each program writes, read by
// the programs that use them (gcc, cpp and m68k-linux-gnu-as, make), their
// values against hand-worked numbers and the run's own outputs, the time
// stamp of a file whose content stays, and the refusals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/build_files.h"
#include "tests/test_support.h"

namespace {

// Lets byte files be compared as text, so that a failed check prints readable lines. Line breaks
// are kept as they are, and a comparison therefore covers the last line's ending too.
std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
void WriteText(const std::string& path, const std::string& text) { WriteBytes(path, Bytes(text.begin(), text.end())); }

// A 32 x 16 picture of 8 x 8 tiles: four across, two down.
Bytes EightTilesPicture() {
  // One byte holds one pixel, row after row.
  Bytes pixels(32 * 16);
  // 7 and 16 have no common factor, so sixteen pixels in a row take all the values 0 to 15: 0, 7,
  // 14, 5 and so on. The pattern starts again at x = 16 and in every row (32 * 7 is a multiple of
  // 16), so tiles repeat within the picture. The expected count of 8 below thus also shows that
  // Kelvane doesn't merge equal tiles.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 % 16);
  return MakeIndexedPcx(32, 16, pixels, Bytes(768));
}

// Offset 0x100 (256) of 8 x 8 tiles, 16 bytes a code in each image: first
// code 0x10; eight tiles take 128 bytes, so the Next Offset is 0x180.
// The first line names the program and its version.
std::string MadeBy(const char* program) { return std::string(program) + " " + ToolsVersion() + " wrote this from "; }

// The exact header for EightTilesPicture at Offset 256. 0x100 / 16 gives code 0x10, and 0x100 + 8
// * 16 gives 0x180. The name comes from the input's: the blank turns into _, and another _ goes in
// front because a C name can't begin with a digit. The 32 palette bytes appear because the run
// also names a palette file.
std::string EightTilesHeader() {
  return "/* " + MadeBy("Kelvane") + "8 tiles.pcx. */\n"
    "#ifndef _8_TILES_H\n"
    "#define _8_TILES_H\n"
    "\n"
    "#define _8_TILES_OFFSET 0x100\n"
    "#define _8_TILES_NEXT_OFFSET 0x180\n"
    "#define _8_TILES_FIRST_CODE 0x10\n"
    "#define _8_TILES_TILES 8\n"
    "#define _8_TILES_TILES_ACROSS 4\n"
    "#define _8_TILES_TILES_DOWN 2\n"
    "#define _8_TILES_TILE_SIZE 8\n"
    "#define _8_TILES_PALETTE_BYTES 32\n"
    "\n"
    "#endif\n";
}

// The same values as assembler symbols, after a | comment as the m68k assembler reads it. There is
// no PALETTE_BYTES line, as the run this is compared with names no palette file, and no include
// guard.
std::string EightTilesEqu() {
  return "| " + MadeBy("Kelvane") + "8 tiles.pcx.\n"
    "\t.equ\tFONT_OFFSET, 0x100\n"
    "\t.equ\tFONT_NEXT_OFFSET, 0x180\n"
    "\t.equ\tFONT_FIRST_CODE, 0x10\n"
    "\t.equ\tFONT_TILES, 8\n"
    "\t.equ\tFONT_TILES_ACROSS, 4\n"
    "\t.equ\tFONT_TILES_DOWN, 2\n"
    "\t.equ\tFONT_TILE_SIZE, 8\n";
}

// Assembles source (a .s or, through cpp, a .S) in folder and gives the
// bytes of its .text: what the symbols' values became.
Bytes AssembledBytes(const TempFolder& folder, const std::string& source) {
  // The shell gets the source's name as $0. A .S goes through cpp, where -P leaves out the line
  // markers; any other source is copied, so both kinds reach the assembler as made.s. objcopy then
  // keeps the raw .text without the object file's headers and symbols.
  std::string script =
      "set -e; case \"$0\" in *.S) cpp -P -x assembler-with-cpp \"$0\" > made.s;; *) cp \"$0\" made.s;; esac; "
      "m68k-linux-gnu-as -m68000 -o made.o made.s; m68k-linux-gnu-objcopy -O binary -j .text made.o made.bin";
  RunResult run = RunProgram("/bin/sh", {"-c", script + " 2>&1", source}, folder.path);
  // ASSERT_EQ returns without a value and can't be used in a function that returns Bytes, so a
  // failure here is noted and the function goes on to read made.bin.
  EXPECT_EQ(run.exit_status, 0) << run.output;
  return ReadBytes(folder / "made.bin");
}

// The 68000 stores the highest byte first: 0x180 becomes 00 00 01 80.
Bytes Longs(const std::vector<uint32_t>& values) {
  Bytes bytes;
  for (uint32_t value : values) {
    // shift must be signed: after the byte at shift 0 it becomes -8, which ends the loop.
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
  }
  return bytes;
}

TEST(Symbols, KelvaneHeaderIsAsWorkedOutAndCompilesAsCAndAssembly) {
  TempFolder folder;
  WriteBytes(folder / "8 tiles.pcx", EightTilesPicture());
  // The last argument, p, is the palette file; it is what brings the PALETTE_BYTES symbol into the
  // header.
  RunResult run = RunProgram(KELVANE_PATH, {"--symbols", "tiles.h", "8", "256", "8 tiles.pcx", "r1", "r2", "r3", "r4", "p"},
                             folder.path);
  ASSERT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(Text(ReadBytes(folder / "tiles.h")), EightTilesHeader());
  REQUIRE_PROGRAMS("gcc");
  // Including the header twice goes through its guard, and an array size at file scope has to be a
  // constant expression, so the symbols are tested as C constants.
  WriteText(folder / "use.c", "#include \"tiles.h\"\n#include \"tiles.h\"\nint codes[_8_TILES_TILES] = {_8_TILES_FIRST_CODE};\n");
  // The first gcc reads the header on its own, the second a program that uses it. The second runs
  // only if the first succeeds.
  RunResult compiled = RunProgram("/bin/sh", {"-c", "gcc -fsyntax-only -Wall -Wextra tiles.h 2>&1 && gcc -fsyntax-only -Wall -Wextra -pedantic use.c 2>&1"}, folder.path);
  EXPECT_EQ(compiled.exit_status, 0) << compiled.output;
  // Warnings leave gcc's exit status at 0, so the empty output is what shows there were none.
  EXPECT_EQ(compiled.output, "");
  REQUIRE_PROGRAMS("cpp", "m68k-linux-gnu-as", "m68k-linux-gnu-objcopy");
  // The eight long words give 32 bytes, followed by a four-byte instruction. Its operand adds two
  // symbols, 0x10 + 8 = 0x18, so the values must also work inside an expression.
  WriteText(folder / "use.S",
            "#include \"tiles.h\"\n"
            "| Each value as a long word, and one in an instruction.\n"
            "\t.long\t_8_TILES_OFFSET, _8_TILES_NEXT_OFFSET, _8_TILES_FIRST_CODE, _8_TILES_TILES\n"
            "\t.long\t_8_TILES_TILES_ACROSS, _8_TILES_TILES_DOWN, _8_TILES_TILE_SIZE, _8_TILES_PALETTE_BYTES\n"
            "\tmove.w\t#_8_TILES_FIRST_CODE+_8_TILES_TILES,%d0\n");
  // move.w #0x18,d0 is 303C 0018.
  EXPECT_EQ(AssembledBytes(folder, "use.S"), Longs({0x100, 0x180, 0x10, 8, 4, 2, 8, 32}) + HexBytes("303C 0018"));
}

TEST(Symbols, AnyOtherNameIsAnEquFileThatAssembles) {
  TempFolder folder;
  WriteBytes(folder / "8 tiles.pcx", EightTilesPicture());
  // The ending .inc instead of .h selects the .equ form, and --name puts FONT in place of the name
  // made from the picture's.
  RunResult run = RunProgram(KELVANE_PATH, {"--symbols", "tiles.inc", "--name", "FONT", "8", "256", "8 tiles.pcx", "r1",
                                            "r2", "r3", "r4"},
                             folder.path);
  ASSERT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(Text(ReadBytes(folder / "tiles.inc")), EightTilesEqu());
  REQUIRE_PROGRAMS("m68k-linux-gnu-as", "m68k-linux-gnu-objcopy");
  // The small .s ending keeps cpp out of it: the assembler itself reads the symbols file through
  // .include.
  WriteText(folder / "use.s",
            "\t.include \"tiles.inc\"\n\t.long FONT_OFFSET, FONT_NEXT_OFFSET, FONT_FIRST_CODE, FONT_TILES\n"
            "\t.long FONT_TILES_ACROSS, FONT_TILES_DOWN, FONT_TILE_SIZE\n");
  EXPECT_EQ(AssembledBytes(folder, "use.s"), Longs({0x100, 0x180, 0x10, 8, 4, 2, 8}));
}

// The symbols of a header as name -> value text (the guard, which has no
// value, left out).
std::vector<std::pair<std::string, std::string>> Defines(const std::string& header) {
  std::vector<std::pair<std::string, std::string>> defines;
  size_t at = 0;
  // Takes the lines in file order, so a comparison of the result also checks the order of the
  // symbols. "#define SCENE_TILES 12" becomes the pair SCENE_TILES and 12.
  while ((at = header.find("#define ", at)) != std::string::npos) {
    size_t end = header.find('\n', at);
    // 8 is the length of "#define ".
    std::string line = header.substr(at + 8, end - at - 8);
    size_t space = line.find(' ');
    // The guard's line has no blank after its name, and that is how it is told apart and left out.
    if (space != std::string::npos) defines.emplace_back(line.substr(0, space), line.substr(space + 1));
    // Going on from the line's end keeps the search moving. If the last line had no line break,
    // end would be npos, the next find would fail, and the loop would stop.
    at = end;
  }
  return defines;
}

// The size is given as text because it is compared with the values in symbols files, which are
// text too. A file that isn't there shows up as "missing" in the failed comparison.
std::string FileSize(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? std::to_string(status.st_size) : "missing";
}

// The example scene, 416 x 224: 26 x 14 cells of 16 x 16, one page. Its
// counts are checked against what the run wrote and printed.
TEST(Symbols, SceneCutValuesAreThoseOfItsOutputs) {
  TempFolder folder;
  // 393216 is 0x60000. A 16 x 16 tile takes 32 bytes in each image, so the first code is 0x60000 /
  // 32 = 0x3000.
  RunResult run = RunProgram(SCENECUT_PATH, {"--symbols", "scene.h", "--palette-base", "3", "16", "393216",
                                             EXAMPLES_DIR "/scene.png", "r1", "r2", "r3", "r4", "scene.pal", "scene.map"},
                             folder.path);
  ASSERT_EQ(run.exit_status, 0) << run.output;
  const std::string header = Text(ReadBytes(folder / "scene.h"));
  // The first line repeats the input's path as it was given on the command line, folders included.
  EXPECT_EQ(header.substr(0, header.find('\n')), "/* " + MadeBy("SceneCut") + EXAMPLES_DIR "/scene.png. */");
  // "scene.png: 26 x 14 cells, T tiles, P palettes" and "Next Offset = N".
  unsigned tiles = 0, palettes = 0, next_offset = 0;
  // sscanf returns the count of numbers it read, so 2 means both were found. The search starts at
  // the cell counts to pass over the path printed before them.
  ASSERT_EQ(std::sscanf(run.output.substr(run.output.find(": 26 x 14")).c_str(), ": 26 x 14 cells, %u tiles, %u palette",
                        &tiles, &palettes), 2) << run.output;
  ASSERT_EQ(std::sscanf(run.output.substr(run.output.find("Next Offset = ")).c_str(), "Next Offset = %u", &next_offset), 1);
  // Capital hex digits without leading zeros, as the programs write them; another spelling of the
  // same number would fail the text comparison.
  auto hex = [](unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return std::string(text);
  };
  // The values that depend on the picture's content come from the run's printed lines and the
  // sizes of its files, the fixed ones from the arguments and the picture's size. SCENE_CODES is
  // worked out from the Offsets: a Next Offset 3200 bytes further on would mean 100 codes.
  std::vector<std::pair<std::string, std::string>> expected = {
      {"SCENE_OFFSET", "0x60000"},
      {"SCENE_NEXT_OFFSET", hex(next_offset)},
      {"SCENE_FIRST_CODE", "0x3000"},
      {"SCENE_TILES", std::to_string(tiles)},
      {"SCENE_TILE_SIZE", "16"},
      {"SCENE_CODES", std::to_string((next_offset - 393216) / 32)},
      {"SCENE_PALETTES", std::to_string(palettes)},
      {"SCENE_PALETTE_BASE", "3"},
      {"SCENE_CELLS_ACROSS", "26"},
      {"SCENE_CELLS_DOWN", "14"},
      {"SCENE_PAGES_ACROSS", "1"},
      {"SCENE_PAGES_DOWN", "1"},
      {"SCENE_MAP_BYTES", FileSize(folder / "scene.map")},
      {"SCENE_PALETTE_BYTES", FileSize(folder / "scene.pal")},
  };
  std::vector<std::pair<std::string, std::string>> defines = Defines(header);
  // Comparing whole lists catches a symbol too many, one missing or one out of order, besides a
  // wrong value.
  EXPECT_EQ(defines, expected) << header;
  // A page is full size however small the scene: 16384 bytes, although the 26 x 14 scene has 364
  // cells.
  EXPECT_EQ(FileSize(folder / "scene.map"), "16384");
  // A palette is 16 colours of 2 bytes, 32 bytes.
  EXPECT_EQ(std::to_string(palettes * 32), FileSize(folder / "scene.pal"));
}

TEST(Symbols, OsmarekAndWendrelValuesAreThoseOfTheirOutputs) {
  TempFolder folder;
  // level.map: 8 x 4 cells of 8 x 8 tiles (tiles.til); Offset 4096 counts the
  // codes from 4096 / 16 = 0x100.
  WriteBytes(folder / "level.map", ReadBytes(EXAMPLES_DIR "/level.map"));
  // The tile file isn't among the arguments below; the map's conversion reads it from the same
  // folder.
  WriteBytes(folder / "tiles.til", ReadBytes(EXAMPLES_DIR "/tiles.til"));
  // format holds the options put before the others, bytes the expected output size as text, and
  // pages the symbol lines that the pages format adds.
  struct Case {
    std::vector<std::string> format;
    const char* bytes;
    const char* pages;
  };
  // 8 x 4 is 32 cells. The plain format writes 2 bytes a cell, 64 in all; entries take 4, so 128;
  // pages fill up a whole page of 16384.
  const Case cases[] = {{{}, "64", ""},
                        {{"--format", "entries"}, "128", ""},
                        {{"--format", "pages"}, "16384", "#define LEVEL_PAGES_ACROSS 1\n#define LEVEL_PAGES_DOWN 1\n"}};
  for (const Case& each : cases) {
    std::vector<std::string> arguments = each.format;
    for (const char* argument : {"--symbols", "level.h", "4096", "level.map", "level.bin"}) arguments.push_back(argument);
    RunResult run = RunProgram(OSMAREK_PATH, arguments, folder.path);
    ASSERT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(FileSize(folder / "level.bin"), each.bytes);
    EXPECT_EQ(Text(ReadBytes(folder / "level.h")),
              "/* " + MadeBy("Osmarek") + "level.map. */\n#ifndef LEVEL_H\n#define LEVEL_H\n\n"
                          "#define LEVEL_FIRST_CODE 0x100\n#define LEVEL_WIDTH 8\n#define LEVEL_HEIGHT 4\n#define LEVEL_BYTES " +
                  each.bytes + "\n" + each.pages + "\n#endif\n");
  }
  // A tile base below 0 wraps as the codes do: tile 0 gets code 0xFFFC.
  RunResult below = RunProgram(OSMAREK_PATH, {"--symbols", "level.h", "--", "-64", "level.map", "level.bin"}, folder.path);
  ASSERT_EQ(below.exit_status, 0) << below.output;
  // -64 / 16 is -4, which in 16 bits is 0xFFFC. The -- in the arguments keeps -64 from being read
  // as an option.
  EXPECT_NE(Text(ReadBytes(folder / "level.h")).find("#define LEVEL_FIRST_CODE 0xFFFC\n"), std::string::npos);
  // The map's data wraps as the symbol does: 0xFF is the high byte of 0xFFFC.
  EXPECT_EQ(ReadBytes(folder / "level.bin")[0], 0xFF);
  // The size is odd on purpose of the check: the symbol must give the input's exact length, 1001,
  // not one rounded to words. PROGRAM stands twice in its name because the prefix from program.bin
  // meets a symbol called PROGRAM_BYTES.
  WriteBytes(folder / "program.bin", PatternBytes(1001, 3));
  RunResult run = RunProgram(WENDREL_PATH, {"--symbols", "program.inc", "program.bin", "o1", "e1", "o2", "e2"}, folder.path);
  ASSERT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(Text(ReadBytes(folder / "program.inc")),
            "| " + MadeBy("Wendrel") + "program.bin.\n\t.equ\tPROGRAM_PROGRAM_BYTES, 1001\n");
}

// status starts zeroed, so a path that stat can't read gives the time 0.
struct timespec ModificationTime(const std::string& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return status.st_mtim;
}

// Sets the time of access and of modification. A date far in the past makes a rewrite visible in
// whole seconds, with no need to wait between runs. A failed ASSERT_EQ returns from this function
// only; the test that called it goes on.
void SetOldTime(const std::string& path) {
  const struct timespec times[2] = {{946684800, 0}, {946684800, 0}};  // 2000-01-01
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A second run with the same results leaves the symbols and dependency files
// as they were, time stamp too; the ROM images are written again. A run
// with other results replaces them.
TEST(Symbols, UnchangedContentKeepsTheTimeStamp) {
  TempFolder folder;
  WriteBytes(folder / "t.pcx", EightTilesPicture());
  // Just the offset differs between runs, so the set of files read and written stays the same.
  auto convert = [&](const char* offset) {
    RunResult run = RunProgram(KELVANE_PATH, {"--symbols", "t.h", "--depfile", "t.d", "8", offset, "t.pcx", "r1", "r2", "r3", "r4"},
                               folder.path);
    ASSERT_EQ(run.exit_status, 0) << run.output;
  };
  convert("256");
  const std::string first_header = Text(ReadBytes(folder / "t.h"));
  // r1 serves as the counter-check: its time must change in the second run, which proves that the
  // run did write its outputs and that the other two stamps were kept by choice.
  for (const char* name : {"t.h", "t.d", "r1"}) SetOldTime(folder / name);
  convert("256");
  EXPECT_EQ(ModificationTime(folder / "t.h").tv_sec, 946684800);
  EXPECT_EQ(ModificationTime(folder / "t.d").tv_sec, 946684800);
  EXPECT_NE(ModificationTime(folder / "r1").tv_sec, 946684800);
  EXPECT_EQ(Text(ReadBytes(folder / "t.h")), first_header);
  // 512 is 0x200, so the header's content differs and the file must be replaced.
  convert("512");
  EXPECT_NE(ModificationTime(folder / "t.h").tv_sec, 946684800);
  EXPECT_NE(Text(ReadBytes(folder / "t.h")).find("#define T_OFFSET 0x200\n"), std::string::npos);
  EXPECT_EQ(ModificationTime(folder / "t.d").tv_sec, 946684800);  // same files, same rule
}

// The rule as gcc -MD -MP writes it, the names escaped for make.
TEST(Depfile, RuleOfOutputsFromReadFilesWithAnEmptyRuleForEach) {
  TempFolder folder;
  WriteBytes(folder / "my $tiles #1.pcx", EightTilesPicture());
  RunResult run = RunProgram(KELVANE_PATH, {"--depfile", "t.d", "--symbols", "t.h", "8", "0", "my $tiles #1.pcx", "r1",
                                            "r 2", "r3", "r4", "p.pal"},
                             folder.path);
  ASSERT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(Text(ReadBytes(folder / "t.d")),
            "r1 r\\ 2 r3 r4 p.pal t.h: my\\ $$tiles\\ \\#1.pcx\n"
            "my\\ $$tiles\\ \\#1.pcx:\n");
  // make reads the name back: t.h is remade only once the picture is newer.
  if (!FindProgram("make").empty()) {
    WriteText(folder / "Makefile", "t.h:\n\t@echo remade\n-include t.d\n");
    auto remade = [&]() {
      RunResult made = RunProgram("/bin/sh", {"-c", "make t.h 2>&1"}, folder.path);
      EXPECT_EQ(made.exit_status, 0) << made.output;
      return made.output == "remade\n";
    };
    const struct timespec old_times[2] = {{946684800, 0}, {946684800, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (folder / "my $tiles #1.pcx").c_str(), old_times, 0), 0);
    EXPECT_FALSE(remade());
    const struct timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    ASSERT_EQ(utimensat(AT_FDCWD, (folder / "my $tiles #1.pcx").c_str(), now, 0), 0);
    EXPECT_TRUE(remade());
  }
  // A Zorvant map reads its tile file; pages of a Tiled map read its
  // external tilesets.
  WriteBytes(folder / "level.map", ReadBytes(EXAMPLES_DIR "/level.map"));
  WriteBytes(folder / "tiles.til", ReadBytes(EXAMPLES_DIR "/tiles.til"));
  run = RunProgram(OSMAREK_PATH, {"--depfile", "level.d", "0", "level.map", "level.bin"}, folder.path);
  ASSERT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(Text(ReadBytes(folder / "level.d")), "level.bin: level.map tiles.til\nlevel.map:\ntiles.til:\n");
  const std::string entries = FIXTURE_DIR "/tiled/entries/";
  ASSERT_EQ(mkdir((folder / "maps").c_str(), 0777), 0);
  for (const char* name : {"attributes__csv.tmx", "c.tsx", "d.json"}) {
    WriteBytes(folder / (std::string("maps/") + name), ReadBytes(entries + name));
  }
  run = RunProgram(OSMAREK_PATH, {"--depfile", "map.d", "--format", "pages", "0", "maps/attributes__csv.tmx", "a long name for the pages.bin"},
                   folder.path);
  ASSERT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(Text(ReadBytes(folder / "map.d")),
            "a\\ long\\ name\\ for\\ the\\ pages.bin: maps/attributes__csv.tmx maps/c.tsx \\\n"
            " maps/d.json\nmaps/attributes__csv.tmx:\nmaps/c.tsx:\nmaps/d.json:\n");
}

// make, with a Makefile of the test's own: touching a tileset rebuilds the
// map, touching nothing rebuilds nothing, and a deleted tileset (the map
// changed not to need it) does not stop make.
TEST(Depfile, MakeRebuildsTheMapWhenATilesetChangesAndNothingElse) {
  REQUIRE_PROGRAMS("make");
  TempFolder folder;
  const std::string entries = FIXTURE_DIR "/tiled/entries/";
  for (const char* name : {"attributes__csv.tmx", "c.tsx", "d.json"}) WriteBytes(folder / name, ReadBytes(entries + name));
  // The rule names just the map; make learns of the tilesets from level.d. The dash before include
  // lets the first run pass, when level.d doesn't exist yet. The map has to stay the first
  // prerequisite, since $< hands that one to Osmarek.
  WriteText(folder / "Makefile",
            "level.page: attributes__csv.tmx\n"
            "\t\"" OSMAREK_PATH "\" --format pages --symbols level.h --depfile level.d 0 $< $@\n"
            "-include level.d\n");
  // make prints a command before running it, so Osmarek's name in the output tells that the recipe
  // ran.
  auto make = [&]() {
    RunResult run = RunProgram("/bin/sh", {"-c", "make 2>&1"}, folder.path);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    return run.output.find("Osmarek") != std::string::npos;
  };
  EXPECT_TRUE(make());
  EXPECT_EQ(FileSize(folder / "level.page"), "16384");
  // Outputs get 946684800 and inputs, below, 946684000: 800 seconds apart, so the result doesn't
  // hang on how fast the first build was.
  for (const char* name : {"level.page", "level.h", "level.d"}) SetOldTime(folder / name);
  for (const char* name : {"attributes__csv.tmx", "c.tsx", "d.json"}) {
    const struct timespec times[2] = {{946684000, 0}, {946684000, 0}};  // before the outputs
    ASSERT_EQ(utimensat(AT_FDCWD, (folder / name).c_str(), times, 0), 0);
  }
  EXPECT_FALSE(make()) << "nothing touched";
  const struct timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
  ASSERT_EQ(utimensat(AT_FDCWD, (folder / "d.json").c_str(), now, 0), 0);
  EXPECT_TRUE(make()) << "d.json touched";
  // level.page was written after d.json was touched and is now the newer one. level.h keeps its
  // old stamp, but it isn't the goal: make builds the first target of the Makefile, level.page.
  EXPECT_FALSE(make()) << "nothing touched since";
  // The header's content did not change: its time stamp stayed.
  EXPECT_EQ(ModificationTime(folder / "level.h").tv_sec, 946684800);
}

// Each refusal is one line, exit status 1, and nothing written.
TEST(Symbols, RefusalsWriteNothing) {
  struct Case {
    std::vector<std::string> options;
    const char* line;
  };
  // The cases cover a bad name, a name without a symbols file, empty file names, a folder that
  // doesn't exist and an output that is the input. "./t.pcx" checks that the same file is
  // recognised under another spelling.
  const Case cases[] = {
      {{"--symbols", "t.h", "--name", "tiles"}, "--name must be upper case letters, digits and _, not beginning with a digit, not \"tiles\".\n"},
      {{"--symbols", "t.h", "--name", "3D"}, "--name must be upper case letters, digits and _, not beginning with a digit, not \"3D\".\n"},
      {{"--symbols", "t.h", "--name", "A-B"}, "--name must be upper case letters, digits and _, not beginning with a digit, not \"A-B\".\n"},
      {{"--symbols", "t.h", "--name", ""}, "--name must be upper case letters, digits and _, not beginning with a digit, not \"\".\n"},
      {{"--name", "TILES"}, "--name needs --symbols: it names the symbols of that file.\n"},
      {{"--symbols", ""}, "--symbols has an empty file name.\n"},
      {{"--depfile", ""}, "--depfile has an empty file name.\n"},
      {{"--symbols", "no/such/folder/t.h"}, "Unable to write no/such/folder/t.h: No such file or directory.\n"},
      {{"--depfile", "no/such/folder/t.d"}, "Unable to write no/such/folder/t.d: No such file or directory.\n"},
      {{"--symbols", "t.pcx"}, "--symbols t.pcx is the same file as Infile t.pcx; an output must not overwrite an input.\n"},
      {{"--depfile", "./t.pcx"}, "--depfile ./t.pcx is the same file as Infile t.pcx; an output must not overwrite an input.\n"},
  };
  for (const Case& refused : cases) {
    // A new folder for each case, so that a file left by one can't be taken for the work of
    // another.
    TempFolder folder;
    WriteBytes(folder / "t.pcx", EightTilesPicture());
    std::vector<std::string> arguments = refused.options;
    for (const char* argument : {"8", "0", "t.pcx", "r1", "r2", "r3", "r4", "p.pal"}) arguments.push_back(argument);
    RunResult run = RunProgram(KELVANE_PATH, arguments, folder.path);
    EXPECT_EQ(run.exit_status, 1) << refused.line;
    // The whole output is compared: the program's title, then the one line, and nothing after it.
    EXPECT_EQ(run.output, std::string("PCX to CPS-1 tile converter.\n") + refused.line);
    // The input must be the sole entry. For a symbols file that can't be written this means that
    // no ROM image or palette was left behind either.
    EXPECT_EQ(FolderEntries(folder.path), std::vector<std::string>{"t.pcx"}) << refused.line;
  }
  // The same checks in every program, before anything is read or written.
  TempFolder folder;
  // The program's path comes first in each list; the loop runs it and passes on the rest after the
  // faulty --name.
  const std::vector<std::vector<std::string>> runs = {
      {SCENECUT_PATH, "16", "0", EXAMPLES_DIR "/scene.png", "r1", "r2", "r3", "r4", "p", "m"},
      {OSMAREK_PATH, "0", EXAMPLES_DIR "/level.map", "out"},
      {WENDREL_PATH, EXAMPLES_DIR "/level.map", "o1", "e1", "o2", "e2"}};
  for (const std::vector<std::string>& each : runs) {
    std::vector<std::string> arguments = {"--symbols", "x.h", "--name", "x"};
    arguments.insert(arguments.end(), each.begin() + 1, each.end());
    RunResult run = RunProgram(each[0], arguments, folder.path);
    EXPECT_EQ(run.exit_status, 1) << each[0];
    EXPECT_NE(run.output.find("--name must be upper case letters, digits and _, not beginning with a digit, not \"x\".\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(FolderEntries(folder.path), std::vector<std::string>{}) << each[0];
  }
}

// Pages are streamed to their file; a symbols or dependency file that can't
// be written leaves the old pages in place and no temporary file.
TEST(Symbols, PagesStayAsTheyWereWhenTheirSymbolsCantBeWritten) {
  TempFolder folder;
  const std::string entries = FIXTURE_DIR "/tiled/entries/";
  for (const char* name : {"attributes__csv.tmx", "c.tsx", "d.json"}) WriteBytes(folder / name, ReadBytes(entries + name));
  WriteBytes(folder / "level.page", PatternBytes(100, 1));
  ASSERT_EQ(mkdir((folder / "sub").c_str(), 0777), 0);
  for (const char* option : {"--symbols", "--depfile"}) {
    RunResult run = RunProgram(OSMAREK_PATH, {option, "sub/gone/level.h", "--format", "pages", "0", "attributes__csv.tmx",
                                              "level.page"},
                               folder.path);
    EXPECT_EQ(run.exit_status, 1) << run.output;
    EXPECT_EQ(run.output, "Zorvant to CPS-1 map converter.\nUnable to write sub/gone/level.h: No such file or directory.\n");
    EXPECT_TRUE(SameBytes(ReadBytes(folder / "level.page"), PatternBytes(100, 1)));
    EXPECT_EQ(FolderEntries(folder.path),
              (std::vector<std::string>{"attributes__csv.tmx", "c.tsx", "d.json", "level.page", "sub"}));
  }
}

// The example's start-up program takes its numbers from the symbols and
// checks them: tiles outside the codes the board shows for the layer, sprites
// outside its object codes, or a
// data file of another size than its symbols tell, stop the assembly.
TEST(ExampleSymbols, TheStartUpProgramRefusesDataThatDontFitItsSymbols) {
  REQUIRE_PROGRAMS("m68k-linux-gnu-as", "m68k-linux-gnu-ld", "m68k-linux-gnu-objcopy");
  TempFolder out;
  RunResult built = RunProgram("/bin/sh", {"-c", "SCENE_OFFSET=0x5E000 exec bash \"$0\" \"$1\" \"$2\" 2>&1",
                                           EXAMPLES_DIR "/build_rom_set.sh", BUILD_DIR, out.path});
  EXPECT_NE(built.exit_status, 0);
  EXPECT_NE(built.output.find("Error: scroll2: the tiles lie outside the Offsets where the board shows this layer's tiles"),
            std::string::npos)
      << built.output;
  // Sprite codes that begin inside the objects' 0x0000-0x21FF and end past
  // them (the check's second half).
  built = RunProgram("/bin/sh", {"-c", "SPRITE_OFFSET=0x43E00 exec bash \"$0\" \"$1\" \"$2\" 2>&1",
                                 EXAMPLES_DIR "/build_rom_set.sh", BUILD_DIR, out.path});
  EXPECT_NE(built.exit_status, 0);
  EXPECT_NE(built.output.find("Error: sprites: the codes lie outside 0x0000-0x21FF, where the board shows objects"),
            std::string::npos)
      << built.output;
  built = RunProgram("/bin/bash", {EXAMPLES_DIR "/build_rom_set.sh", BUILD_DIR, out.path});
  ASSERT_EQ(built.exit_status, 0) << built.output;
  WriteBytes(out / "scroll3.pal", Bytes(64));  // two palettes, where the symbols tell of one
  RunResult set = RunProgram("/bin/sh", {"-c", "exec bash \"$0\" \"$1\" . ffight 2>&1", EXAMPLES_DIR "/ffight_set.sh",
                                         BUILD_DIR},
                             out.path);
  EXPECT_EQ(set.exit_status, 1);
  EXPECT_NE(set.output.find("Error: scroll3: scroll3.pal is not the size its symbols tell"), std::string::npos)
      << set.output;
}

// Names made from the input's name, and fields that clash once cleaned (as
// two Aseprite tags "run" and "Run" would).
TEST(BuildFiles, NamesFromTheInputAndClashes) {
  // The folder and the last ending are dropped, letters made capital and other characters turned
  // into _. In the second name only .png goes, so .tar stays as _TAR.
  EXPECT_EQ(SymbolNameFromPath("art/ship.pcx"), "SHIP");
  EXPECT_EQ(SymbolNameFromPath("art/big-boss v2.tar.png"), "BIG_BOSS_V2_TAR");
  EXPECT_EQ(SymbolNameFromPath("3d.png"), "_3D");
  // A dot at the beginning doesn't start an ending, so it becomes _ and the name is kept. A path
  // that ends in a slash has no file name and gives an empty result.
  EXPECT_EQ(SymbolNameFromPath(".hidden"), "_HIDDEN");
  EXPECT_EQ(SymbolNameFromPath("noextension"), "NOEXTENSION");
  EXPECT_EQ(SymbolNameFromPath("folder/"), "");

  // From here MakeBuildFiles is called directly. It puts its texts and the list of files into
  // made, or its reason into refusal, so none of the files named here has to exist.
  BuildFileSettings settings;
  settings.symbols_path = "hero.h";
  settings.name = "HERO";
  std::vector<Symbol> symbols;
  AddDecimalSymbol(symbols, "TAG_run_FRAMES", 4);
  AddDecimalSymbol(symbols, "TAG_Run_FRAMES", 2);
  const char* outputs[1] = {"hero.bin"};
  BuildFiles made;
  std::string refusal;
  // The names differ until they are made capital; the refusal gives both as they were and the one
  // they would share.
  EXPECT_FALSE(MakeBuildFiles(settings, "SpriteCut", "hero.aseprite", symbols, {"hero.aseprite"}, outputs, 1, made, refusal));
  EXPECT_EQ(refusal, "Symbols TAG_run_FRAMES and TAG_Run_FRAMES would both be HERO_TAG_RUN_FRAMES in hero.h.\n");
  symbols = {};
  // HERO and H join to HERO_H, which hero.h already uses as its guard.
  AddHexSymbol(symbols, "H", 1);
  EXPECT_FALSE(MakeBuildFiles(settings, "SpriteCut", "hero.aseprite", symbols, {"hero.aseprite"}, outputs, 1, made, refusal));
  EXPECT_EQ(refusal, "Symbol H would be HERO_H, the include guard of hero.h.\n");
  symbols = {};
  AddHexSymbol(symbols, "tag walk-left first", 0x1234);
  ASSERT_TRUE(MakeBuildFiles(settings, "SpriteCut", "a*/b.ase", symbols, {"a*/b.ase"}, outputs, 1, made, refusal));
  EXPECT_EQ(made.symbols_text,
            "/* " + MadeBy("SpriteCut") + "a* /b.ase. */\n#ifndef HERO_H\n#define HERO_H\n\n"
            "#define HERO_TAG_WALK_LEFT_FIRST 0x1234\n\n#endif\n");
  // Without a depfile path the symbols file is the only entry, and it is marked to keep its time
  // stamp when its content stays.
  ASSERT_EQ(made.count, 1u);
  EXPECT_TRUE(made.files[0].keep_if_unchanged);
  // A file read twice is one prerequisite; a name with a line break can't be one.
  settings.depfile_path = "hero.d";
  ASSERT_TRUE(MakeBuildFiles(settings, "SpriteCut", "a.ase", symbols, {"a.ase", "t.png", "a.ase"}, outputs, 1, made,
                             refusal));
  EXPECT_EQ(made.depfile_text, "hero.bin hero.h: a.ase t.png\na.ase:\nt.png:\n");
  // made is used again, and the count is 2, not 3: a call replaces the earlier list instead of
  // adding to it. The symbols file comes first, then the dependency file.
  ASSERT_EQ(made.count, 2u);
  EXPECT_STREQ(made.files[1].path, "hero.d");
  // make has no way to escape a line break in a name. The refusal shows it as ? so that the
  // message stays on one line.
  EXPECT_FALSE(MakeBuildFiles(settings, "SpriteCut", "a.ase", symbols, {"a.ase", "two\nlines.png"}, outputs, 1, made,
                              refusal));
  EXPECT_EQ(refusal, "two?lines.png can't be named in the make rule of hero.d: its name holds a line break.\n");
}

}  // namespace

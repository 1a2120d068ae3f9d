// Kelvane, Osmarek and Wendrel read numbers as strtol does for base 10 and
// pass over arguments past their last, as they always have; a warning on
// standard error says so, and standard output, the exit status and the
// outputs are those of the same run without the warning. SceneCut and
// TileView take 0x hexadecimal numbers as they take decimal ones.
#include <gtest/gtest.h>

#include "tests/test_support.h"

namespace {

std::string ExamplePath(const std::string& name) { return std::string(EXAMPLES_DIR) + "/" + name; }

// Gives the folder its own copy of each input, so that a run there can name the files bare and
// FolderEntries lists the same inputs for both runs compared.
void CopyExamples(const TempFolder& folder, const std::vector<std::string>& names) {
  for (const std::string& name : names) WriteBytes(folder / name, ReadBytes(ExamplePath(name)));
}

// A run that warns beside the run it must equal. The two argument lists differ just in what the
// program reads alike: a number's spelling, a palette's path, or arguments past the last.
struct WarningCase {
  // Becomes the last part of the test's name, so it must be unique and hold just letters, digits
  // and underscores, as GoogleTest asks.
  const char* name;
  const char* program;
  std::vector<std::string> arguments;  // the run that warns
  std::vector<std::string> plain;      // the same run as the program reads it, which doesn't
  // Compared as one string, so the order counts: where extra arguments meet another warning, the
  // line on the extra arguments comes first.
  std::string warnings;                // its whole standard error
};

// After leading spaces strtol stops at the first character that is no decimal digit, so 0x60000
// gives 0, while the warning adds its hexadecimal value, 6 x 65536 = 393216; 8abc gets no such
// suggestion. The plain run of a palette named --both-halves is given ./--both-halves, the same
// file without the leading dashes, so both folders can end up with the same names. The hint that
// options go first is expected where the argument in question begins with --.
const WarningCase kCases[] = {
    {"KelvaneHexadecimalOffset", KELVANE_PATH, {"16", "0x60000", "tiles.pcx", "g1", "g2", "g3", "g4", "t.pal"},
     {"16", "0", "tiles.pcx", "g1", "g2", "g3", "g4", "t.pal"},
     "Offset \"0x60000\" is read as 0; Kelvane takes decimal: 393216.\n"},
    {"KelvaneLettersAfterTheDigits", KELVANE_PATH, {"8abc", "128", "tiles.pcx", "g1", "g2", "g3", "g4"},
     {"8", "128", "tiles.pcx", "g1", "g2", "g3", "g4"}, "TileSize \"8abc\" is read as 8; Kelvane takes decimal.\n"},
    {"KelvaneEmptyAndSpacedNumbers", KELVANE_PATH, {" 8", "", "tiles.pcx", "g1", "g2", "g3", "g4"},
     {"8", "0", "tiles.pcx", "g1", "g2", "g3", "g4"},
     "TileSize \" 8\" is read as 8; Kelvane takes decimal.\nOffset \"\" is read as 0; Kelvane takes decimal.\n"},
    {"KelvaneHexadecimalTileSizeRefused", KELVANE_PATH, {"0x10", "0", "tiles.pcx", "g1", "g2", "g3", "g4"},
     {"0", "0", "tiles.pcx", "g1", "g2", "g3", "g4"}, "TileSize \"0x10\" is read as 0; Kelvane takes decimal: 16.\n"},
    {"KelvaneOptionAfterTheArguments", KELVANE_PATH,
     {"8", "0", "tiles.pcx", "g1", "g2", "g3", "g4", "t.pal", "--both-halves"},
     {"8", "0", "tiles.pcx", "g1", "g2", "g3", "g4", "t.pal"},
     "Kelvane reads 8 arguments and ignores the rest, from \"--both-halves\" on; options go before the arguments.\n"},
    {"KelvaneOptionAsThePalette", KELVANE_PATH, {"8", "0", "tiles.pcx", "g1", "g2", "g3", "g4", "--both-halves"},
     {"8", "0", "tiles.pcx", "g1", "g2", "g3", "g4", "./--both-halves"},
     "Palette \"--both-halves\" begins with \"--\" and is taken as a file name; options go before the arguments.\n"},
    {"KelvaneOptionAsThePaletteAndExtraArguments", KELVANE_PATH,
     {"8", "0", "tiles.pcx", "g1", "g2", "g3", "g4", "--both-halves", "--no-flip"},
     {"8", "0", "tiles.pcx", "g1", "g2", "g3", "g4", "./--both-halves"},
     "Kelvane reads 8 arguments and ignores the rest, from \"--no-flip\" on; options go before the arguments.\n"
     "Palette \"--both-halves\" begins with \"--\" and is taken as a file name; options go before the arguments.\n"},
    {"KelvaneExtraArguments", KELVANE_PATH, {"8", "0", "tiles.pcx", "g1", "g2", "g3", "g4", "t.pal", "x", "y"},
     {"8", "0", "tiles.pcx", "g1", "g2", "g3", "g4", "t.pal"},
     "Kelvane reads 8 arguments and ignores the rest, from \"x\" on.\n"},
    {"OsmarekHexadecimalOffset", OSMAREK_PATH, {"0x80", "level.map", "level.bin"}, {"0", "level.map", "level.bin"},
     "Offset \"0x80\" is read as 0; Osmarek takes decimal: 128.\n"},
    {"OsmarekOptionAfterTheArguments", OSMAREK_PATH, {"128", "level.map", "level.bin", "--format", "pages"},
     {"128", "level.map", "level.bin"},
     "Osmarek reads 3 arguments and ignores the rest, from \"--format\" on; options go before the arguments.\n"},
    {"OsmarekBothWarnings", OSMAREK_PATH, {"12x", "level.map", "level.bin", "extra"}, {"12", "level.map", "level.bin"},
     "Osmarek reads 3 arguments and ignores the rest, from \"extra\" on.\n"
     "Offset \"12x\" is read as 12; Osmarek takes decimal.\n"},
    {"WendrelExtraArguments", WENDREL_PATH, {"level.map", "o1", "e1", "o2", "e2", "more"},
     {"level.map", "o1", "e1", "o2", "e2"}, "Wendrel reads 5 arguments and ignores the rest, from \"more\" on.\n"},
    {"WendrelOptionAfterTheArguments", WENDREL_PATH, {"level.map", "o1", "e1", "o2", "e2", "--help"},
     {"level.map", "o1", "e1", "o2", "e2"},
     "Wendrel reads 5 arguments and ignores the rest, from \"--help\" on; options go before the arguments.\n"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WarningCase; without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const WarningCase& c, std::ostream* out) { *out << c.name; }

class ArgumentWarnings : public testing::TestWithParam<WarningCase> {};

// Runs the program twice, in two fresh folders with the same inputs, and holds the runs against
// each other. The exit statuses aren't compared with 0, so a case in which both runs are refused
// fits too.
TEST_P(ArgumentWarnings, GoToStandardErrorAndChangeNothingElse) {
  const WarningCase& c = GetParam();
  const std::vector<std::string> inputs = {"tiles.pcx", "level.map", "tiles.til"};
  TempFolder warned, plain;
  CopyExamples(warned, inputs);
  CopyExamples(plain, inputs);
  // Kelvane's tiles here lie anywhere in the images, not where a board's
  // layers show them: no warning of that.
  std::vector<std::string> arguments = c.arguments, plain_arguments = c.plain;
  // Compared as strings, since == on two const char pointers compares addresses, which equal
  // literals need not share. The option goes in front of both lists and doesn't count towards the
  // 8 arguments that the warnings speak of.
  if (std::string(c.program) == KELVANE_PATH) {
    arguments.insert(arguments.begin(), {"--board", "none"});
    plain_arguments.insert(plain_arguments.begin(), {"--board", "none"});
  }
  FullRun run = RunProgramWithErrors(c.program, arguments, warned.path);
  FullRun expected = RunProgramWithErrors(c.program, plain_arguments, plain.path);
  EXPECT_EQ(run.errors, c.warnings);
  // Shows that the plain list is a true baseline: if it warned too, the comparisons below wouldn't
  // tell what a warning changes.
  EXPECT_EQ(expected.errors, "");
  EXPECT_EQ(run.result.output, expected.result.output);
  EXPECT_EQ(run.result.exit_status, expected.result.exit_status);
  // Stops here when the names differ, as the loop below reads each name from both folders.
  ASSERT_EQ(FolderEntries(warned.path), FolderEntries(plain.path));
  for (const std::string& name : FolderEntries(plain.path)) {
    EXPECT_TRUE(SameBytes(ReadBytes(warned / name), ReadBytes(plain / name))) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Kelvane_Osmarek_Wendrel, ArgumentWarnings, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<WarningCase>& param) { return param.param.name; });

// The same run with its numbers in decimal and in hexadecimal writes the same files.
void ExpectHexadecimalRunsAsDecimal(const char* program, const std::vector<std::string>& decimal,
                                    const std::vector<std::string>& hexadecimal) {
  const std::vector<std::string> inputs = {"scene.png", "tiles.pcx"};
  TempFolder a, b;
  CopyExamples(a, inputs);
  CopyExamples(b, inputs);
  RunResult from_decimal = RunProgram(program, decimal, a.path);
  RunResult from_hexadecimal = RunProgram(program, hexadecimal, b.path);
  // Both must succeed: two runs refused in the same way would otherwise agree in output and files
  // and pass.
  EXPECT_EQ(from_decimal.exit_status, 0) << from_decimal.output;
  EXPECT_EQ(from_hexadecimal.exit_status, 0) << from_hexadecimal.output;
  EXPECT_EQ(from_hexadecimal.output, from_decimal.output);
  ASSERT_EQ(FolderEntries(a.path), FolderEntries(b.path));
  for (const std::string& name : FolderEntries(a.path))
    EXPECT_TRUE(SameBytes(ReadBytes(a / name), ReadBytes(b / name))) << name;
}

TEST(HexadecimalNumbers, SceneCutTakesThemAsItTakesDecimal) {
  // The same values twice: 0x4 is 4, 0x10 is 16 and 0x60000 is 6 x 65536 = 393216.
  ExpectHexadecimalRunsAsDecimal(
      SCENECUT_PATH, {"--palette-base", "4", "16", "393216", "scene.png", "g1", "g2", "g3", "g4", "s.pal", "s.map"},
      {"--palette-base", "0x4", "0x10", "0x60000", "scene.png", "g1", "g2", "g3", "g4", "s.pal", "s.map"});
}

TEST(HexadecimalNumbers, TileViewTakesThemAsItTakesDecimal) {
  TempFolder folder;
  // Kelvane first makes the images and the palette that TileView is given; ASSERT ends the test if
  // that fails, since neither later run would have its input.
  ASSERT_EQ(RunProgram(KELVANE_PATH, {"8", "0", ExamplePath("tiles.pcx"), folder / "g1", folder / "g2", folder / "g3",
                                      folder / "g4", folder / "t.pal"})
                .exit_status,
            0);
  // Both runs read these images and write their sheets in folders of their own.
  auto arguments = [&](std::vector<std::string> numbers) {
    std::vector<std::string> all = {"tiles"};
    all.insert(all.end(), numbers.begin(), numbers.end());
    for (const char* name : {"g1", "g2", "g3", "g4", "t.pal"}) all.push_back(folder / name);
    all.push_back("sheet.png");
    return all;
  };
  // One number has the prefix 0X, so that the capital letter is covered as well.
  ExpectHexadecimalRunsAsDecimal(TILEVIEW_PATH, arguments({"8", "16", "8", "4"}),
                                 arguments({"0x8", "0x10", "0X8", "0x4"}));
}

}  // namespace

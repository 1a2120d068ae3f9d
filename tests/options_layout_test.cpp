/*
 * Checks where a scroll layer's entries lie in memory and how the programs read their command
 * lines. The layout tests go from a cell's index within a page, through the strips those indices
 * form, to an entry's bytes and the offsets of whole pages. The option tests call the parser
 * in-process through Parse, which builds an argv and captures what is printed, and then try the
 * number and choice readers. The last test runs the built programs themselves, so it also covers
 * how each one hooks up the parser.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/options.h"
#include "board/scroll_layout.h"
#include "tests/test_support.h"

namespace {

// Cells whose entries the board reads at these indices, worked out by hand
// from each layer's strips of 32, 16 and 8 rows.
TEST(PageScanIndex, FollowsEachLayersStripsOfRows) {
  struct Case {
    int32_t tile_size;
    uint32_t column, row, index;
  };
  // Within a strip the entries run down a column before moving to the next, so column 1 of the
  // 8-pixel layer starts at 32. Column 64 is the next page's column 0 and gives 0 again, as the
  // index is within one page.
  const Case cases[] = {
      {8, 0, 0, 0},          {8, 0, 1, 1},          {8, 0, 31, 31},        {8, 1, 0, 32},
      {8, 63, 31, 2047},     {8, 0, 32, 2048},      {8, 63, 63, 4095},     {8, 64, 0, 0},
      {16, 0, 15, 15},       {16, 1, 0, 16},        {16, 0, 16, 1024},     {16, 63, 15, 1023},
      {16, 2, 33, 2048 + 33},  // strip 2 of 16 rows, column 2, row 1 of the strip: 2048 + 32 + 1
      {16, 63, 63, 4095},    {32, 0, 7, 7},         {32, 1, 0, 8},         {32, 0, 8, 512},
      {32, 5, 63, 3584 + 40 + 7},  {32, 63, 63, 4095},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PageScanIndex(c.tile_size, c.column, c.row), c.index)
        << c.tile_size << " " << c.column << "," << c.row;
  }
}

TEST(PageScanIndex, EveryCellOfAPageHasItsOwnEntry) {
  for (int32_t tile_size : {8, 16, 32}) {
    std::vector<bool> seen(4096);
    for (uint32_t row = 0; row < 64; ++row) {
      for (uint32_t column = 0; column < 64; ++column) {
        uint32_t index = PageScanIndex(tile_size, column, row);
        // An ASSERT, not an EXPECT: it leaves the test before a bad index could reach past the end
        // of seen. With 4096 cells, no index of 4096 or more and none seen twice, each entry
        // belongs to exactly one cell.
        ASSERT_LT(index, 4096u);
        EXPECT_FALSE(seen[index]) << tile_size << " " << column << "," << row;
        seen[index] = true;
      }
    }
  }
}

// A strip's rows, all 64 columns of them, fill the strip's own run of
// entries: 32, 16 and 8 rows for scroll1, scroll2 and scroll3.
TEST(PageStripRows, EachStripsEntriesLieTogether) {
  const struct {
    int32_t tile_size;
    uint32_t rows;
  } layers[] = {{8, 32}, {16, 16}, {32, 8}};
  for (const auto& layer : layers) {
    EXPECT_EQ(PageStripRows(layer.tile_size), layer.rows);
    for (uint32_t row = 0; row < 64; ++row) {
      // For 16-pixel tiles, row 33 is in strip 2, whose entries have to lie from 2048 to 3071.
      const uint32_t strip = row / layer.rows;
      for (uint32_t column = 0; column < 64; ++column) {
        const uint32_t index = PageScanIndex(layer.tile_size, column, row);
        EXPECT_GE(index, strip * layer.rows * 64) << layer.tile_size << " " << column << "," << row;
        EXPECT_LT(index, (strip + 1) * layer.rows * 64) << layer.tile_size << " " << column << "," << row;
      }
    }
  }
}

TEST(ScrollEntry, WordsAreBigEndianAndTheAttributeKeepsItsFields) {
  uint8_t bytes[4];
  // The attribute adds up as 31 in the low five bits, 0x20 for the first flag and 3 << 7 = 0x180,
  // which makes 0x01BF. The second flag is 0x40, as the 0x0045 below shows.
  StoreEntry(bytes, {0x1234, MakeAttribute(31, true, false, 3)});
  EXPECT_EQ(Bytes(bytes, bytes + 4), HexBytes("12 34 01 BF"));
  EXPECT_EQ(MakeAttribute(5, false, true, 0), 0x0045);
  // 33 keeps its low five bits, 1, and 4 keeps its low two, 0, so neither spills into the flags
  // beside it.
  EXPECT_EQ(MakeAttribute(33, false, false, 4), 0x0001);  // fields beyond their bits are dropped
  ScrollEntry back = LoadEntry(bytes);
  EXPECT_EQ(back.code, 0x1234);
  EXPECT_EQ(back.attribute, 0x01BF);
}

TEST(PageGrid, WholePagesEachWayAndPagesLeftToRightThenDown) {
  // Sizes are in cells and round up to pages of 64: 64 cells fit one page, 65 need two, and none
  // need none.
  EXPECT_EQ(PagesFor(64, 64).across, 1u);
  EXPECT_EQ(PagesFor(65, 1).across, 2u);
  EXPECT_EQ(PagesFor(65, 1).down, 1u);
  EXPECT_EQ(PagesFor(0, 0).across, 0u);
  // Two pages across: cell (64, 0) opens page 1, cell (0, 64) page 2.
  EXPECT_EQ(PageEntryOffset(16, 2, 64, 0), 16384u);
  EXPECT_EQ(PageEntryOffset(16, 2, 0, 64), 32768u);
  // Page 3 is the second page of the second row. Its cell (1, 1) is entry 16 + 1 = 17, so 68 bytes
  // past the page's start at 49152.
  EXPECT_EQ(PageEntryOffset(16, 2, 65, 65), 3 * 16384u + 4 * (1 + 16));
}

struct Parsed {
  OptionsOutcome outcome;
  // The words the values point into: kept here, as a program's argv lives
  // as long as the program (a moved vector keeps its strings where they are).
  std::vector<std::string> words;
  ParsedOptions options;
  std::string printed;
};

const OptionDefinition kDefinitions[] = {{"format", "FORMAT", "what to write"}, {"no-flip", nullptr, "share no flipped tiles"}};
const ProgramHelp kHelp = {"Tool", "Command syntax is: Tool [options] A B\n"};

// Runs ParseOptions on the words as a program would, with the program's name in front as argv[0],
// and keeps the outcome, the options and what was shown for the caller to check.
Parsed Parse(std::vector<std::string> words) {
  Parsed parsed;
  parsed.words = std::move(words);
  std::vector<char*> argv;
  // Static, so that argv[0]'s characters outlive the call, as a real program's do.
  static std::string program = "Tool";
  argv.push_back(program.data());
  // The pointers are taken after the words have moved into parsed; taken from the parameter before
  // that, a short word's would point into the string left behind.
  for (std::string& word : parsed.words) argv.push_back(word.data());
  testing::internal::CaptureStdout();
  std::string refusal;
  parsed.outcome =
      ParseOptions(static_cast<int>(argv.size()), argv.data(), 1, kDefinitions, 2, kHelp, parsed.options, refusal);
  // Empties stdio's buffer, so that text still waiting in it is part of what was captured.
  fflush(stdout);
  // What a run shows: the help or version printed, or the refusal handed back.
  parsed.printed = testing::internal::GetCapturedStdout() + refusal;
  return parsed;
}

TEST(ParseOptions, LongOptionsBeforeThePositionalArguments) {
  struct Case {
    std::vector<std::string> words;
    OptionsOutcome outcome;
    const char* format;   // value of --format, nullptr when absent
    bool no_flip;
    int first_positional;
    const char* printed;
  };
  // first_positional is an index into argv, where 0 is the program: "--format entries 8" leaves 8
  // at 3, and "--" is itself stepped over, giving 2. When an option is repeated the last value
  // wins, and there 5 equals argc, meaning no positional arguments are left.
  const Case cases[] = {
      {{"8", "0"}, OptionsOutcome::kRun, nullptr, false, 1, ""},
      {{"--format", "entries", "8"}, OptionsOutcome::kRun, "entries", false, 3, ""},
      {{"--format=pages", "--no-flip", "8"}, OptionsOutcome::kRun, "pages", true, 3, ""},
      {{"--format=", "8"}, OptionsOutcome::kRun, "", false, 2, ""},
      {{"-100", "--no-flip"}, OptionsOutcome::kRun, nullptr, false, 1, ""},  // options end at a positional
      {{"--", "--no-flip"}, OptionsOutcome::kRun, nullptr, false, 2, ""},
      {{"--format", "a", "--format", "b"}, OptionsOutcome::kRun, "b", false, 5, ""},
      {{"--frob", "8"}, OptionsOutcome::kRefused, nullptr, false, 1, "Unknown option --frob; Tool --help lists the options.\n"},
      {{"--no-flip=1"}, OptionsOutcome::kRefused, nullptr, false, 1, "Option --no-flip takes no value.\n"},
      {{"--format"}, OptionsOutcome::kRefused, nullptr, false, 1, "Option --format needs a value (FORMAT).\n"},
      {{"--version", "8"}, OptionsOutcome::kExitSuccess, nullptr, false, 1, nullptr},
  };
  for (const Case& c : cases) {
    Parsed parsed = Parse(c.words);
    std::string shown = c.words.empty() ? "" : c.words[0];
    EXPECT_EQ(parsed.outcome, c.outcome) << shown;
    // A null printed marks the --version case, whose text is put together here from ToolsVersion()
    // so that the table needs no version number.
    if (c.printed != nullptr) {
      EXPECT_EQ(parsed.printed, c.printed) << shown;
    } else {
      EXPECT_EQ(parsed.printed, std::string("Tool ") + ToolsVersion() + "\n");
    }
    // After a refusal or an early exit the options aren't compared, so those cases' format,
    // no_flip and first_positional have no effect.
    if (c.outcome != OptionsOutcome::kRun) continue;
    EXPECT_EQ(parsed.options.first_positional, c.first_positional) << shown;
    // STREQ takes two null pointers as equal but null and "" as different, which tells "--format="
    // from an absent --format.
    EXPECT_STREQ(parsed.options.values[0], c.format) << shown;
    // An option that takes no value counts as given when its slot isn't null.
    EXPECT_EQ(parsed.options.values[1] != nullptr, c.no_flip) << shown;
  }
}

TEST(ParseOptions, HelpListsTheUsageAndEveryOption) {
  Parsed parsed = Parse({"--help"});
  EXPECT_EQ(parsed.outcome, OptionsOutcome::kExitSuccess);
  // The whole text is compared, so a change to the column widths, the order or the two built-in
  // options has to be made here too.
  EXPECT_EQ(parsed.printed,
            "Command syntax is: Tool [options] A B\n"
            "Options (before the other arguments):\n"
            "  --format FORMAT          what to write\n"
            "  --no-flip                share no flipped tiles\n"
            "  --help                   print this help and exit\n"
            "  --version                print the version and exit\n");
}

// The refusals come back as one line each, and nothing is printed.
TEST(OptionValues, NumbersInRangeAndChoices) {
  // Starts outside the range asked for, as index does with 9 below, so that the checks after the
  // calls prove a value was stored.
  int32_t value = -1;
  std::string refusal, refusals;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(ParseOptionNumber("palette-base", "31", 0, 31, value, refusal));
  EXPECT_EQ(value, 31);
  EXPECT_FALSE(ParseOptionNumber("palette-base", "32", 0, 31, value, refusal));
  // Each refusal is added as soon as it is made, since the next call is handed the same string.
  refusals += refusal;
  // Digits with anything after them are refused whole; the 1 in front isn't taken as the number.
  EXPECT_FALSE(ParseOptionNumber("palette-base", "1x", 0, 31, value, refusal));
  refusals += refusal;
  // The null ends the list, as no count is passed with it.
  const char* const choices[] = {"codes", "entries", "pages", nullptr};
  size_t index = 9;
  EXPECT_TRUE(ParseOptionChoice("format", "pages", choices, index, refusal));
  EXPECT_EQ(index, 2u);
  EXPECT_FALSE(ParseOptionChoice("format", "rows", choices, index, refusal));
  refusals += refusal;
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(refusals,
            "--palette-base must be a whole number from 0 to 31, not \"32\".\n"
            "--palette-base must be a whole number from 0 to 31, not \"1x\".\n"
            "--format must be codes, entries or pages, not \"rows\".\n");
}

// Every program answers --help and --version with exit status 0, and still
// refuses an option it doesn't have. A new program is one more line here.
TEST(EveryProgram, AnswersHelpAndVersion) {
  struct Program {
    const char* path;
    const char* name;
    const char* banner;  // what it prints before anything else
  };
  const Program programs[] = {
      {KELVANE_PATH, "Kelvane", "PCX to CPS-1 tile converter.\n"},
      {OSMAREK_PATH, "Osmarek", "Zorvant to CPS-1 map converter.\n"},
      {WENDREL_PATH, "Wendrel", ""},
      {TILEVIEW_PATH, "TileView", ""},
      {SCENECUT_PATH, "SceneCut", ""},
      {SAMPLEBANK_PATH, "SampleBank", ""},
  };
  for (const Program& p : programs) {
    RunResult help = RunProgram(p.path, {"--help"});
    EXPECT_EQ(help.exit_status, 0) << p.name;
    // rfind with a start of 0 can match nowhere but at the beginning, so this asks that the output
    // starts with the banner and the usage line, whatever follows.
    EXPECT_EQ(help.output.rfind(std::string(p.banner) + "Command syntax is: " + p.name + " [options] ", 0), 0u)
        << help.output;
    EXPECT_NE(help.output.find("  --version "), std::string::npos) << p.name;
    RunResult version = RunProgram(p.path, {"--version"});
    EXPECT_EQ(version.exit_status, 0) << p.name;
    EXPECT_EQ(version.output, std::string(p.banner) + p.name + " " + ToolsVersion() + "\n");
    RunResult unknown = RunProgram(p.path, {"--frob"});
    EXPECT_EQ(unknown.exit_status, 1) << p.name;
    // The banner comes before a refusal too, and the text after it is the parser's own message
    // with the program's name in it.
    EXPECT_EQ(unknown.output,
              std::string(p.banner) + "Unknown option --frob; " + p.name + " --help lists the options.\n");
  }
}

}  // namespace

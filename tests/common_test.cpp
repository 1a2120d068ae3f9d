/*
 * Tests for the helpers shared by the command-line programs: number parsing, replacing several
 * output files in one call, and refusing options placed after arguments, plus the picture
 * comparison the tests themselves use. The parsers run through tables of text and expected result.
 * The file tests each work in a fresh TempFolder and check both the bytes and the folder listing,
 * so a leftover temporary file fails them too. Messages are compared word for word, so rewording
 * one in the helpers means changing it here.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/decimal.h"
#include "common/file_output.h"
#include "common/options.h"
#include "tests/test_support.h"

namespace {

// In a refused row value is only filler, because ExpectParses compares it for accepted text alone.
struct DecimalCase {
  const char* text;
  bool accepted;
  int32_t value;
};

// The array is taken by reference so that kCount is deduced from the table and a new row needs no
// count.
template <size_t kCount>
void ExpectParses(bool (*parse)(const char*, int32_t&), const DecimalCase (&cases)[kCount]) {
  for (const auto& c : cases) {
    // Reset for every row to a number no table expects, so a parser that accepts text without
    // storing a result fails even where 0 is wanted.
    int32_t value = -999;
    EXPECT_EQ(parse(c.text, value), c.accepted) << '"' << c.text << '"';
    if (c.accepted) {
      EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
  }
}

// Leading whitespace and trailing text are allowed, and text without digits counts as 0. Refusal
// depends on the value, not the length: 21 digits that come to 16 are accepted.
TEST(ParseDecimal, ConvertsLikeStrtolAndRefusesWhatDoesNotFit) {
  const DecimalCase cases[] = {
      {"64", true, 64},
      {"  +64abc", true, 64},
      {"\t\n\v\f\r-12", true, -12},
      {"abc", true, 0},
      {"", true, 0},
      {"-", true, 0},
      {"+-5", true, 0},
      {" 1 2", true, 1},
      {"0x10", true, 0},
      {"007", true, 7},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"4294967312", false, 0},  // would wrap to 16
      {"99999999999999999999999", false, 0},
      {"000000000000000000016", true, 16},
  };
  ExpectParses(ParseDecimal, cases);
}

TEST(ParsePlainDecimal, TakesOnlyASignAndDigitsInTheInt32Range) {
  const DecimalCase cases[] = {
      {"16", true, 16},          {"+16", true, 16},          {"-16", true, -16},
      {"007", true, 7},          {"2147483647", true, 2147483647}, {"-2147483648", true, INT32_MIN},
      {"16abc", false, 0},       {"0x20", false, 0},         {"", false, 0},
      {" 8", false, 0},          {"8 ", false, 0},           {"-", false, 0},
      {"+-5", false, 0},         {"2147483648", false, 0},   {"4294967312", false, 0},
  };
  ExpectParses(ParsePlainDecimal, cases);
}

// The sign comes before the prefix, and the range is checked on the signed result: 0x80000000 is
// one too large, while -0x80000000 is exactly INT32_MIN.
TEST(ParseNumber, TakesDecimalAndHexadecimalAfter0xInTheInt32Range) {
  const DecimalCase cases[] = {
      {"16", true, 16},           {"-16", true, -16},         {"0x60000", true, 393216},
      {"0X4c000", true, 311296},  {"0xff", true, 255},        {"-0x10", true, -16},
      {"+0x10", true, 16},        {"0x7FFFFFFF", true, 2147483647}, {"-0x80000000", true, INT32_MIN},
      {"0x80000000", false, 0},   {"0x", false, 0},           {"0x2g", false, 0},
      {"0x 1", false, 0},         {"x10", false, 0},          {"16abc", false, 0},
      {"", false, 0},             {" 0x10", false, 0},        {"0x10 ", false, 0},
  };
  ExpectParses(ParseNumber, cases);
}

TEST(ReplaceFiles, WritesAllInOrderAndKeepsPermissionBits) {
  TempFolder folder;
  WriteBytes(folder / "a", {1, 2, 3});
  // A mode unlike the 0644 a new file gets under the common umask 022, so that losing the old
  // file's bits would show.
  chmod((folder / "a").c_str(), 0640);
  Bytes first = {9, 9}, second = {7};
  std::string a = folder / "a", b = folder / "b";
  // The same name twice ends up holding the later file.
  OutputFile files[] = {{a.c_str(), first.data(), first.size()},
                        {b.c_str(), second.data(), second.size()},
                        {a.c_str(), second.data(), second.size()}};
  OutputFailure failure;
  ASSERT_TRUE(ReplaceFiles(files, 3, failure));
  EXPECT_TRUE(SameBytes(ReadBytes(a), second));
  EXPECT_TRUE(SameBytes(ReadBytes(b), second));
  struct stat status;
  ASSERT_EQ(stat(a.c_str(), &status), 0);
  // The mask drops the file type bits, which st_mode holds beside the permissions.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(FolderEntries(folder.path), (std::vector<std::string>{"a", "b"}));
}

TEST(ReplaceFiles, AFailureLeavesEveryTargetAsItWasAndNoTemporaryFile) {
  TempFolder folder;
  WriteBytes(folder / "a", {1, 2, 3});
  mkdir((folder / "sub").c_str(), 0700);
  Bytes data = {5};
  std::string a = folder / "a", missing = folder / "nowhere/b", dir = folder / "sub";
  // The good target always comes first and the bad one second, so each case shows that a failure
  // at index 1 also leaves the file at index 0 untouched.
  struct Case {
    std::string second;
    OutputStep step;
    int error;
  } cases[] = {{missing, OutputStep::kCreate, ENOENT}, {dir, OutputStep::kCreate, EISDIR},
               {"", OutputStep::kCreate, ENOENT}};
  for (const auto& c : cases) {
    OutputFile files[] = {{a.c_str(), data.data(), 1}, {c.second.c_str(), data.data(), 1}};
    OutputFailure failure;
    EXPECT_FALSE(ReplaceFiles(files, 2, failure)) << c.second;
    EXPECT_EQ(failure.index, 1u);
    EXPECT_EQ(failure.step, c.step);
    EXPECT_EQ(failure.error, c.error);
    EXPECT_TRUE(SameBytes(ReadBytes(a), (Bytes{1, 2, 3})));
    EXPECT_EQ(FolderEntries(folder.path), (std::vector<std::string>{"a", "sub"}));
    EXPECT_TRUE(FolderEntries(dir).empty());
  }
}

// SampleBank's most outputs (two ROM images, 127 previews, symbols and
// dependency files) land in one call; one more than the limit is refused
// before anything is written.
TEST(ReplaceFiles, TakesUpToTheLimitAtOnceAndRefusesMore) {
  TempFolder folder;
  mkdir((folder / "heard").c_str(), 0700);
  std::vector<std::string> paths;
  std::vector<Bytes> contents;
  // Runs to kMaxOutputFiles inclusive, making one file more than the limit; the accepted call
  // below passes the same array with the last one left out.
  for (size_t i = 0; i <= kMaxOutputFiles; ++i) {
    paths.push_back(folder / ((i % 2 ? "heard/" : "") + std::to_string(i)));
    // Each length differs, so contents written to the wrong path can't compare equal.
    contents.push_back(PatternBytes(10 + i, static_cast<uint32_t>(i)));
  }
  std::vector<OutputFile> files;
  // OutputFile holds bare pointers into paths and contents, so both vectors must be complete
  // first: growing them later could move what the pointers refer to.
  for (size_t i = 0; i <= kMaxOutputFiles; ++i) files.push_back({paths[i].c_str(), contents[i].data(), contents[i].size()});
  OutputFailure failure;
  EXPECT_FALSE(ReplaceFiles(files.data(), kMaxOutputFiles + 1, failure));
  EXPECT_EQ(failure.error, EINVAL);
  EXPECT_EQ(FolderEntries(folder.path), std::vector<std::string>{"heard"});
  EXPECT_TRUE(FolderEntries(folder / "heard").empty());
  ASSERT_TRUE(ReplaceFiles(files.data(), kMaxOutputFiles, failure)) << DescribeOutputError(failure);
  for (size_t i = 0; i < kMaxOutputFiles; ++i) EXPECT_TRUE(SameBytes(ReadBytes(paths[i]), contents[i])) << paths[i];
  // Even numbers land at the top beside the heard folder itself, odd ones inside it. With a limit
  // of 4 that is 0, 2 and heard, so 3 entries, and 1 and 3 below. The sums hold only for an even
  // limit.
  EXPECT_EQ(FolderEntries(folder.path).size(), kMaxOutputFiles / 2 + 1);
  EXPECT_EQ(FolderEntries(folder / "heard").size(), kMaxOutputFiles / 2);
}

}  // namespace

// The tests' picture comparison says where and how much two pictures differ.
TEST(SamePicture, NamesTheFirstDifferingPixelAndTheCount) {
  const Bytes expected = {1, 2, 3, 4, 5, 6};
  EXPECT_TRUE(SamePicture(expected, expected, 3));
  // At 3 pixels a row, byte 4 is column 1 of row 1, hence 1,1.
  const testing::AssertionResult one = SamePicture({1, 2, 3, 4, 9, 8}, expected, 3);
  EXPECT_FALSE(one);
  EXPECT_STREQ(one.message(), "2 of 6 pixels differ, the first at 1,1: 09 where 05 was expected");
  // With 4 bytes a pixel and 1 pixel a row, byte 5 falls in the second pixel, at 0,1, and the
  // message prints all four of its bytes.
  const testing::AssertionResult rgba = SamePicture({1, 2, 3, 4, 5, 7, 0, 0}, {1, 2, 3, 4, 5, 6, 0, 0}, 1, 4);
  EXPECT_STREQ(rgba.message(), "1 of 2 pixels differ, the first at 0,1: 05070000 where 05060000 was expected");
  EXPECT_STREQ(SamePicture({1}, expected, 3).message(), "the pictures hold 1 and 6 bytes");
  EXPECT_STREQ(SameBytes({1, 7, 3, 7}, {1, 2, 3, 4}).message(), "2 bytes differ, the first at byte 1: 07 where 02 was expected");
}

// The newer programs' arguments after TakeOptions: a known option among them
// is refused with the command line; "--" makes everything after it an
// argument, and a name that is no option is a file's.
TEST(CheckNoOptionAfterArguments, RefusesAKnownOptionUnlessAfterTheMarker) {
  const OptionDefinition options[] = {{"fit", "K", ""}, {"normalize", nullptr, ""}};
  // Takes its arguments by value because argv needs writable strings. The program name goes in
  // before the pointers are collected, since inserting afterwards would leave them dangling.
  auto check = [&](std::vector<std::string> arguments, bool marker) {
    arguments.insert(arguments.begin(), "Tool");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    ParsedOptions parsed;
    parsed.ended_by_marker = marker;
    std::string refusal;
    return CheckNoOptionAfterArguments(static_cast<int>(argv.size()), argv.data(), parsed, options, 2,
                                       "Tool [options] In Out", refusal)
               ? std::string("taken")
               : refusal;
  };
  EXPECT_EQ(check({"in", "out", "--fit", "16"}, false),
            "Option --fit comes after the arguments; options go before them: Tool [options] In Out\n");
  EXPECT_EQ(check({"in", "--normalize=yes", "out"}, false),
            "Option --normalize comes after the arguments; options go before them: Tool [options] In Out\n");
  // Refused although the options table doesn't list help.
  EXPECT_EQ(check({"in", "out", "--help"}, false),
            "Option --help comes after the arguments; options go before them: Tool [options] In Out\n");
  EXPECT_EQ(check({"in", "out", "--fit", "16"}, true), "taken");
  // A name must match in full: --fitness only begins with fit, so it passes as a file's name.
  EXPECT_EQ(check({"--fitness", "out", "--"}, false), "taken");
  EXPECT_EQ(check({"-5", "out"}, false), "taken");
}

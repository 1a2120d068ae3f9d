// An output that is one of the run's inputs, by any name (the same name, a
// symbolic link, a hard link, another path to it), is refused by every
// program before anything is written: one line, exit status 1, every file as
// it was. The ROM images that Kelvane and SceneCut read and write back are
// not refused for being each other.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>

#include "tests/test_support.h"

namespace {

struct OverwriteCase {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
  // Each is "name=source": a copy of examples/source or of tests/fixtures/source.
  std::vector<std::string> files;
  // Each is "link->target" (a symbolic link) or "link=>target" (a hard link).
  std::vector<std::string> links;
  std::string output;  // the whole standard output
};

std::string SourcePath(const std::string& source) {
  if (source.rfind("examples/", 0) == 0) return std::string(EXAMPLES_DIR) + "/" + source.substr(9);
  return std::string(FIXTURE_DIR) + "/" + source;
}

void MakeFiles(const TempFolder& folder, const OverwriteCase& c) {
  for (const std::string& file : c.files) {
    size_t equals = file.find('=');
    std::filesystem::create_directories(std::filesystem::path(folder / file.substr(0, equals)).parent_path());
    WriteBytes(folder / file.substr(0, equals), ReadBytes(SourcePath(file.substr(equals + 1))));
  }
  for (const std::string& link : c.links) {
    size_t arrow = link.find("->");
    bool hard = arrow == std::string::npos;
    if (hard) arrow = link.find("=>");
    std::string name = folder / link.substr(0, arrow);
    std::string target = link.substr(arrow + 2);
    ASSERT_EQ(hard ? ::link((folder / target).c_str(), name.c_str()) : symlink(target.c_str(), name.c_str()), 0)
        << link;
  }
}

std::map<std::string, Bytes> FolderContents(const TempFolder& folder) {
  std::map<std::string, Bytes> contents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path)) {
    if (!entry.is_directory()) contents[entry.path().string()] = ReadBytes(entry.path().string());
  }
  return contents;
}

const std::string kOsmarekBanner = "Zorvant to CPS-1 map converter.\n";
const std::string kNotOver = "; an output must not overwrite an input.\n";

// The other cases (the same name, another path, a symbolic link, for every
// program) are case folders in tests/cases/*/; a hard link can't be kept in
// a folder of the source tree, so it is made here.
const OverwriteCase kCases[] = {
    {"OsmarekOutfileIsAHardLinkToInfile", OSMAREK_PATH, {"--format", "pages", "0", "m.tmx", "out.pages"},
     {"m.tmx=examples/frame.tmx"}, {"out.pages=>m.tmx"},
     kOsmarekBanner + "Outfile out.pages is the same file as Infile m.tmx" + kNotOver},
    {"SceneCutMapIsAHardLinkToThePicture", SCENECUT_PATH,
     {"16", "0", "scene.png", "g1", "g2", "g3", "g4", "s.pal", "s.map"}, {"scene.png=examples/scene.png"},
     {"s.map=>scene.png"}, "Map s.map is the same file as Picture scene.png" + kNotOver},
};

// ctest lists each case by its name, not by its bytes.
void PrintTo(const OverwriteCase& c, std::ostream* out) { *out << c.name; }

class OutputIsInput : public testing::TestWithParam<OverwriteCase> {};

TEST_P(OutputIsInput, IsRefusedAndNothingIsWritten) {
  const OverwriteCase& c = GetParam();
  TempFolder folder;
  MakeFiles(folder, c);
  const auto before = FolderContents(folder);
  RunResult run = RunProgram(c.program, c.arguments, folder.path);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, c.output);
  EXPECT_EQ(FolderContents(folder), before) << "a file was written";
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, OutputIsInput, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<OverwriteCase>& param) { return param.param.name; });

// The ROM images are read and written back by design: the same image named
// twice is still converted, as it always was.
TEST(OutputIsInput, TheSameRomImageTwiceIsStillConverted) {
  TempFolder folder;
  WriteBytes(folder / "tiles.pcx", ReadBytes(SourcePath("examples/tiles.pcx")));
  RunResult run = RunProgram(KELVANE_PATH, {"8", "0", "tiles.pcx", "g1", "g1", "g3", "g4"}, folder.path);
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(ReadBytes(folder / "g1").size(), 524288u);
}

}  // namespace

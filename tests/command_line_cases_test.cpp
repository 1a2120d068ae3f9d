// Command-line cases kept as folders: tests/cases/PROGRAM/CASE/ holds a run's
// arguments, its input files and what it must print and write (the format is
// in docs/testing.md). Each folder is one test, named PROGRAM_CASE, so a
// regression is added by adding a folder; ctest finds new folders when it runs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <zstd.h>

#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

// The programs a case folder may name. A new program is one more line.
const std::map<std::string, std::string> kPrograms = {
    {"Kelvane", KELVANE_PATH}, {"Osmarek", OSMAREK_PATH},   {"Wendrel", WENDREL_PATH},
    {"TileView", TILEVIEW_PATH}, {"SceneCut", SCENECUT_PATH}, {"SampleBank", SAMPLEBANK_PATH},
    {"SpriteCut", SPRITECUT_PATH}, {"RomSet", ROMSET_PATH},       {"SongBank", SONGBANK_PATH},
};

struct CommandLineCase {
  std::string name;  // PROGRAM_CASE, as gtest and ctest list it
  fs::path folder;
  std::string program;
};

void PrintTo(const CommandLineCase& c, std::ostream* out) { *out << c.folder.lexically_relative(CASES_DIR).string(); }

// A test name of letters, digits and underscores only.
std::string TestName(const std::string& program, const std::string& case_name) {
  std::string name = program + "_" + case_name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

std::vector<CommandLineCase> FindCases() {
  std::vector<CommandLineCase> cases;
  const fs::path root = CASES_DIR;
  if (!fs::is_directory(root)) return cases;
  for (const auto& program : fs::directory_iterator(root)) {
    if (!program.is_directory()) continue;
    for (const auto& folder : fs::directory_iterator(program.path())) {
      if (!folder.is_directory()) continue;
      const std::string program_name = program.path().filename().string();
      cases.push_back({TestName(program_name, folder.path().filename().string()), folder.path(), program_name});
    }
  }
  std::sort(cases.begin(), cases.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return cases;
}

std::string ReadText(const fs::path& path) {
  Bytes bytes = ReadBytes(path.string());
  return std::string(bytes.begin(), bytes.end());
}

// A file of out/ named NAME.zst stands for NAME, compressed with zstd (the
// ROM images, mostly zeros). Empty, with a failure, when it doesn't
// decompress.
std::string Decompressed(const fs::path& path) {
  const std::string packed = ReadText(path);
  std::string bytes;
  ZSTD_DCtx* context = ZSTD_createDCtx();
  ZSTD_inBuffer in{packed.data(), packed.size(), 0};
  std::string chunk(ZSTD_DStreamOutSize(), '\0');
  size_t left = 1;
  while (in.pos < in.size && left != 0) {
    ZSTD_outBuffer out{chunk.data(), chunk.size(), 0};
    left = ZSTD_decompressStream(context, &out, &in);
    if (ZSTD_isError(left)) break;
    bytes.append(chunk.data(), out.pos);
  }
  ZSTD_freeDCtx(context);
  if (ZSTD_isError(left) || left != 0) {
    ADD_FAILURE() << path << " is not whole zstd data";
    return {};
  }
  return bytes;
}

// One argument a line; an empty line is an empty argument.
std::vector<std::string> ReadArguments(const fs::path& path) {
  std::vector<std::string> arguments;
  std::istringstream lines(ReadText(path));
  for (std::string line; std::getline(lines, line);) arguments.push_back(line);
  return arguments;
}

// in/ copied into the run's folder: files, folders (a .keep file only keeps
// a folder that is otherwise empty in git, and is not copied) and symbolic
// links as links.
void CopyInputs(const fs::path& from, const fs::path& to) {
  for (const auto& entry : fs::recursive_directory_iterator(from)) {
    const fs::path target = to / entry.path().lexically_relative(from);
    if (entry.is_symlink()) {
      fs::create_symlink(fs::read_symlink(entry.path()), target);
    } else if (entry.is_directory()) {
      fs::create_directories(target);
    } else if (entry.path().filename() != ".keep") {
      WriteBytes(target.string(), ReadBytes(entry.path().string()));
    }
  }
}

// Every file, folder and link under root, with its content (a link's target).
std::map<std::string, std::string> FolderState(const fs::path& root) {
  std::map<std::string, std::string> state;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().lexically_relative(root).string();
    if (entry.is_symlink()) {
      state[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      state[name] = "folder";
    } else {
      state[name] = ReadText(entry.path());
    }
  }
  return state;
}

class CommandLine : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, RunsAsTheCaseFolderSays) {
  const CommandLineCase& c = GetParam();
  const auto program = kPrograms.find(c.program);
  ASSERT_NE(program, kPrograms.end()) << "tests/cases/" << c.program << " names no program";
  ASSERT_TRUE(fs::exists(c.folder / "arguments")) << c.folder << " has no arguments file";
  ASSERT_TRUE(fs::exists(c.folder / "stdout")) << c.folder << " has no stdout file";
  TempFolder run_folder;
  if (fs::is_directory(c.folder / "in")) CopyInputs(c.folder / "in", run_folder.path);
  const auto before = FolderState(run_folder.path);
  const int status = fs::exists(c.folder / "status") ? std::stoi(ReadText(c.folder / "status")) : 0;

  FullRun run = RunProgramWithErrors(program->second, ReadArguments(c.folder / "arguments"), run_folder.path);
  EXPECT_EQ(run.result.exit_status, status);
  EXPECT_EQ(run.result.output, ReadText(c.folder / "stdout"));
  if (fs::exists(c.folder / "stderr")) {
    EXPECT_EQ(run.errors, ReadText(c.folder / "stderr"));
  }

  const auto after = FolderState(run_folder.path);
  std::map<std::string, std::string> expected_outputs;
  if (fs::is_directory(c.folder / "out")) {
    for (const auto& entry : fs::recursive_directory_iterator(c.folder / "out")) {
      if (entry.is_directory()) continue;
      const fs::path name = entry.path().lexically_relative(c.folder / "out");
      if (name.extension() == ".zst") {
        expected_outputs[fs::path(name).replace_extension().string()] = Decompressed(entry.path());
      } else {
        expected_outputs[name.string()] = ReadText(entry.path());
      }
    }
  }
  for (const auto& [name, content] : expected_outputs) {
    const auto got = after.find(name);
    if (got == after.end()) {
      ADD_FAILURE() << name << " was not written";
    } else {
      const Bytes got_bytes(got->second.begin(), got->second.end()), want(content.begin(), content.end());
      EXPECT_TRUE(SameBytes(got_bytes, want)) << name;
    }
  }
  // A refusal leaves every file as it was and makes none; a success changes
  // no input it doesn't list in out/.
  for (const auto& [name, content] : before) {
    if (expected_outputs.count(name) != 0) continue;
    const auto now = after.find(name);
    EXPECT_TRUE(now != after.end() && now->second == content) << name << " changed";
  }
  if (status != 0) {
    for (const auto& entry : after) EXPECT_TRUE(before.count(entry.first) != 0) << entry.first << " was made";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, testing::ValuesIn(FindCases()),
                         [](const testing::TestParamInfo<CommandLineCase>& param) { return param.param.name; });

// Every folder under tests/cases/ names a program; a misnamed one would
// otherwise run nothing.
TEST(CommandLineCases, EachProgramFolderNamesAProgram) {
  size_t cases = 0;
  for (const auto& program : fs::directory_iterator(CASES_DIR)) {
    EXPECT_TRUE(kPrograms.count(program.path().filename().string()) != 0) << program.path() << " names no program";
    for (const auto& folder : fs::directory_iterator(program.path())) cases += folder.is_directory();
  }
  EXPECT_GT(cases, 0u);
}

}  // namespace

// The example scripts say why they stopped: build_rom_set.sh passes on what a
// failing tool printed, though it captures the tools' standard output;
// ffight_set.sh answers --help with its usage and takes the background colour
// as a setting.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/test_support.h"

namespace {

struct ScriptRun {
  RunResult result;
  std::string errors;  // the whole of standard error
};

ScriptRun RunScript(const std::string& script, const std::vector<std::string>& arguments) {
  std::vector<std::string> all = {std::string(EXAMPLES_DIR) + "/" + script};
  all.insert(all.end(), arguments.begin(), arguments.end());
  StartedProgram started = StartProgram("/bin/bash", all);
  ScriptRun run;
  for (std::string line; !(line = ReadErrorLine(started)).empty();) run.errors += line + "\n";
  run.result = FinishProgram(started);
  return run;
}

// A folder of programs as build_rom_set.sh takes it: links to the real tools,
// with one of them replaced by a script that refuses as a tool does.
void MakeToolsWithOneRefusing(const TempFolder& folder, const std::string& refusing, const std::string& refusal) {
  const std::pair<const char*, const char*> tools[] = {{"Kelvane", KELVANE_PATH},   {"Osmarek", OSMAREK_PATH},
                                                       {"Wendrel", WENDREL_PATH},   {"TileView", TILEVIEW_PATH},
                                                       {"SceneCut", SCENECUT_PATH}};
  for (const auto& [name, path] : tools) {
    std::string made = folder / name;
    if (name == refusing) {
      std::string text = "#!/bin/sh\nprintf '%s' '" + refusal + "'\nexit 1\n";
      WriteBytes(made, Bytes(text.begin(), text.end()));
      ASSERT_EQ(chmod(made.c_str(), 0755), 0);
    } else {
      ASSERT_EQ(symlink(path, made.c_str()), 0);
    }
  }
}

TEST(BuildRomSet, PrintsWhatAFailingToolPrinted) {
  const struct {
    const char* tool;
    std::string printed;
  } cases[] = {
      // The first run, whose Next Offset the script reads.
      {"Kelvane", "PCX to CPS-1 tile converter.\nship.pcx is a version 3 PCX picture; only version 5 is read.\n"},
      // A run whose standard output the script throws away.
      {"Osmarek", "Zorvant to CPS-1 map converter.\nUnable to open tile file tiles.til.\n"},
      {"SceneCut", "The tiles of scene.png need 3 palettes; from --palette-base 30 the layer has 2.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    TempFolder tools, out;
    MakeToolsWithOneRefusing(tools, c.tool, c.printed);
    ScriptRun run = RunScript("build_rom_set.sh", {tools.path, out.path});
    EXPECT_EQ(run.result.exit_status, 1);
    EXPECT_EQ(run.errors, c.printed + c.tool + " failed with exit status 1.\n");
  }
}

TEST(FfightSet, AnswersHelpWithItsUsage) {
  ScriptRun run = RunScript("ffight_set.sh", {"--help"});
  EXPECT_EQ(run.result.exit_status, 0);
  EXPECT_EQ(run.result.output.rfind("Command syntax is: ffight_set.sh [options] BUILD_FOLDER DATA_FOLDER SET_FOLDER\n", 0),
            0u)
      << run.result.output;
  EXPECT_NE(run.result.output.find("--background WORD"), std::string::npos);
  // Without its three folders it prints the same usage and fails.
  ScriptRun bare = RunScript("ffight_set.sh", {});
  EXPECT_EQ(bare.result.exit_status, 1);
  EXPECT_EQ(bare.result.output, run.result.output);
}

TEST(FfightSet, RefusesABadSettingBeforeWritingAnything) {
  const struct {
    std::vector<std::string> options;
    std::string refusal;
  } cases[] = {
      {{"--background", "12345"}, "--background must be a palette word of four hex digits such as F123, not \"12345\".\n"},
      {{"--background=F12G"}, "--background must be a palette word of four hex digits such as F123, not \"F12G\".\n"},
      {{"--frob"}, "Unknown option --frob; ffight_set.sh --help lists the options.\n"},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {BUILD_DIR, folder.path, folder / "ffight"});
    ScriptRun run = RunScript("ffight_set.sh", arguments);
    EXPECT_EQ(run.result.exit_status, 1) << c.refusal;
    EXPECT_EQ(run.result.output, c.refusal);
    EXPECT_TRUE(FolderEntries(folder.path).empty());
  }
}

// --background WORD makes the same program as a background.pal holding the
// word, whatever background.pal the data folder holds.
TEST(FfightSet, TakesTheBackgroundColourAsASetting) {
  REQUIRE_PROGRAMS("m68k-linux-gnu-as");
  TempFolder from_file, from_setting;
  WriteBytes(from_file / "background.pal", {0xA5, 0xC3});
  WriteBytes(from_setting / "background.pal", {0x01, 0x02});
  ScriptRun file = RunScript("ffight_set.sh", {BUILD_DIR, from_file.path, from_file / "ffight"});
  ScriptRun setting =
      RunScript("ffight_set.sh", {"--background", "a5C3", BUILD_DIR, from_setting.path, from_setting / "ffight"});
  ASSERT_EQ(file.result.exit_status, 0) << file.result.output << file.errors;
  ASSERT_EQ(setting.result.exit_status, 0) << setting.result.output << setting.errors;
  Bytes program = ReadBytes(from_setting / "program.bin");
  EXPECT_EQ(program, ReadBytes(from_file / "program.bin"));
  // And the word is in it, where the data file's other word is not.
  ScriptRun other = RunScript("ffight_set.sh", {BUILD_DIR, from_setting.path, from_setting / "other"});
  ASSERT_EQ(other.result.exit_status, 0) << other.result.output << other.errors;
  EXPECT_NE(ReadBytes(from_setting / "program.bin"), program);
}

// The symbols the example program takes by name: a sheet without the coin's
// tag, or a bank without a sound named fight, stops the assembly with a
// line naming what is missing, not a linker's undefined reference.
TEST(FfightSet, NamesTheSymbolsTheProgramLacks) {
  REQUIRE_PROGRAMS("m68k-linux-gnu-as");
  TempFolder data;
  const std::string sprites = "\t.equ\tSPRITE_TAG_WALK_RIGHT_FIRST, 0\n\t.equ\tSPRITE_TAG_WALK_RIGHT_FRAMES, 1\n"
                              "\t.equ\tSPRITE_TAG_WALK_LEFT_FIRST, 0\n";
  const std::string sounds = "\t.equ\tSOUNDS_SPEECH, 1\n";
  WriteBytes(data / "sprite.inc", Bytes(sprites.begin(), sprites.end()));
  WriteBytes(data / "sounds.inc", Bytes(sounds.begin(), sounds.end()));
  ScriptRun run = RunScript("ffight_set.sh", {BUILD_DIR, data.path, data / "ffight"});
  EXPECT_NE(run.result.exit_status, 0);
  const std::string said = run.result.output + run.errors;
  for (const char* missing : {"sprite.inc has no SPRITE_TAG_COIN_FIRST: the sheet's Aseprite description needs a frame tag named coin",
                              "sprite.inc has no SPRITE_TAG_COIN_FRAMES", "sounds.inc has no SOUNDS_FIGHT"}) {
    EXPECT_NE(said.find(missing), std::string::npos) << missing << " not in:\n" << said;
  }
  EXPECT_EQ(said.find("undefined reference"), std::string::npos) << said;
  EXPECT_FALSE(std::filesystem::exists(data / "program.bin"));
}

}  // namespace

namespace {

// The example's song is made, not borrowed: make_song.py remakes song.vgm
// from the note list song.notes, byte for byte.
TEST(MakeSong, RemakesTheExampleSongFromItsNotes) {
  TempFolder out;
  const RunResult made = RunProgram("/usr/bin/env", {"python3", EXAMPLES_DIR "/make_song.py", EXAMPLES_DIR "/song.notes",
                                                     out / "song.vgm"});
  ASSERT_EQ(made.exit_status, 0) << made.output;
  EXPECT_TRUE(SameBytes(ReadBytes(out / "song.vgm"), ReadBytes(EXAMPLES_DIR "/song.vgm")));
}

}  // namespace

#include "mame_support.h"

#include <unistd.h>

#include <cstdlib>

#include "test_support.h"

std::string FindBoardProgram(const std::string& name) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  path += ":/usr/games";
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string candidate = path.substr(start, end - start) + "/" + name;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

std::string RecordBoardSound(const std::string& rompath, int seconds, const std::string& wav_path) {
  TempFolder mame_home;
  const std::string home = mame_home.path;
  // Through sh for MAME's warnings (every checksum is wrong) to join its output.
  const RunResult run = RunProgram(
      "/bin/sh",
      {"-c", "HOME=\"$0\" exec \"$@\" 2>&1", home, FindBoardProgram("mame"), "ffight", "-rompath", rompath, "-video", "none",
       "-sound", "none", "-wavwrite", wav_path, "-seconds_to_run", std::to_string(seconds), "-noreadconfig",
       "-skip_gameinfo", "-homepath", home, "-snapshot_directory", home + "/snap", "-cfg_directory", home + "/cfg",
       "-nvram_directory", home + "/nvram", "-state_directory", home + "/sta", "-input_directory", home + "/inp",
       "-diff_directory", home + "/diff", "-comment_directory", home + "/comments"},
      home);
  if (run.exit_status != 0) return "mame ended with " + std::to_string(run.exit_status) + ":\n" + run.output;
  return "";
}

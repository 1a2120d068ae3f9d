/*
 * Runs MAME for the tests, either on the ffight set or on its vgmplay player, for a set number of
 * emulated seconds. Each run goes through /bin/sh, which takes the home folder as $0 and the
 * command to run as "$@", so the first three arguments keep their places. The two recorders make a
 * temporary home of their own and return an empty string on success, or else a message with the
 * exit status and the output.
 */
#include "tests/mame_support.h"

RunResult RunFfight(const std::string& rompath, const std::string& home, int seconds,
                    const std::vector<std::string>& extra, const std::vector<std::string>& environment) {
  // Through sh for MAME's warnings to join its output; HOME in the fresh folder too.
  std::vector<std::string> arguments = {
      "-c", "HOME=\"$0\" exec \"$@\" 2>&1", home, FindProgram("mame"), "ffight", "-rompath", rompath, "-video", "none",
      "-sound", "none", "-seconds_to_run", std::to_string(seconds), "-noreadconfig", "-skip_gameinfo", "-homepath", home,
      "-snapshot_directory", home + "/snap", "-cfg_directory", home + "/cfg", "-nvram_directory", home + "/nvram",
      "-state_directory", home + "/sta", "-input_directory", home + "/inp", "-diff_directory", home + "/diff",
      "-comment_directory", home + "/comments"};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  // Index 3 is where "$@" begins, after -c, the script and the home folder. The settings go in
  // first and env is then put in front of them, giving for A=1: env A=1 mame ffight and the rest.
  if (!environment.empty()) {
    // env VAR=... mame ...
    arguments.insert(arguments.begin() + 3, environment.begin(), environment.end());
    arguments.insert(arguments.begin() + 3, "/usr/bin/env");
  }
  return RunProgram("/bin/sh", arguments, home);
}

std::string RecordBoardSound(const std::string& rompath, int seconds, const std::string& wav_path) {
  TempFolder mame_home;
  const RunResult run = RunFfight(rompath, mame_home.path, seconds, {"-wavwrite", wav_path});
  if (run.exit_status != 0) return "mame ended with " + std::to_string(run.exit_status) + ":\n" + run.output;
  return "";
}

std::string RecordVgmplay(const std::string& vgm_path, int seconds, const std::string& wav_path) {
  TempFolder home;
  // The devices' ROMs that vgmplay lists: zeros of their sizes will do.
  const std::pair<const char*, size_t> roms[] = {
      {"ym2413/ym2413_instruments.bin", 144}, {"ym2608/ym2608_adpcm_rom.bin", 8192}, {"qsound/dl-1425.bin", 24576}};
  // mkdir -p makes the roms folder along with each folder in it; they have to be there before the
  // files are written.
  for (const char* folder : {"ym2413", "ym2608", "qsound"}) RunProgram("/bin/mkdir", {"-p", home / ("roms/" + std::string(folder))});
  for (const auto& [name, size] : roms) WriteBytes(home / ("roms/" + std::string(name)), Bytes(size, 0));
  const std::vector<std::string> arguments = {
      "-c", "HOME=\"$0\" MALLOC_PERTURB_=255 exec \"$@\" 2>&1", home.path, FindProgram("mame"), "vgmplay", "-rompath",
      home / "roms", "-quik", vgm_path, "-video", "none", "-sound", "none", "-seconds_to_run", std::to_string(seconds),
      "-noreadconfig", "-skip_gameinfo", "-homepath", home.path, "-cfg_directory", home / "cfg", "-nvram_directory",
      home / "nvram", "-wavwrite", wav_path};
  const RunResult run = RunProgram("/bin/sh", arguments, home.path);
  // Success is judged by the recording being there; the exit status goes no further than the
  // message.
  if (!FileExists(wav_path)) return "vgmplay ended with " + std::to_string(run.exit_status) + ":\n" + run.output;
  return "";
}

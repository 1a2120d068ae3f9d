#pragma once

#include <string>

// A program on the PATH or in /usr/games (where Debian puts mame); "" when
// there is none.
std::string FindBoardProgram(const std::string& name);

// Runs the ffight set under rompath/ffight in MAME for `seconds` emulated
// seconds with no window and no sound device, recording what the speaker
// plays into wav_path (-wavwrite: 48 kHz, 16-bit). MAME gets folders of its
// own for everything it reads or keeps. Returns "" or what went wrong with
// MAME's output.
std::string RecordBoardSound(const std::string& rompath, int seconds, const std::string& wav_path);

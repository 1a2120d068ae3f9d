#pragma once

#include <string>
#include <vector>

#include "tests/test_support.h"

// MAME and the 68000's assembler, which every board test needs; the sound
// tests also assemble the Z80's program.
#define REQUIRE_BOARD_PROGRAMS() REQUIRE_PROGRAMS("mame", "m68k-linux-gnu-as")
#define REQUIRE_SOUND_BOARD_PROGRAMS() REQUIRE_PROGRAMS("mame", "m68k-linux-gnu-as", "z80-unknown-coff-as")

// Runs the ffight set under rompath/ffight in MAME for `seconds` emulated
// seconds with no window and no sound device, the extra arguments after
// MAME's own. MAME gets folders of its own under home for everything it reads
// or keeps (its snapshots in home/snap), so no setting or saved state carries
// from one run to the next; its warnings (every checksum is wrong) join its
// output. environment: "NAME=value" settings for MAME (an autoboot script's).
RunResult RunFfight(const std::string& rompath, const std::string& home, int seconds,
                    const std::vector<std::string>& extra = {}, const std::vector<std::string>& environment = {});

// RunFfight recording what the speaker plays into wav_path (-wavwrite:
// 48 kHz, 16-bit). Returns "" or what went wrong with MAME's output.
std::string RecordBoardSound(const std::string& rompath, int seconds, const std::string& wav_path);

// MAME's vgmplay playing a VGM for `seconds` (with -wavwrite into wav_path),
// its three device ROMs as zero-filled files; its OKI plays only with
// MALLOC_PERTURB_=255 in the environment. Returns "" or what went wrong.
std::string RecordVgmplay(const std::string& vgm_path, int seconds, const std::string& wav_path);

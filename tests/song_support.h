#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/test_support.h"

// VGM files made by the tests, with the writes they hold kept apart (the
// expectation, independent of SongBank's reader), and the tests' own model
// of the sound driver reading a sound ROM.

struct MadeWrite {
  uint64_t sample = 0;
  bool oki = false;
  uint8_t reg = 0;
  uint8_t value = 0;
};

struct VgmMaker {
  Bytes commands;
  std::vector<MadeWrite> writes;
  uint64_t samples = 0;
  bool loops = false;
  size_t loop_at = 0;  // in commands
  size_t loop_write = 0;  // writes[loop_write] is the loop's first
  uint64_t loop_sample = 0;
  uint32_t ym_clock = 3579545;
  uint32_t oki_clock = 0;  // bit 31: pin 7 high
};

void YmWrite(VgmMaker& vgm, uint8_t reg, uint8_t value);
void OkiWrite(VgmMaker& vgm, uint8_t reg, uint8_t value);
// A wait in the shortest of the format's forms (0x62, 0x63, 0x7n, 0x61).
void WaitSamples(VgmMaker& vgm, uint32_t samples);
void MarkLoop(VgmMaker& vgm);
// A data block of the OKI's ROM (type 0x8B) at start.
void AddOkiRom(VgmMaker& vgm, const Bytes& rom, uint32_t start);
// The file: a 1.71 header of 0x100 bytes, the commands, the end command.
Bytes FinishVgm(const VgmMaker& vgm);

// The tests' own reading of a VGM of the YM2151 alone, as
// examples/make_song.py writes one (0x54 writes, waits, the loop offset):
// its writes and its loop, as VgmMaker holds them.
VgmMaker ReadYmVgm(const Bytes& file);

// A song as a tracker writes one: instruments on five channels with their
// panning, the LFO's vibrato on one, noise on channel 7, melodies that
// repeat, rows of 1001 samples (not a whole number of 1/60 s) with a few
// samples between a key off and its key on, timer writes (which the driver
// leaves out), and, with oki_channels (stop bits, 0x08 channel 1 .. 0x40
// channel 4), two phrases of its own started and stopped on those channels.
// Loops from loop_rows on; rows in all.
VgmMaker MakeTrackerSong(int rows, int loop_rows, uint8_t oki_channels);

// A song that hardly repeats, so that its stream runs into both banks of
// the ROM's second half: `writes` YM2151 writes of values from a seeded
// generator, 10 to 40 samples apart, and at its end its first tenth again,
// which the stream plays by calls back to where it first stood.
VgmMaker MakeSprawlingSong(int writes);

// The two phrases MakeTrackerSong's OKI ROM holds (phrases 1 and 2).
Bytes TrackerPhrase(int phrase);

// The driver's WRITE_LATENCY: 380 T-states of 8820 units, which surely pass
// from timer A's interrupt to the first write of its tick.
constexpr uint64_t kDriverWriteLatency = 380 * 8820;
// The first tick whose first write comes at or after a sample: the first
// tick at or after the sample's time less the latency.
uint64_t TickOfSample(uint64_t sample);

// What the sound driver writes for song `song` (1..) in its first `ticks`
// ticks, each with its tick, read from the ROM image by the tests' own model
// of the driver's stream.
struct DriverWrite {
  uint64_t tick = 0;
  bool oki = false;
  uint8_t reg = 0;
  uint8_t value = 0;
};
std::vector<DriverWrite> ModelDriver(const Bytes& sound_rom, int song, uint64_t ticks);

// The writes a song makes when it loops, pass after pass, for as long as
// `samples`: the VGM's writes from the start, then from the loop on, each
// pass later by the loop's length; the timer writes and OKI settings left out.
std::vector<MadeWrite> ExpectedWrites(const VgmMaker& vgm, uint64_t samples);

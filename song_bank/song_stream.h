#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "song_bank/vgm_reader.h"

// A song as the sound driver (sound_driver/song_driver.s) plays it: tokens
// of register writes and waits, each write at the first timer tick whose
// first write comes at or after its VGM time (the driver's lead starts at
// its write latency, WRITE_LATENCY), compressed by calls back into earlier tokens.
//
// Time is counted in units of 1/(44100 x 715909) s, in which a VGM sample
// and a tick of timer A (NA = 968: 64 x 56 / 3579545 s) are both whole, so
// the driver adds waits and takes ticks without rounding.
constexpr uint32_t kUnitsPerSample = 715909;
constexpr uint32_t kUnitsPerTick = 31610880;
constexpr double kTickSeconds = 64.0 * (1024 - 968) / 3579545.0;
// The longest wait one token holds: the driver's lead (a signed 32-bit
// count of units) stays below 2^31.
constexpr uint32_t kLongestWait = 2048;

// Token codes (the driver's control_codes table).
enum : uint8_t {
  kCodeEnd = 0x00,
  kCodeWaitEntry = 0x02,
  kCodeOki = 0x03,
  kCodeCall = 0x04,
  kCodeEscape = 0x05,
  kCodeInlineWait = 0x06,
};
// The wait table entries that have a one-byte code, in order.
constexpr uint8_t kShortWaitCodes[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x10, 0x11, 0x12, 0x13,
                                       0x14, 0x15, 0x16, 0x17, 0x1A, 0x1C, 0x1D, 0x1E, 0x1F};
constexpr size_t kWaitTableSize = 256;
constexpr size_t kLongestCall = 254;  // items (tokens or calls) one call plays
constexpr uint8_t kDeepestCall = 8;   // calls within calls: the driver's call stack

// True for a YM2151 register whose own number is its token code.
bool HasOwnCode(uint8_t reg);

// A step of a song before it is coded: a write or a wait.
enum class StepKind : uint8_t { kYm, kOki, kWait, kEnd };
struct SongStep {
  StepKind kind = StepKind::kWait;
  uint8_t reg = 0;
  uint8_t value = 0;
  uint32_t samples = 0;  // for a wait, 1..kLongestWait
};

struct SongSteps {
  std::vector<SongStep> steps;  // ends with kEnd
  bool loops = false;
  size_t loop_step = 0;  // steps[loop_step] is where the loop starts
  size_t writes = 0;     // the writes the steps hold
};

// The song's writes as steps: the YM2151's timer writes (0x10-0x14) left
// out, the OKI's settings (registers other than 0) left out, the OKI
// phrase numbers mapped through phrase_map (phrase n to phrase_map[n]).
void MakeSongSteps(const VgmSong& song, const uint8_t* phrase_map, SongSteps& steps);

// The waits most used first, at most kWaitTableSize of them.
std::vector<uint32_t> ChooseWaitTable(const std::vector<SongSteps>& songs);

// One coded token: 1 to 5 bytes.
struct Token {
  uint8_t bytes[5] = {};
  uint8_t size = 0;
  bool operator==(const Token& other) const;
};

void CodeSteps(const SongSteps& song, const std::vector<uint32_t>& wait_table, std::vector<Token>& tokens);

// Where each song went in the ROM.
struct PlacedSong {
  uint32_t start = 0;  // ROM offset of its first token
  uint32_t loop = 0;   // ROM offset of its loop's first token; 0 without a loop
  size_t bytes = 0;    // the bytes of its stream
};

// Writes the songs' tokens one after another from ROM offset `base` into
// rom (which grows), each run of tokens that came before replaced by a call
// to where it was written where that is shorter (calls within the run
// count one each, nested at most kDeepestCall deep); a song's loop starts
// at a token of its own.
void CompressSongs(const std::vector<std::vector<Token>>& songs, const std::vector<SongSteps>& steps, uint32_t base,
                   std::vector<uint8_t>& rom, std::vector<PlacedSong>& placed);

// Songs on the board: SongBank's sound ROM and sample ROMs in an ffight set,
// run in MAME with an autoboot script (tests/song_tap.lua) that sends the
// 68000's commands to the sound latch and taps every write of the sound CPU
// to the YM2151 and the OKI, with its time, and the driver's tick marks.
//
// What the tap shows is checked against the VGM the test made: every
// YM2151 write, in order, played in the tick it belongs to (the first whose
// first write comes at or after its time), pass after pass of the loop, and
// against real time never early and within a tick of its time, or else
// right behind the writes due with it; every OKI trigger and stop, its phrase holding the VGM's sample; an
// effect on the channel the song leaves alone, and on channel 4 once the
// song is stopped. The driver's time a tick, in Z80 T-states, is measured
// from its tick marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/band_compare.h"
#include "tests/mame_support.h"
#include "tests/song_support.h"
#include "tests/test_support.h"

namespace {

constexpr double kTick = 64.0 * 56 / 3579545.0;
constexpr double kZ80Clock = 3579545.0;
// How much later a tick's first write may come than the driver's latency
// (WRITE_LATENCY) counts on: where in its main loop the interrupt finds the
// Z80 (measured up to 40 us).
constexpr double kJitter = 100e-6;
// The longest a write may take from the later of its tick's interrupt and
// the write before it: the stream's waits, calls and returns between two
// writes (measured up to 1.0 ms where calls nest deep; see docs/music.md).
constexpr double kFollow = 1.1e-3;



// One line of the tap: a chip write, a tick mark or a latch command.
struct Tapped {
  double time = 0;
  enum Kind { kYm, kOki, kMark, kLatch } kind = kYm;
  uint8_t reg = 0;  // a YM2151 write's register
  uint8_t value = 0;
};

// The YM2151's writes are the data writes, with the register last written
// to the address port.
std::vector<Tapped> ReadTap(const std::string& path, bool& complete) {
  std::ifstream in(path);
  std::vector<Tapped> tapped;
  std::string line;
  uint8_t address = 0;
  complete = false;
  while (std::getline(in, line)) {
    if (line == "end") {
      complete = true;
      break;
    }
    std::istringstream words(line);
    Tapped entry;
    std::string where, value;
    words >> entry.time >> where >> value;
    entry.value = static_cast<uint8_t>(std::stoul(value, nullptr, 16));
    if (where == "F000") {
      address = entry.value;
      continue;
    }
    if (where == "F001") {
      entry.kind = Tapped::kYm;
      entry.reg = address;
    } else if (where == "F002") {
      entry.kind = Tapped::kOki;
    } else if (where == "D013") {
      entry.kind = Tapped::kMark;
    } else {
      entry.kind = Tapped::kLatch;
    }
    tapped.push_back(entry);
  }
  return tapped;
}

struct BoardRun {
  TempFolder folder;
  std::vector<Tapped> tapped;
  std::string problem;
};

// The set: start.s with nothing to send at boot (the script sends the
// commands), SongBank's three ROM images.
void RunOnBoard(BoardRun& run, const std::vector<std::string>& items, const std::string& commands, int seconds,
                const std::vector<std::string>& extra = {}) {
  TempFolder& folder = run.folder;
  const std::string set = folder / "ffight";
  ASSERT_EQ(RunProgram("/bin/mkdir", {"-p", set, folder / "data"}).exit_status, 0);
  std::vector<std::string> arguments = {"--normalize", set + "/ff_09.12b", set + "/ff_18.11c", set + "/ff_19.12c"};
  arguments.insert(arguments.end(), items.begin(), items.end());
  const RunResult bank = RunProgram(SONGBANK_PATH, arguments, folder.path);
  ASSERT_EQ(bank.exit_status, 0) << bank.output;
  WriteBytes(folder / "data/sounds.inc", {});  // no command at boot
  const std::string symbols = "\t.equ\tSOUNDS_FIGHT, 0\n";
  WriteBytes(folder / "data/sounds.inc", Bytes(symbols.begin(), symbols.end()));
  const RunResult made = RunProgram("/bin/bash", {EXAMPLES_DIR "/ffight_set.sh", BUILD_DIR, folder / "data", set});
  ASSERT_EQ(made.exit_status, 0) << made.output;
  TempFolder home;
  std::vector<std::string> options = {"-autoboot_script", TESTS_DIR "/song_tap.lua"};
  options.insert(options.end(), extra.begin(), extra.end());
  const RunResult mame = RunFfight(folder.path, home.path, seconds, options,
                                   {"TAP_LOG=" + (folder / "tap.log"), "SONG_COMMANDS=" + commands});
  bool complete = false;
  run.tapped = ReadTap(folder / "tap.log", complete);

  // MAME 0.251 may crash at its exit after such a script; the log is whole.
  ASSERT_TRUE(complete) << "mame ended with " << mame.exit_status << ":\n" << mame.output;
}

// Every write the song makes from its command on, in order: each in the
// tick of its time (ticks counted from the song's first), each OKI phrase
// holding the VGM's sample. Returns the index after the last write checked.
struct SongCheck {
  size_t writes = 0;
  std::vector<double> lates;  // each write's time after its VGM time, s
  double latest = 0;      // the latest a write came after its time, s
  double earliest = 1e9;  // the earliest, s (never below 0)
  size_t late = 0;        // writes more than a tick after their time
  size_t behind = 0;      // writes later than a tick and the jitter: each right behind the one before
  double widest_follow = 0;  // the longest from the later of its tick and the write before to a write, s
};

SongCheck ExpectSongPlays(const std::vector<Tapped>& tapped, size_t from, size_t to, const VgmMaker& vgm,
                          const Bytes& rom1, const Bytes& rom2) {
  SongCheck check;
  Bytes bank = rom1;
  bank.insert(bank.end(), rom2.begin(), rom2.end());
  // The song's first tick: the first tick whose play (between its marks 1
  // and 2) makes a write.
  for (size_t i = from; i < to; ++i) {
    if (tapped[i].kind == Tapped::kMark && tapped[i].value == 1 && i + 1 < to &&
        (tapped[i + 1].kind == Tapped::kOki || (tapped[i + 1].kind == Tapped::kYm && tapped[i + 1].reg != 0x14))) {
      from = i;
      break;
    }
  }
  int64_t tick = -1;
  double tick_zero = 0;
  uint64_t ticks_seen = 0;
  std::vector<std::pair<const Tapped*, uint64_t>> played;
  double previous_time = 0;
  for (size_t i = from; i < to; ++i) {
    const Tapped& entry = tapped[i];
    if (entry.kind == Tapped::kMark && entry.value == 1) {
      ++tick;
      if (tick == 0) {
        // The tick's interrupt: its acknowledgement is the last write to 0x14 before.
        for (size_t k = i; k-- > 0;) {
          if (tapped[k].kind == Tapped::kYm && tapped[k].reg == 0x14) {
            tick_zero = tapped[k].time;
            break;
          }
        }
      }
      ticks_seen = static_cast<uint64_t>(tick) + 1;
      continue;
    }
    if (entry.kind == Tapped::kYm && entry.reg == 0x14) continue;  // the driver's own
    if ((entry.kind == Tapped::kYm || entry.kind == Tapped::kOki) && tick >= 0) played.push_back({&entry, tick});
  }
  const std::vector<MadeWrite> all = ExpectedWrites(vgm, static_cast<uint64_t>(static_cast<double>(ticks_seen) * kTick * 44100) + 44100);
  std::vector<MadeWrite> expected;
  for (const MadeWrite& write : all) {
    if (TickOfSample(write.sample) + 1 < ticks_seen) expected.push_back(write);
  }
  EXPECT_GE(played.size(), expected.size());
  bool phrase_next = false;
  for (size_t i = 0; i < expected.size() && i < played.size(); ++i) {
    const MadeWrite& want = expected[i];
    const Tapped& got = *played[i].first;
    SCOPED_TRACE("write " + std::to_string(i) + " at sample " + std::to_string(want.sample));
    EXPECT_EQ(played[i].second, TickOfSample(want.sample));
    EXPECT_EQ(got.kind == Tapped::kOki, want.oki);
    if (!want.oki) {
      EXPECT_EQ(got.reg, want.reg);
      EXPECT_EQ(got.value, want.value);
    } else if (!phrase_next && (want.value & 0x80) != 0) {
      const size_t entry = 8 * static_cast<size_t>(got.value & 0x7F);
      const size_t start = static_cast<size_t>(bank[entry] << 16 | bank[entry + 1] << 8 | bank[entry + 2]);
      const size_t end = static_cast<size_t>(bank[entry + 3] << 16 | bank[entry + 4] << 8 | bank[entry + 5]);
      EXPECT_EQ(Bytes(bank.begin() + static_cast<long>(start), bank.begin() + static_cast<long>(end) + 1),
                TrackerPhrase(want.value & 0x7F));
      phrase_next = true;
    } else {
      phrase_next = false;
      EXPECT_EQ(got.value, want.value);
    }
    // Against real time from the song's first tick: never early; within a
    // tick (and the interrupt's jitter), or else right behind the write
    // before it, when the writes due together are more than a tick carries.
    const double late = got.time - tick_zero - static_cast<double>(want.sample) / 44100.0;
    EXPECT_GE(late, 0.0) << "early";
    const double follow = got.time - std::max(previous_time, tick_zero + static_cast<double>(played[i].second) * kTick);
    if (late > kTick + kJitter) {
      EXPECT_LE(follow, kFollow) << late * 1e6 << " us late, and not right behind the write before it";
      ++check.behind;
    }
    check.widest_follow = std::max(check.widest_follow, follow);
    previous_time = got.time;
    check.latest = std::max(check.latest, late);
    check.lates.push_back(late);
    check.earliest = std::min(check.earliest, late);
    if (late > kTick) ++check.late;

    if (::testing::Test::HasFailure()) break;
  }
  check.writes = expected.size();
  return check;
}

// The index of the first tapped line at or after a latch command.
size_t AfterCommand(const std::vector<Tapped>& tapped, uint8_t value, size_t from = 0) {
  for (size_t i = from; i < tapped.size(); ++i) {
    if (tapped[i].kind == Tapped::kLatch && tapped[i].value == value) return i;
  }
  return tapped.size();
}

std::vector<uint8_t> OkiWritesBetween(const std::vector<Tapped>& tapped, size_t from, size_t to) {
  std::vector<uint8_t> values;
  for (size_t i = from; i < to && i < tapped.size(); ++i) {
    if (tapped[i].kind == Tapped::kOki) values.push_back(tapped[i].value);
  }
  return values;
}

TEST(SongBoard, EveryWriteInItsTickThroughTheLoopsWithTheEffects) {
  REQUIRE_SOUND_BOARD_PROGRAMS();
  BoardRun run;
  const VgmMaker vgm = MakeTrackerSong(96, 32, 0x08 | 0x40);
  WriteBytes(run.folder / "tune.vgm", FinishVgm(vgm));
  // The song at 0.5 s, the fight voice (sound 1) at 3 s while it plays, the
  // song stopped at 5.5 s, the voice again at 6 s.
  ASSERT_NO_FATAL_FAILURE(
      RunOnBoard(run, {"tune.vgm", EXAMPLES_DIR "/fight.wav"}, "0.5:81,3:01,5.5:80,6:01", 7));
  const std::vector<Tapped>& tapped = run.tapped;
  const size_t song = AfterCommand(tapped, 0x81), effect = AfterCommand(tapped, 0x01, song),
               stop = AfterCommand(tapped, 0x80, effect), again = AfterCommand(tapped, 0x01, stop);
  ASSERT_LT(again, tapped.size());
  // The effect's writes come at its command, within the song's: take them out.
  std::vector<Tapped> song_part(tapped.begin() + static_cast<long>(song), tapped.begin() + static_cast<long>(stop));
  const size_t effect_at = effect - song;
  ASSERT_GE(song_part.size(), effect_at + 4);
  EXPECT_EQ(OkiWritesBetween(song_part, effect_at, effect_at + 4), (std::vector<uint8_t>{0x20, 0x83, 0x40}))
      << "the effect on channel 3, which the song leaves alone";
  std::vector<Tapped> without_effect;
  for (size_t i = 0; i < song_part.size(); ++i) {
    if (i > effect_at && i <= effect_at + 3 && song_part[i].kind == Tapped::kOki) continue;
    without_effect.push_back(song_part[i]);
  }
  const SongCheck check = ExpectSongPlays(without_effect, 0, without_effect.size(), vgm, ReadBytes(run.folder / "ffight/ff_18.11c"),
                                          ReadBytes(run.folder / "ffight/ff_19.12c"));
  // Three passes of the loop at least in the five seconds.
  EXPECT_GT(check.writes, ExpectedWrites(vgm, static_cast<uint64_t>(4.5 * 44100)).size());
  EXPECT_GE(check.earliest, 0.0) << "a write came before its time";
  RecordProperty("writes", std::to_string(check.writes));
  RecordProperty("latest_us", std::to_string(static_cast<long>(check.latest * 1e6)));
  RecordProperty("later_than_a_tick", std::to_string(check.late));
  std::printf("%zu writes later than a tick and the jitter, each right behind the one before (the longest from the later of "
              "its tick and the write before: %.1f us)\n", check.behind, check.widest_follow * 1e6);
  std::vector<double> lates = check.lates;
  std::sort(lates.begin(), lates.end());
  std::printf("%zu writes checked, from %.1f to %.1f us after their time (median %.1f, 95 %% within %.1f), %zu more than "
              "a tick after\n", check.writes, check.earliest * 1e6, check.latest * 1e6, lates[lates.size() / 2] * 1e6,
              lates[lates.size() * 95 / 100] * 1e6, check.late);
  // The stop: keys off on all eight channels, the song's OKI channels stopped.
  std::vector<uint8_t> key_offs;
  for (size_t i = stop; i < again; ++i) {
    if (tapped[i].kind == Tapped::kYm && tapped[i].reg == 0x08) key_offs.push_back(tapped[i].value);
  }
  EXPECT_EQ(key_offs, (std::vector<uint8_t>{7, 6, 5, 4, 3, 2, 1, 0}));
  EXPECT_EQ(OkiWritesBetween(tapped, stop, again), (std::vector<uint8_t>{0x48}));
  EXPECT_EQ(OkiWritesBetween(tapped, again, tapped.size()), (std::vector<uint8_t>{0x40, 0x83, 0x80}))
      << "with no song, the effect on channel 4";
  // The driver's time a tick: from each tick mark 1 to its mark 2.
  double busiest = 0, sum = 0;
  size_t ticks = 0;
  for (size_t i = song; i + 1 < stop; ++i) {
    if (tapped[i].kind != Tapped::kMark || tapped[i].value != 1) continue;
    size_t k = i + 1;
    while (k < stop && tapped[k].kind != Tapped::kMark) ++k;
    if (k == stop) break;
    const double states = (tapped[k].time - tapped[i].time) * kZ80Clock;
    busiest = std::max(busiest, states);
    sum += states;
    ++ticks;
  }
  std::printf("%zu ticks: the busiest %.0f T-states, the mean %.0f (a tick is %.0f)\n", ticks, busiest, sum / static_cast<double>(ticks),
              kTick * kZ80Clock);
  RecordProperty("busiest_tick_t_states", std::to_string(static_cast<long>(busiest)));
  RecordProperty("mean_tick_t_states", std::to_string(static_cast<long>(sum / static_cast<double>(ticks))));
}

}  // namespace

namespace {

// The example build's set (examples/build_rom_set.sh): its own song,
// song.vgm, made by make_song.py from song.notes, played from its command
// on (the 68000 sends it once the voice at boot has been said), every write
// in its tick, through the loop.
TEST(SongBoard, TheExampleSetPlaysItsSongThroughItsLoop) {
  REQUIRE_SOUND_BOARD_PROGRAMS();
  TempFolder out;
  const RunResult built = RunProgram("/bin/bash", {EXAMPLES_DIR "/build_rom_set.sh", BUILD_DIR, out.path});
  ASSERT_EQ(built.exit_status, 0) << built.output;
  TempFolder home;
  const RunResult mame = RunFfight(out.path, home.path, 13, {"-autoboot_script", TESTS_DIR "/song_tap.lua"},
                                   {"TAP_LOG=" + (out / "tap.log")});
  bool complete = false;
  const std::vector<Tapped> tapped = ReadTap(out / "tap.log", complete);
  ASSERT_TRUE(complete) << "mame ended with " << mame.exit_status << ":\n" << mame.output;
  const VgmMaker vgm = ReadYmVgm(ReadBytes(EXAMPLES_DIR "/song.vgm"));
  ASSERT_TRUE(vgm.loops);
  const SongCheck check = ExpectSongPlays(tapped, 0, tapped.size(), vgm, ReadBytes(out / "ffight/ff_18.11c"),
                                          ReadBytes(out / "ffight/ff_19.12c"));
  // Past the end of the song and into its loop.
  EXPECT_GT(check.writes, vgm.writes.size() + 100);
  EXPECT_GE(check.earliest, 0.0) << "a write came before its time";
  // The voice at boot: sound 1 on channel 4.
  std::vector<uint8_t> oki = OkiWritesBetween(tapped, 0, tapped.size());
  oki.resize(std::min<size_t>(oki.size(), 4));
  EXPECT_EQ(oki, (std::vector<uint8_t>{0x78, 0x40, 0x81, 0x80}));
}

}  // namespace

namespace {

// A stream of 50 KiB, which runs from the ROM's fixed half into bank 0 and
// bank 1 of its second half, and calls back at its end to its start.
TEST(SongBoard, AStreamPlaysOnThroughBothBanks) {
  REQUIRE_SOUND_BOARD_PROGRAMS();
  BoardRun run;
  const VgmMaker vgm = MakeSprawlingSong(16000);
  WriteBytes(run.folder / "wide.vgm", FinishVgm(vgm));
  const int seconds = static_cast<int>(vgm.samples / 44100) + 2;
  ASSERT_NO_FATAL_FAILURE(RunOnBoard(run, {"wide.vgm"}, "0.5:81", seconds));
  const SongCheck check = ExpectSongPlays(run.tapped, 0, run.tapped.size(), vgm, ReadBytes(run.folder / "ffight/ff_18.11c"),
                                          ReadBytes(run.folder / "ffight/ff_19.12c"));
  EXPECT_EQ(check.writes, vgm.writes.size());
  EXPECT_GE(check.earliest, 0.0) << "a write came before its time";
}

}  // namespace

namespace {

// The time of the song's first tick: the interrupt (its acknowledgement, a
// write to 0x14) before the first tick mark whose play makes a write.
double SongTickZero(const std::vector<Tapped>& tapped, size_t& first) {
  for (size_t i = 0; i + 1 < tapped.size(); ++i) {
    const Tapped& next = tapped[i + 1];
    if (tapped[i].kind == Tapped::kMark && tapped[i].value == 1 &&
        (next.kind == Tapped::kOki || (next.kind == Tapped::kYm && next.reg != 0x14))) {
      first = i;
      for (size_t k = i; k-- > 0;) {
        if (tapped[k].kind == Tapped::kYm && tapped[k].reg == 0x14) return tapped[k].time;
      }
    }
  }
  first = tapped.size();
  return 0;
}

// What the board plays sounds as MAME's own VGM player plays the same
// writes at the times the board made them: the board's recording and
// vgmplay's, compared in 1/3-octave bands over 80 ms frames.
TEST(SongBoard, SoundsAsVgmplayPlaysTheSameWritesAtTheBoardsTimes) {
  REQUIRE_SOUND_BOARD_PROGRAMS();
  BoardRun run;
  WriteBytes(run.folder / "song.vgm", ReadBytes(EXAMPLES_DIR "/song.vgm"));
  constexpr int kSeconds = 12;
  ASSERT_NO_FATAL_FAILURE(RunOnBoard(run, {"song.vgm"}, "0.5:81", kSeconds, {"-wavwrite", run.folder / "board.wav"}));
  size_t first = 0;
  const double tick_zero = SongTickZero(run.tapped, first);
  ASSERT_LT(first, run.tapped.size());
  VgmMaker heard;
  for (size_t i = first; i < run.tapped.size(); ++i) {
    const Tapped& entry = run.tapped[i];
    if (entry.kind != Tapped::kYm || (entry.reg >= 0x10 && entry.reg <= 0x14)) continue;
    const uint64_t sample = static_cast<uint64_t>(std::llround((entry.time - tick_zero) * 44100));
    if (sample > heard.samples) WaitSamples(heard, static_cast<uint32_t>(sample - heard.samples));
    YmWrite(heard, entry.reg, entry.value);
  }
  WaitSamples(heard, 44100);
  WriteBytes(run.folder / "heard.vgm", FinishVgm(heard));
  ASSERT_EQ(RecordVgmplay(run.folder / "heard.vgm", kSeconds, run.folder / "vgmplay.wav"), "");
  int board_rate = 0, vgmplay_rate = 0;
  const std::vector<double> board = ReadMonoSum(run.folder / "board.wav", board_rate);
  const std::vector<double> vgmplay = ReadMonoSum(run.folder / "vgmplay.wav", vgmplay_rate);
  ASSERT_EQ(board_rate, vgmplay_rate);
  const long expected = std::lround(tick_zero * board_rate);
  const long lag = BestLag(board, vgmplay, expected, board_rate / 20);
  const double seconds = 10.0;
  const BandComparison comparison = CompareInBands(board, vgmplay, lag, 0, seconds, board_rate);
  std::printf("board against vgmplay over %.0f s: %.1f dB overall, %.1f dB in the worst second (lag %ld samples, "
              "%+ld from the song's first tick; gain %.3f)\n", seconds, comparison.overall_db, comparison.worst_second_db,
              lag, lag - expected, comparison.gain);
  RecordProperty("overall_db", std::to_string(comparison.overall_db));
  RecordProperty("worst_second_db", std::to_string(comparison.worst_second_db));
  EXPECT_GE(comparison.overall_db, 25.0);
  EXPECT_GE(comparison.worst_second_db, 20.0);
}

}  // namespace

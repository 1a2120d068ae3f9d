// SongBank run as a user runs it, on VGM files the tests make: every write
// of a song at the first tick whose first write comes at or after its time
// (TickOfSample), pass after pass of its
// loop (read back from the sound ROM by the tests' own model of the driver),
// the stream's size against the VGM's, the songs' samples merged before the
// sounds, the refusals, the symbols and what it prints.
#include <gtest/gtest.h>

#include <map>

#include "tests/song_support.h"
#include "tests/test_support.h"

namespace {

constexpr uint64_t kTicksPerSecond = 999;  // 1.0012 ms a tick, rounded down

struct Bank {
  Bytes sound_rom, rom1, rom2;
};

Bank ReadBank(const TempFolder& folder) {
  return {ReadBytes(folder / "sound.rom"), ReadBytes(folder / "r1"), ReadBytes(folder / "r2")};
}

RunResult RunSongBank(const TempFolder& folder, const std::vector<std::string>& items,
                      const std::vector<std::string>& options = {}) {
  std::vector<std::string> arguments = options;
  for (const char* output : {"sound.rom", "r1", "r2"}) arguments.push_back(output);
  arguments.insert(arguments.end(), items.begin(), items.end());
  return RunProgram(SONGBANK_PATH, arguments, folder.path);
}

// The bytes phrase n plays in a bank of two ROM images.
Bytes PhraseBytes(const Bank& bank, int phrase) {
  Bytes all = bank.rom1;
  all.insert(all.end(), bank.rom2.begin(), bank.rom2.end());
  auto address = [&](size_t at) { return static_cast<size_t>(all[at] << 16 | all[at + 1] << 8 | all[at + 2]) & 0x3FFFF; };
  const size_t start = address(8 * static_cast<size_t>(phrase)), end = address(8 * static_cast<size_t>(phrase) + 3);
  if (start >= end) return {};
  return Bytes(all.begin() + static_cast<long>(start), all.begin() + static_cast<long>(end) + 1);
}

// The driver's writes equal the VGM's, in order, each at the first tick at
// or after its time; an OKI phrase start plays the bytes of the VGM's phrase.
void ExpectDriverPlays(const Bank& bank, int song, const VgmMaker& vgm, uint64_t seconds) {
  const uint64_t ticks = seconds * kTicksPerSecond;
  const std::vector<DriverWrite> played = ModelDriver(bank.sound_rom, song, ticks);
  std::vector<MadeWrite> expected = ExpectedWrites(vgm, seconds * 44100);
  while (!expected.empty() && TickOfSample(expected.back().sample) >= ticks) expected.pop_back();
  ASSERT_EQ(played.size(), expected.size());
  bool phrase_next = false;
  for (size_t i = 0; i < played.size(); ++i) {
    const MadeWrite& want = expected[i];
    const DriverWrite& got = played[i];
    SCOPED_TRACE("write " + std::to_string(i) + " at sample " + std::to_string(want.sample));
    ASSERT_EQ(got.tick, TickOfSample(want.sample));
    ASSERT_EQ(got.oki, want.oki);
    ASSERT_EQ(got.reg, want.reg);
    if (want.oki && !phrase_next && (want.value & 0x80) != 0) {
      ASSERT_EQ(PhraseBytes(bank, got.value & 0x7F), TrackerPhrase(want.value & 0x7F));
      phrase_next = true;
      continue;
    }
    if (want.oki) phrase_next = false;
    ASSERT_EQ(got.value, want.value);
  }
}

TEST(SongBank, EveryWriteAtTheFirstTickAtOrAfterItsTimeThroughTheLoops) {
  TempFolder folder;
  const VgmMaker vgm = MakeTrackerSong(96, 32, 0x08 | 0x40);
  WriteBytes(folder / "tune.vgm", FinishVgm(vgm));
  const RunResult run = RunSongBank(folder, {"tune.vgm"});
  ASSERT_EQ(run.exit_status, 0) << run.output;
  // 96 rows of 1001 samples and the 441 before them: 2.19 s, looping from
  // row 32; six seconds play the loop three times over.
  EXPECT_EQ(run.output.substr(0, run.output.find(',', run.output.find(',') + 1)), "tune.vgm: song 1, 0:02.19");
  ExpectDriverPlays(ReadBank(folder), 1, vgm, 6);
}

TEST(SongBank, ASongWithoutALoopEnds) {
  TempFolder folder;
  VgmMaker vgm = MakeTrackerSong(20, -1, 0);
  WriteBytes(folder / "once.vgm", FinishVgm(vgm));
  const RunResult run = RunSongBank(folder, {"once.vgm"});
  ASSERT_EQ(run.exit_status, 0) << run.output;
  EXPECT_NE(run.output.find("once.vgm: song 1, 0:00.46, no loop, "), std::string::npos) << run.output;
  ExpectDriverPlays(ReadBank(folder), 1, vgm, 2);
}

// Waits of every form and length, long silences split in the stream, and
// writes a sample apart: nothing drifts over ten minutes.
TEST(SongBank, WaitsOfEveryLengthDoNotDrift) {
  TempFolder folder;
  VgmMaker vgm;
  const uint32_t waits[] = {1, 2, 16, 17, 44, 45, 735, 882, 1000, 2047, 2048, 2049, 44100, 65535, 65536, 300000};
  for (int round = 0; round < 30; ++round) {
    for (uint32_t wait : waits) {
      YmWrite(vgm, 0x28, static_cast<uint8_t>(wait & 0x7F));
      WaitSamples(vgm, wait + static_cast<uint32_t>(round));
    }
  }
  YmWrite(vgm, 0x08, 0);
  WriteBytes(folder / "waits.vgm", FinishVgm(vgm));
  const RunResult run = RunSongBank(folder, {"waits.vgm"});
  ASSERT_EQ(run.exit_status, 0) << run.output;
  ExpectDriverPlays(ReadBank(folder), 1, vgm, vgm.samples / 44100 + 2);
}

// A tracker's song of three minutes, its bars repeating as music does: the
// sound ROM holds it in at most a quarter of its VGM command bytes plus
// 4 KiB for the driver.
TEST(SongBank, ARepeatingSongTakesAQuarterOfItsCommandBytes) {
  TempFolder folder;
  const VgmMaker vgm = MakeTrackerSong(180 * 44 + 32, 64, 0x08);
  WriteBytes(folder / "long.vgm", FinishVgm(vgm));
  const RunResult run = RunSongBank(folder, {"long.vgm"});
  ASSERT_EQ(run.exit_status, 0) << run.output;
  size_t command_bytes = vgm.commands.size() + 1;
  command_bytes -= 15 + 0x400 + TrackerPhrase(1).size() + TrackerPhrase(2).size();  // the data block
  const size_t used = std::stoul(run.output.substr(run.output.find("sound ROM ") + 10));
  EXPECT_LE(used, command_bytes / 4 + 4096) << run.output << command_bytes << " command bytes";
  RecordProperty("command_bytes", std::to_string(command_bytes));
  RecordProperty("sound_rom_bytes", std::to_string(used));
  ExpectDriverPlays(ReadBank(folder), 1, vgm, 20);
}

// A stream past 0x8000, into both banks of the ROM's second half.
TEST(SongBank, AStreamRunsOnIntoTheBankedHalf) {
  TempFolder folder;
  const VgmMaker vgm = MakeSprawlingSong(16000);
  WriteBytes(folder / "wide.vgm", FinishVgm(vgm));
  const RunResult run = RunSongBank(folder, {"wide.vgm"});
  ASSERT_EQ(run.exit_status, 0) << run.output;
  const size_t used = std::stoul(run.output.substr(run.output.find("sound ROM ") + 10));
  EXPECT_GT(used, 0xC000u) << run.output;
  ExpectDriverPlays(ReadBank(folder), 1, vgm, vgm.samples / 44100 + 1);
}

// Two songs that play the same phrases and a sound: each sample once, the
// sound after them, and each song's effect channel the highest it leaves
// alone.
TEST(SongBank, SamplesOnceEachThenTheSounds) {
  TempFolder folder;
  const VgmMaker first = MakeTrackerSong(24, 8, 0x08 | 0x40);
  const VgmMaker second = MakeTrackerSong(16, 0, 0x08 | 0x10 | 0x20 | 0x40);
  WriteBytes(folder / "a.vgm", FinishVgm(first));
  WriteBytes(folder / "b.vgm", FinishVgm(second));
  // A sound: 2000 samples of a square wave at 7575 Hz, 16-bit WAV.
  Bytes wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
               0x97, 0x1D, 0, 0, 0x2E, 0x3B, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 0xA0, 0x0F, 0, 0};
  for (int i = 0; i < 2000; ++i) {
    const int16_t sample = (i / 20) % 2 == 0 ? 8000 : -8000;
    wav.push_back(static_cast<uint8_t>(sample & 0xFF));
    wav.push_back(static_cast<uint8_t>(sample >> 8 & 0xFF));
  }
  const uint32_t riff = static_cast<uint32_t>(wav.size() - 8);
  for (int b = 0; b < 4; ++b) wav[4 + static_cast<size_t>(b)] = static_cast<uint8_t>(riff >> (8 * b));
  WriteBytes(folder / "beep.wav", wav);
  const RunResult run = RunSongBank(folder, {"a.vgm", "beep.wav", "b.vgm"}, {"--symbols", "sounds.h"});
  ASSERT_EQ(run.exit_status, 0) << run.output;
  const Bank bank = ReadBank(folder);
  EXPECT_EQ(PhraseBytes(bank, 1), TrackerPhrase(1));
  EXPECT_EQ(PhraseBytes(bank, 2), TrackerPhrase(2));
  EXPECT_EQ(PhraseBytes(bank, 3).size(), 1000u);  // the sound: 2000 nibbles
  EXPECT_TRUE(PhraseBytes(bank, 4).empty());
  const size_t samples_bytes = TrackerPhrase(1).size() + TrackerPhrase(2).size() + 1000;
  EXPECT_NE(run.output.find("a.vgm: song 1, 0:00.55, loop from 0:00.19, "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(", 2 samples\nb.vgm: song 2, "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("beep.wav: phrase 3, 0.26 s, 1000 bytes, "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("2 songs, 1 sound; sound ROM "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(", samples " + std::to_string(samples_bytes) + " of 261120 bytes\n"), std::string::npos)
      << run.output;
  ExpectDriverPlays(bank, 1, first, 2);
  ExpectDriverPlays(bank, 2, second, 2);
  // The song table: song 1 plays on channels 1 and 4, its effects go to 3;
  // song 2 plays on all four, its effects go to 4.
  const size_t data = static_cast<size_t>(bank.sound_rom[4] | bank.sound_rom[5] << 8);
  const size_t songs = static_cast<size_t>(bank.sound_rom[data + 8] | bank.sound_rom[data + 9] << 8);
  EXPECT_EQ(bank.sound_rom[songs + 4], 0x20);
  EXPECT_EQ(bank.sound_rom[songs + 5], 0x48);
  EXPECT_EQ(bank.sound_rom[songs + 8 + 4], 0x40);
  EXPECT_EQ(bank.sound_rom[songs + 8 + 5], 0x78);
  const std::string symbols(reinterpret_cast<const char*>(ReadBytes(folder / "sounds.h").data()),
                            ReadBytes(folder / "sounds.h").size());
  for (const char* line : {"#define SONGS_A 0x81\n", "#define SONGS_B 0x82\n", "#define SOUNDS_BEEP 0x1\n",
                           "#define STOP_SONG 0x80\n", "#define STOP_ALL 0x0\n", "#define SONG_COUNT 2\n"}) {
    EXPECT_NE(symbols.find(line), std::string::npos) << line << symbols;
  }
}

// A packed song (.vgz) is the same song.
TEST(SongBank, APackedSongIsTheSameSong) {
  TempFolder folder;
  const Bytes vgm = FinishVgm(MakeTrackerSong(40, 8, 0x08));
  WriteBytes(folder / "plain.vgm", vgm);
  ASSERT_EQ(RunProgram("/bin/sh", {"-c", "gzip -9 -c plain.vgm > packed.vgz"}, folder.path).exit_status, 0);
  ASSERT_EQ(RunSongBank(folder, {"plain.vgm"}).exit_status, 0);
  const Bank plain = ReadBank(folder);
  ASSERT_EQ(RunSongBank(folder, {"packed.vgz"}).exit_status, 0);
  const Bank packed = ReadBank(folder);
  EXPECT_EQ(plain.sound_rom, packed.sound_rom);
  EXPECT_EQ(plain.rom1, packed.rom1);
}

// Each refusal is one line naming the problem and the file, exit status 1,
// and nothing written.
struct Refused {
  const char* name;
  Bytes (*make)();
  const char* line;
};

Bytes Plain() { return FinishVgm(MakeTrackerSong(4, -1, 0)); }
void Set32(Bytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

const Refused kRefusals[] = {
    {"NotAVgm", [] { return Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0}; },
     "song.vgm is not a VGM file: it does not begin with \"Vgm \".\n"},
    {"OldVersion", [] { Bytes b = Plain(); Set32(b, 8, 0x110); return b; },
     "song.vgm is VGM version 1.10; SongBank reads versions 1.50 to 1.71.\n"},
    {"DataOffsetPastTheEnd", [] { Bytes b = Plain(); Set32(b, 0x34, 0x100000); return b; },
     "song.vgm is damaged: its data offset 0x100000 is past its end (#SIZE# bytes).\n"},
    {"LoopOffsetPastTheEnd", [] { Bytes b = Plain(); Set32(b, 0x1C, 0x100000); return b; },
     "song.vgm is damaged: its loop offset 0x100000 is past its end (#SIZE# bytes).\n"},
    {"CommandCutShort", [] { Bytes b = Plain(); b.resize(b.size() - 1); b.insert(b.end(), {0x54, 0x20}); return b; },
     "song.vgm is damaged: the command 0x54 at 0x#AT# is cut short.\n"},
    {"NoEnd", [] { Bytes b = Plain(); b.pop_back(); return b; },
     "song.vgm is damaged: its commands end without the end command 0x66.\n"},
    {"DataBlockPastTheEnd", [] {
       Bytes b = Plain();
       b.pop_back();
       b.insert(b.end(), {0x67, 0x66, 0x8B, 0x00, 0x10, 0x00, 0x00, 0, 0, 0, 0});
       return b;
     },
     "song.vgm is damaged: the data block at 0x#AT# of 4096 bytes runs past its end.\n"},
    {"Ym2612Clock", [] { Bytes b = Plain(); Set32(b, 0x2C, 7670453); return b; },
     "song.vgm uses a YM2612 (its clock at 0x2C in the header), which the board lacks: it has a YM2151 and an OKIM6295.\n"},
    {"Sn76489Command", [] { Bytes b = Plain(); b.insert(b.end() - 1, {0x50, 0x9F}); return b; },
     "song.vgm uses a SN76489 (the command 0x50 at 0x#AT#), which the board lacks: it has a YM2151 and an OKIM6295.\n"},
    {"SecondYm2151", [] { Bytes b = Plain(); b.insert(b.end() - 1, {0xA4, 0x28, 0x10}); return b; },
     "song.vgm uses a second YM2151 (the command 0xA4 at 0x#AT#), which the board lacks: it has a YM2151 and an OKIM6295.\n"},
    {"Ym2151Clock", [] { Bytes b = Plain(); Set32(b, 0x30, 4000000); return b; },
     "song.vgm has a YM2151 clock of 4000000 Hz; the board's runs at 3579545 Hz.\n"},
    {"OkiClock", [] { Bytes b = Plain(); Set32(b, 0x98, 1056000); return b; },
     "song.vgm has an OKIM6295 clock of 1056000 Hz; the board's runs at 1000000 Hz.\n"},
};

class SongBankRefusal : public testing::TestWithParam<Refused> {};
void PrintTo(const Refused& refused, std::ostream* out) { *out << refused.name; }

TEST_P(SongBankRefusal, OneLineAndNothingWritten) {
  TempFolder folder;
  const Bytes song = GetParam().make();
  WriteBytes(folder / "song.vgm", song);
  WriteBytes(folder / "r1", {1, 2, 3});
  std::string line = GetParam().line;
  auto fill = [&](const std::string& mark, const std::string& value) {
    const size_t at = line.find(mark);
    if (at != std::string::npos) line.replace(at, mark.size(), value);
  };
  fill("#SIZE#", std::to_string(song.size()));
  char at[16];
  std::snprintf(at, sizeof at, "%zX", song.size() - (std::string(GetParam().name) == "DataBlockPastTheEnd" ? 11 : 0) -
                                          (std::string(GetParam().name) == "CommandCutShort" ? 2 : 0) -
                                          (std::string(GetParam().name) == "Sn76489Command" ? 3 : 0) -
                                          (std::string(GetParam().name) == "SecondYm2151" ? 4 : 0));
  fill("#AT#", at);
  const RunResult run = RunSongBank(folder, {"song.vgm"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, line);
  EXPECT_EQ(FolderEntries(folder.path), (std::vector<std::string>{"r1", "song.vgm"}));
  EXPECT_TRUE(SameBytes(ReadBytes(folder / "r1"), (Bytes{1, 2, 3})));
}

INSTANTIATE_TEST_SUITE_P(Damaged, SongBankRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refused>& refused) { return refused.param.name; });

TEST(SongBank, MoreSongsThanTheDriverPlaysAreRefused) {
  TempFolder folder;
  WriteBytes(folder / "s.vgm", Plain());
  std::vector<std::string> items(128, "s.vgm");
  const RunResult run = RunSongBank(folder, items);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, "128 songs are more than the 127 the driver plays.\n");
}

TEST(SongBank, SongsThatDoNotFitAreRefusedWithTheBytes) {
  TempFolder folder;
  // Writes that never repeat: each a value of its own, a wait between.
  VgmMaker vgm;
  uint32_t state = 12345;
  for (int i = 0; i < 40000; ++i) {
    state = state * 1103515245u + 12345u;
    YmWrite(vgm, static_cast<uint8_t>(0x20 + (state >> 8) % 0xE0), static_cast<uint8_t>(state >> 16));
    WaitSamples(vgm, 1 + (state >> 24) % 16);
  }
  WriteBytes(folder / "noise.vgm", FinishVgm(vgm));
  const RunResult run = RunSongBank(folder, {"noise.vgm"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output.rfind("The songs need ", 0), 0u) << run.output;
  EXPECT_NE(run.output.find(" bytes of the sound ROM, more than the 65536 it has (the driver and its tables take "),
            std::string::npos)
      << run.output;
  EXPECT_FALSE(FileExists(folder / "sound.rom"));
}

}  // namespace

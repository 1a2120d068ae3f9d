// SampleBank run as a user runs it: sound files written by sox (fixtures in
// fixtures/sound, remade by fixtures/make_sound_fixtures.sh) into the two
// sample ROM images, read back with a decoder written apart from the
// program's, and every refusal.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "tests/oki_reference.h"
#include "common/options.h"
#include "tests/test_support.h"

namespace {

// Runs the SampleBank program in temporary folders and judges it by its exit status, its printed
// lines and the files it leaves. The two ROM images are joined into one bank, the phrase table
// gives the byte ranges, and a reference decoder turns these into samples to compare with a
// computed sine or with the preview files. ParseLine takes the figures the program prints for a
// phrase, so they can be checked against the bank. The failure tests put known bytes in place of
// the outputs first and expect to find them unchanged afterwards.
constexpr double kChipRate = 1000000.0 / 132.0;
constexpr size_t kRomSize = 131072;
const std::string kSounds = std::string(FIXTURE_DIR) + "/sound/";

RunResult SampleBank(const TempFolder& folder, const std::vector<std::string>& arguments) {
  return RunProgram(SAMPLEBANK_PATH, arguments, folder.path);
}

// The 256 KiB bank: Rom1 then Rom2.
Bytes ReadBank(const TempFolder& folder) {
  Bytes first = ReadBytes(folder / "r1"), second = ReadBytes(folder / "r2");
  // Both images must have their full size, however little sound there is. Joined, they make the
  // addresses run on: 0x20000 is the first byte of r2.
  EXPECT_EQ(first.size(), kRomSize);
  EXPECT_EQ(second.size(), kRomSize);
  return first + second;
}

// The signal-to-noise ratio of played against a sine of 440 Hz of this
// amplitude at this rate, over the first count samples.
double SineSnr(const std::vector<int>& played, size_t count, double amplitude, double rate) {
  // The reference sine starts at phase 0 on the first sample, so leading silence has to be removed
  // from played before the call. The loop also stops where played ends.
  double signal = 0, noise = 0;
  for (size_t i = 0; i < count && i < played.size(); ++i) {
    const double wanted = amplitude * std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / rate);
    signal += wanted * wanted;
    noise += (wanted - played[i]) * (wanted - played[i]);
  }
  // The ratio is one of energies, hence 10 and not 20: the 18 dB that the tests ask for means a
  // signal energy about 63 times that of the error.
  return 10 * std::log10(signal / noise);
}

struct Parsed {
  size_t bytes = 0;
  double seconds = 0, snr = 0;
};

// "NAME: phrase N, S.SS s, B bytes, X.X dB", a whole line of the output.
bool ParseLine(const std::string& output, const std::string& name, int phrase, Parsed& parsed) {
  const std::string start = name + ": phrase " + std::to_string(phrase) + ", ";
  for (size_t at = 0; at < output.size();) {
    const size_t end = std::min(output.find('\n', at), output.size());
    const std::string text = output.substr(at, end - at);
    at = end + 1;
    if (text.compare(0, start.size(), start) != 0) continue;
    char seconds[32] = {}, snr[32] = {};
    unsigned long bytes = 0;
    int used = 0;
    const std::string rest = text.substr(start.size());
    if (std::sscanf(rest.c_str(), "%31[0-9.] s, %lu bytes, %31[-0-9.] dB%n", seconds, &bytes, snr, &used) != 3 ||
        static_cast<size_t>(used) != rest.size() || end == output.size()) {
      continue;
    }
    parsed.seconds = std::stod(seconds);
    parsed.bytes = bytes;
    parsed.snr = std::stod(snr);
    return true;
  }
  return false;
}

struct FixtureCase {
  const char* file;
  double amplitude;  // of the 440 Hz tone, in chip units
};

// Every kind of file: one tenth of a second of the tone, as phrase 1 from
// 0x400, playing as the tone at the chip's rate.
TEST(SampleBank, ReadsEveryKindOfSoundFile) {
  // Full scale is 2048 in chip units, so 1024 is a tone at half of it; the stereo file is expected
  // at 0.495 of it, about 1014.
  const FixtureCase cases[] = {
      {"wav8_8000.wav", 1024},   {"wav16_22050.wav", 1024}, {"wav24_44100.wav", 1024}, {"wav32_48000.wav", 1024},
      {"float_44100.wav", 1024}, {"stereo_48000.wav", 0.495 * 2048}, {"tone.flac", 1024}, {"tone.ogg", 1024},
  };
  for (const FixtureCase& c : cases) {
    SCOPED_TRACE(c.file);
    TempFolder folder;
    const std::string sound = kSounds + c.file;
    const RunResult run = SampleBank(folder, {"r1", "r2", sound});
    ASSERT_EQ(run.exit_status, 0) << run.output;
    Parsed parsed;
    ASSERT_TRUE(ParseLine(run.output, sound, 1, parsed)) << run.output;
    EXPECT_EQ(parsed.seconds, 0.10);
    // 0.1 s at 7575.76 Hz: 758 samples, 379 bytes (Ogg Vorbis may round its length).
    EXPECT_NEAR(static_cast<double>(parsed.bytes), 379, 1);
    // 261120 is the bank of 262144 bytes less the 1024 bytes of the phrase table.
    EXPECT_NE(run.output.find("\n1 phrase, " + std::to_string(parsed.bytes) + " of 261120 bytes\n"), std::string::npos)
        << run.output;
    const Bytes bank = ReadBank(folder);
    const ReferencePhrase entry = ReferencePhraseEntry(bank, 1);
    EXPECT_EQ(entry.start, 0x400u);
    // The end address is that of the last byte: 379 bytes from 0x400 end at 0x57A.
    EXPECT_EQ(entry.end, 0x400u + parsed.bytes - 1);
    EXPECT_EQ(Bytes(bank.begin(), bank.begin() + 8), Bytes(8, 0)) << "phrase 0 unused";
    // Phrase 1 has its six address bytes at 8 to 13. The zeros checked from 14 on are its two last
    // bytes and the entries after it.
    EXPECT_EQ(Bytes(bank.begin() + 14, bank.begin() + 0x400), Bytes(0x400 - 14, 0)) << "phrases 2 to 127 empty";
    // The rest of the bank must be zero, so nothing but the phrase itself is stored.
    EXPECT_EQ(Bytes(bank.begin() + 0x400 + static_cast<long>(parsed.bytes), bank.end()),
              Bytes(bank.size() - 0x400 - parsed.bytes, 0));
    const std::vector<int> played = ReferenceOkiDecode(bank.data() + 0x400, parsed.bytes);
    // Leave out the resampler's edges.
    EXPECT_GT(SineSnr(played, 740, c.amplitude, kChipRate), 18.0);
    EXPECT_GT(parsed.snr, 18.0);
  }
}

std::vector<int16_t> ReadPreview(const std::string& path, int& rate) {
  // libsndfile wants the format field to be 0 when a file is opened for reading, so the structure
  // is cleared.
  SF_INFO info = {};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  std::vector<int16_t> samples;
  // A file that can't be opened gives an empty vector and leaves rate alone; the caller's
  // comparison of sizes then fails.
  if (file == nullptr) return samples;
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  rate = info.samplerate;
  samples.resize(static_cast<size_t>(info.frames));
  EXPECT_EQ(sf_readf_short(file, samples.data(), info.frames), info.frames);
  sf_close(file);
  return samples;
}

// Phrases one after another from 0x400, and the previews hold what the
// ROM images play, every nibble, decoded apart from the program.
TEST(SampleBank, PhrasesInOrderAndPreviewsOfWhatThePhrasesPlay) {
  for (const char* rate : {"7575", "6060"}) {
    SCOPED_TRACE(rate);
    TempFolder folder;
    const std::vector<std::string> names = {"wav8_8000.wav", "tone.flac", "padded.wav"};
    std::vector<std::string> arguments = {"--rate", rate, "--preview", "heard", "r1", "r2"};
    for (const std::string& name : names) arguments.push_back(kSounds + name);
    const RunResult run = SampleBank(folder, arguments);
    ASSERT_EQ(run.exit_status, 0) << run.output;
    const Bytes bank = ReadBank(folder);
    // Carries the address expected for the next phrase. Each phrase has to start on the byte after
    // the one before it, without a gap.
    uint32_t next = 0x400;
    for (int phrase = 1; phrase <= 3; ++phrase) {
      const std::string& name = names[static_cast<size_t>(phrase - 1)];
      Parsed parsed;
      ASSERT_TRUE(ParseLine(run.output, kSounds + name, phrase, parsed)) << run.output;
      const ReferencePhrase entry = ReferencePhraseEntry(bank, phrase);
      EXPECT_EQ(entry.start, next);
      EXPECT_EQ(entry.end, next + parsed.bytes - 1);
      next = entry.end + 1;
      // The preview's name is built from the phrase number and the sound's name up to its first
      // dot, as in heard/001-wav8_8000.wav.
      const std::string stem = name.substr(0, name.find('.'));
      int preview_rate = 0;
      const std::vector<int16_t> preview = ReadPreview(folder / ("heard/00" + std::to_string(phrase) + "-" + stem + ".wav"), preview_rate);
      // The option's number is cut off, while the WAV header has the rounded rate: 1000000 / 132
      // is 7575.76, given as 7575 and written as 7576.
      EXPECT_EQ(preview_rate, std::string(rate) == "7575" ? 7576 : 6061);
      const std::vector<int> played = ReferenceOkiDecode(bank.data() + entry.start, entry.end - entry.start + 1);
      ASSERT_EQ(preview.size(), played.size());
      // The chip's 12-bit values are scaled by 16 to fill 16 bits: 2047 becomes 32752, and -2048
      // becomes -32768, which still fits.
      for (size_t i = 0; i < played.size(); ++i) ASSERT_EQ(preview[i], played[i] * 16) << "sample " << i;
    }
    EXPECT_EQ(FolderEntries(folder / "heard").size(), 3u);
    EXPECT_NE(run.output.find("\n3 phrases, " + std::to_string(next - 0x400) + " of 261120 bytes\n"), std::string::npos)
        << run.output;
  }
}

// The amplitude and the bytes are what the options should make of the file, not what it holds.
struct LevelCase {
  std::vector<std::string> options;
  const char* file;
  double amplitude;
  size_t bytes;
};

// --normalize, --gain and --trim.
TEST(SampleBank, LevelAndTrimOptions) {
  // 6.0206 dB is a factor of 2, so the tone of 1024 goes to 512 or to 2048. The two gain cases
  // also cover both spellings, with a space and with an equals sign.
  const LevelCase cases[] = {
      {{}, "padded.wav", 1024, 758},  // 0.2 s with its silence
      {{"--trim"}, "padded.wav", 1024, 379},
      {{"--normalize"}, "wav16_22050.wav", 2047, 379},
      {{"--gain", "-6.0206"}, "wav16_22050.wav", 512, 379},
      {{"--gain=6.0206"}, "wav16_22050.wav", 2048, 379},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.options.empty() ? c.file : c.options[0]);
    TempFolder folder;
    std::vector<std::string> arguments = c.options;
    for (const char* argument : {"r1", "r2"}) arguments.push_back(argument);
    arguments.push_back(kSounds + c.file);
    const RunResult run = SampleBank(folder, arguments);
    ASSERT_EQ(run.exit_status, 0) << run.output;
    Parsed parsed;
    ASSERT_TRUE(ParseLine(run.output, kSounds + c.file, 1, parsed)) << run.output;
    EXPECT_NEAR(static_cast<double>(parsed.bytes), static_cast<double>(c.bytes), 1);
    const Bytes bank = ReadBank(folder);
    std::vector<int> played = ReferenceOkiDecode(bank.data() + 0x400, parsed.bytes);
    // played has two samples a byte, so this drops 379 samples, or 0.05 s. The tone then starts at
    // index 0, where SineSnr expects it.
    if (c.options.empty()) played.erase(played.begin(), played.begin() + 379);  // the leading silence
    EXPECT_GT(SineSnr(played, 360, c.amplitude, kChipRate), 18.0);
  }
}

// A WAV of 16-bit mono samples put together field by field.
Bytes MakeWav(uint32_t rate, const std::vector<int16_t>& samples, uint32_t claimed_data_size = UINT32_MAX) {
  const uint32_t data_size = static_cast<uint32_t>(2 * samples.size());
  // The largest 32-bit value stands for no claim, and the header then gives the real size. A
  // different claim changes both size fields but not the samples that follow.
  const uint32_t claimed = claimed_data_size == UINT32_MAX ? data_size : claimed_data_size;
  auto le32 = [](uint32_t v) { return Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; };
  auto le16 = [](uint32_t v) { return Bytes{uint8_t(v), uint8_t(v >> 8)}; };
  // The RIFF size counts what follows it: 4 bytes of WAVE, 24 of the fmt chunk and 8 of the data
  // chunk's head make 36, plus the samples.
  Bytes wav = Bytes{'R', 'I', 'F', 'F'} + le32(36 + claimed) + Bytes{'W', 'A', 'V', 'E', 'f', 'm', 't', ' '} + le32(16) +
              le16(1) + le16(1) + le32(rate) + le32(rate * 2) + le16(2) + le16(16) + Bytes{'d', 'a', 't', 'a'} + le32(claimed);
  for (int16_t sample : samples) {
    wav.push_back(static_cast<uint8_t>(sample));
    // The cast to unsigned comes before the shift so that no sign bits are shifted in: -2 is
    // 0xFFFE and is written as FE FF.
    wav.push_back(static_cast<uint8_t>(static_cast<uint16_t>(sample) >> 8));
  }
  return wav;
}

struct NominalRateCase {
  uint32_t file_rate;
  const char* chip_rate;  // --rate
  bool as_it_is;          // taken sample for sample, else resampled
};

// A WAV at the chip's rate rounded down or up (7575 or 7576 Hz, with --rate
// 6060 6060 or 6061) is taken sample for sample: (N + 1) / 2 bytes, and what
// the chip plays, the preview too, follows the file's own samples; any
// other rate is resampled. The file: tones of 1000 and 3300 Hz over 2 s
// (an odd count), which a stretch by 1.0001 would move half a period off by
// the end, and which a resampler's low-pass would soften.
TEST(SampleBank, SoundsAtTheChipsNominalRateAreTakenAsTheyAre) {
  const NominalRateCase cases[] = {
      {7575, "7575", true}, {7576, "7575", true}, {6060, "6060", true},  {6061, "6060", true},
      {7574, "7575", false}, {7577, "7575", false}, {6060, "7575", false}, {7575, "6060", false},
  };
  constexpr size_t kCount = 15151;
  for (const NominalRateCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.file_rate) + " Hz, --rate " + c.chip_rate);
    std::vector<int16_t> samples(kCount);
    for (size_t i = 0; i < kCount; ++i) {
      const double t = static_cast<double>(i) / c.file_rate;
      samples[i] = static_cast<int16_t>(std::lround(6000 * std::sin(2 * M_PI * 1000 * t) + 4000 * std::sin(2 * M_PI * 3300 * t)));
    }
    TempFolder folder;
    WriteBytes(folder / "sound.wav", MakeWav(c.file_rate, samples));
    const RunResult run = SampleBank(folder, {"--fast", "--rate", c.chip_rate, "--preview", "heard", "r1", "r2", "sound.wav"});
    ASSERT_EQ(run.exit_status, 0) << run.output;
    Parsed parsed;
    ASSERT_TRUE(ParseLine(run.output, "sound.wav", 1, parsed)) << run.output;
    if (!c.as_it_is) {
      EXPECT_NE(parsed.bytes, (kCount + 1) / 2);
      continue;
    }
    ASSERT_EQ(parsed.bytes, (kCount + 1) / 2);
    const Bytes bank = ReadBank(folder);
    const std::vector<int> played = ReferenceOkiDecode(bank.data() + 0x400, parsed.bytes);
    int preview_rate = 0;
    const std::vector<int16_t> preview = ReadPreview(folder / "heard/001-sound.wav", preview_rate);
    ASSERT_EQ(preview.size(), played.size());
    double signal = 0, noise = 0, preview_noise = 0;
    for (size_t i = 0; i < kCount; ++i) {
      const double wanted = samples[i] / 16.0;  // chip units
      signal += wanted * wanted;
      noise += (wanted - played[i]) * (wanted - played[i]);
      preview_noise += (wanted - preview[i] / 16.0) * (wanted - preview[i] / 16.0);
    }
    EXPECT_GT(10 * std::log10(signal / noise), 15.0);
    EXPECT_EQ(preview_noise, noise);
    EXPECT_NEAR(parsed.snr, 10 * std::log10(signal / noise), 0.06);
  }
}

struct RefusalCase {
  const char* what;
  std::vector<std::string> arguments;  // "@name" is the file made in the folder
  std::string line;                    // the whole output; a trailing '*' matches the rest of the line
};

TEST(SampleBank, RefusalsLeaveEveryFileAsItWas) {
  const std::string tone = kSounds + "wav16_22050.wav";
  std::vector<std::string> too_many = {"r1", "r2"};
  for (int i = 0; i < 128; ++i) too_many.push_back(tone);
  const RefusalCase cases[] = {
      {"128 sounds", too_many, "128 sounds are more than the 127 phrases the chip plays.\n"},
      {"unknown option", {"--frob", "r1", "r2", tone}, "Unknown option --frob; SampleBank --help lists the options.\n"},
      {"a rate the chip lacks", {"--rate", "8000", "r1", "r2", tone}, "--rate must be 7575 or 6060, not \"8000\".\n"},
      {"gain not a number", {"--gain", "loud", "r1", "r2", tone}, "--gain must be a number of dB from -96 to 96, not \"loud\".\n"},
      {"gain too large", {"--gain", "120", "r1", "r2", tone}, "--gain must be a number of dB from -96 to 96, not \"120\".\n"},
      {"gain and normalize", {"--normalize", "--gain", "3", "r1", "r2", tone},
       "--gain and --normalize don't go together: --normalize sets each sound's level itself.\n"},
      {"empty preview folder", {"--preview=", "r1", "r2", tone}, "--preview has an empty folder name.\n"},
      {"empty Rom2 name", {"r1", "", tone}, "Rom2 has an empty file name.\n"},
      {"missing sound", {"r1", "r2", "@gone.wav"}, "Unable to open @gone.wav: No such file or directory.\n"},
      {"not a sound file", {"r1", "r2", "@text.wav"}, "@text.wav is not a sound file libsndfile reads: *"},
      {"a format libsndfile reads", {"r1", "r2", kSounds + "tone.aiff"},
       kSounds + "tone.aiff is not WAV of integer or float PCM, FLAC or Ogg Vorbis.\n"},
      {"no samples", {"r1", "r2", "@empty.wav"}, "@empty.wav is empty, nothing to play.\n"},
      {"silence with --trim", {"--trim", "r1", "r2", "@silent.wav"}, "@silent.wav holds nothing but silence, nothing to play.\n"},
      {"too short", {"r1", "r2", "@short.wav"}, "@short.wav is 3 samples at 7575 Hz, shorter than the 4 a phrase needs.\n"},
      // 70 s at 7576 Hz, taken as it is: 265160 bytes; the tone 379.
      {"too long for the bank", {"r1", "r2", "@long.wav", tone},
       "The sounds need 265539 bytes, more than the 261120 of the bank: it holds 68.9 s at 7575 Hz.\n"},
      {"a ROM image that is a sound", {"r1", "r2", tone, "r2"},
       "Rom2 r2 is the same file as Sound2 r2; an output must not overwrite an input.\n"},
      {"truncated FLAC", {"r1", "r2", "@cut.flac"}, "@cut.flac could not be read to its end *"},
      {"a float sample that is no number", {"r1", "r2", "@nan.wav"}, "@nan.wav holds a sample that is not a number (frame 100).\n"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    WriteBytes(folder / "text.wav", Bytes{'h', 'e', 'l', 'l', 'o', '\n'} * 20);
    WriteBytes(folder / "empty.wav", MakeWav(8000, {}));
    WriteBytes(folder / "silent.wav", MakeWav(8000, std::vector<int16_t>(800, 10)));
    WriteBytes(folder / "short.wav", MakeWav(7576, {100, 200, 300}));
    WriteBytes(folder / "long.wav", MakeWav(7576, std::vector<int16_t>(7576 * 70, 1000)));
    const Bytes flac = ReadBytes(kSounds + "tone.flac");
    WriteBytes(folder / "cut.flac", Bytes(flac.begin(), flac.begin() + static_cast<long>(flac.size() / 2)));
    // The float fixture with sample 100 made a NaN.
    Bytes nan = ReadBytes(kSounds + "float_44100.wav");
    const std::string text(nan.begin(), nan.end());
    const size_t data = text.find("data") + 8 + 4 * 100;
    ASSERT_LT(data + 4, nan.size());
    nan[data] = 0x00, nan[data + 1] = 0x00, nan[data + 2] = 0xC0, nan[data + 3] = 0x7F;
    WriteBytes(folder / "nan.wav", nan);
    const Bytes before1 = PatternBytes(1000, 1), before2 = PatternBytes(77, 2);
    WriteBytes(folder / "r1", before1);
    WriteBytes(folder / "r2", before2);
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments) arguments.push_back(argument[0] == '@' ? folder / argument.substr(1) : argument);
    std::string line = c.line;
    for (size_t at; (at = line.find('@')) != std::string::npos;) line.replace(at, 1, folder.path + "/");
    const RunResult run = SampleBank(folder, arguments);
    EXPECT_EQ(run.exit_status, 1);
    if (!line.empty() && line.back() == '*') {
      EXPECT_EQ(run.output.substr(0, line.size() - 1), line.substr(0, line.size() - 1));
      EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    } else {
      EXPECT_EQ(run.output, line);
    }
    EXPECT_TRUE(SameBytes(ReadBytes(folder / "r1"), before1));
    EXPECT_TRUE(SameBytes(ReadBytes(folder / "r2"), before2));
    EXPECT_EQ(FolderEntries(folder.path).size(), 9u);
  }
}

// --symbols, --name and --depfile: a symbol per phrase from its file's name,
// the phrase count and the bytes used; the make rule of the ROM images and
// the symbols file from every sound.
TEST(SampleBank, SymbolsAndDependencyFile) {
  TempFolder folder;
  WriteBytes(folder / "jump.wav", ReadBytes(kSounds + "wav16_22050.wav"));
  WriteBytes(folder / "hit-2.flac", ReadBytes(kSounds + "tone.flac"));
  const RunResult run = SampleBank(folder, {"--symbols", "sfx.h", "--name", "SFX", "--depfile", "sfx.d", "r1", "r2",
                                            "jump.wav", "hit-2.flac"});
  ASSERT_EQ(run.exit_status, 0) << run.output;
  Parsed jump, hit;
  ASSERT_TRUE(ParseLine(run.output, "jump.wav", 1, jump) && ParseLine(run.output, "hit-2.flac", 2, hit)) << run.output;
  const std::string used = std::to_string(jump.bytes + hit.bytes);
  const Bytes header = ReadBytes(folder / "sfx.h");
  EXPECT_EQ(std::string(header.begin(), header.end()),
            std::string("/* SampleBank ") + ToolsVersion() + " wrote this from jump.wav. */\n#ifndef SFX_H\n#define SFX_H\n\n"
            "#define SFX_JUMP 1\n#define SFX_HIT_2 2\n#define SFX_PHRASES 2\n#define SFX_BYTES " + used +
                "\n\n#endif\n");
  const Bytes rule = ReadBytes(folder / "sfx.d");
  EXPECT_EQ(std::string(rule.begin(), rule.end()), "r1 r2 sfx.h: jump.wav hit-2.flac\njump.wav:\nhit-2.flac:\n");
  // Without --name the prefix is the symbols file's name, not the first
  // sound's.
  ASSERT_EQ(SampleBank(folder, {"--symbols", "sounds.h", "s1", "s2", "jump.wav", "hit-2.flac"}).exit_status, 0);
  const Bytes sounds = ReadBytes(folder / "sounds.h");
  EXPECT_EQ(std::string(sounds.begin(), sounds.end()),
            std::string("/* SampleBank ") + ToolsVersion() + " wrote this from jump.wav. */\n#ifndef SOUNDS_H\n"
            "#define SOUNDS_H\n\n#define SOUNDS_JUMP 1\n#define SOUNDS_HIT_2 2\n#define SOUNDS_PHRASES 2\n"
            "#define SOUNDS_BYTES " + used + "\n\n#endif\n");
  // Two sounds whose names make one symbol: refused, nothing written.
  const RunResult twice = SampleBank(folder, {"--symbols", "twice.h", "q1", "q2", "jump.wav", "jump.wav"});
  EXPECT_EQ(twice.exit_status, 1);
  EXPECT_EQ(twice.output, "Symbols JUMP and JUMP would both be TWICE_JUMP in twice.h.\n");
  EXPECT_FALSE(FileExists(folder / "q1") || FileExists(folder / "twice.h"));
}

// Every output of a run lands in one replacement, all or none: with the
// chip's full 127 phrases and their previews, a Rom2 that can't be written
// leaves every preview and both ROM images as they were.
TEST(SampleBank, AFailedRomImageWriteLeavesEveryPreviewAsItWas) {
  TempFolder folder;
  std::vector<std::string> arguments = {"--preview", "heard", "r1", "r2"};
  std::vector<std::string> previews;
  for (int i = 1; i <= 127; ++i) {
    char name[16], preview[32];
    std::snprintf(name, sizeof name, "s%03d.wav", i);
    std::snprintf(preview, sizeof preview, "heard/%03d-s%03d.wav", i, i);
    WriteBytes(folder / name, ReadBytes(kSounds + "wav8_8000.wav"));
    arguments.push_back(name);
    previews.push_back(preview);
  }
  const RunResult written = SampleBank(folder, arguments);
  ASSERT_EQ(written.exit_status, 0) << written.output;
  EXPECT_EQ(FolderEntries(folder / "heard").size(), 127u);
  for (const std::string& preview : previews) EXPECT_GT(ReadBytes(folder / preview).size(), 44u) << preview;

  // Old content everywhere, and Rom2 in a folder that refuses new files: as
  // root a tmpfs remounted read-only (root writes past permission bits).
  std::map<std::string, Bytes> before;
  for (size_t i = 0; i < previews.size(); ++i) before[previews[i]] = PatternBytes(50 + i, static_cast<uint32_t>(i));
  before["r1"] = PatternBytes(1000, 1);
  for (const auto& [name, bytes] : before) WriteBytes(folder / name, bytes);
  SmallDisk disk(1 << 20);
  TempFolder plain;
  std::string rom2_folder = plain.path;
  if (geteuid() == 0) {
    if (!disk.mounted) GTEST_SKIP() << "no read-only folder to be had (" << disk.why_not << ")";
    rom2_folder = disk.folder.path;
  }
  const Bytes old_rom2 = PatternBytes(77, 2);
  WriteBytes(rom2_folder + "/r2", old_rom2);
  if (geteuid() == 0) {
    ASSERT_TRUE(disk.MakeReadOnly()) << std::strerror(errno);
  } else {
    ASSERT_EQ(chmod(plain.path.c_str(), 0555), 0);
  }
  const std::string rom2 = rom2_folder + "/r2";
  arguments[3] = rom2;
  const RunResult refused = SampleBank(folder, arguments);
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(refused.output, "Unable to write " + rom2 + ": " + std::strerror(geteuid() == 0 ? EROFS : EACCES) + ".\n");
  for (const auto& [name, bytes] : before)
    EXPECT_TRUE(SameBytes(ReadBytes(folder / name), bytes)) << name << " changed";
  EXPECT_TRUE(SameBytes(ReadBytes(rom2), old_rom2));
  EXPECT_EQ(FolderEntries(folder / "heard").size(), 127u) << "a temporary file was left";
  EXPECT_EQ(FolderEntries(folder.path).size(), 127u + 3) << "a temporary file was left";
  EXPECT_EQ(FolderEntries(rom2_folder), std::vector<std::string>{"r2"});
  chmod(plain.path.c_str(), 0755);
}

// --fast: the same phrase table and length, other nibbles, no nearer the
// sound than the default search's.
TEST(SampleBank, FastSearch) {
  TempFolder best_folder, fast_folder;
  const std::string sound = kSounds + "padded.wav";
  const RunResult best = SampleBank(best_folder, {"r1", "r2", sound});
  const RunResult fast = SampleBank(fast_folder, {"--fast", "r1", "r2", sound});
  ASSERT_EQ(best.exit_status, 0) << best.output;
  ASSERT_EQ(fast.exit_status, 0) << fast.output;
  Parsed best_line, fast_line;
  ASSERT_TRUE(ParseLine(best.output, sound, 1, best_line)) << best.output;
  ASSERT_TRUE(ParseLine(fast.output, sound, 1, fast_line)) << fast.output;
  EXPECT_EQ(fast_line.bytes, best_line.bytes);
  EXPECT_LE(fast_line.snr, best_line.snr);
  const Bytes best_bank = ReadBank(best_folder), fast_bank = ReadBank(fast_folder);
  EXPECT_EQ(Bytes(fast_bank.begin(), fast_bank.begin() + 0x400), Bytes(best_bank.begin(), best_bank.begin() + 0x400));
  EXPECT_NE(fast_bank, best_bank);
}

TEST(SampleBank, UsageAndHelp) {
  TempFolder folder;
  const RunResult usage = SampleBank(folder, {"r1", "r2"});
  EXPECT_EQ(usage.exit_status, 1);
  EXPECT_EQ(usage.output, "Command syntax is: SampleBank [options] Rom1 Rom2 Sound1 [Sound2 ...]\n");
  const RunResult help = SampleBank(folder, {"--help"});
  EXPECT_EQ(help.exit_status, 0);
  for (const char* option : {"--rate", "--normalize", "--gain", "--trim", "--fast", "--preview"}) {
    EXPECT_NE(help.output.find(option), std::string::npos) << option;
  }
  EXPECT_TRUE(FolderEntries(folder.path).empty());
}

}  // namespace

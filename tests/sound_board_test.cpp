// The sample ROMs on the board: ROM sets whose start-up program asks the
// sound program (examples/sound.s) for phrase 1, run in MAME with -wavwrite.
// What MAME records is the chip's output, checked sample for sample against
// SampleBank's own decoding of the bank (its --preview), and the length it
// plays.
//
// What MAME's 48 kHz recording holds (found on MAME 0.251): the MSM6295's
// stream runs at 1 MHz / 132 taken as a whole number, 7575 Hz; each chip
// sample is held over the output periods it covers and each output sample is
// the average over its period, times 0.30 (the chip's route to the speaker)
// / 2048 (a voice's 12 bits) x 32768, truncated; both channels are the same.
// The phrase starts when the Z80 writes its command, at a time that is no
// whole number of output periods: the test finds it.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>

#include "tests/mame_support.h"
#include "tests/test_support.h"

namespace {

constexpr double kStreamRate = 7575.0;
constexpr double kOutputRate = 48000.0;
constexpr double kPeriod = kOutputRate / kStreamRate;  // output samples a chip sample
constexpr double kGain = 0.30 / 2048.0 * 32768.0;



// The samples of a 16-bit WAV: channel 0 of each frame, after checking that
// the others are the same.
std::vector<int> ReadMono(const std::string& path, int expected_rate) {
  SF_INFO info = {};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  std::vector<int> mono;
  EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
  if (file == nullptr) return mono;
  EXPECT_EQ(info.samplerate, expected_rate) << path;
  std::vector<short> frames(static_cast<size_t>(info.frames * info.channels));
  EXPECT_EQ(sf_readf_short(file, frames.data(), info.frames), info.frames) << path;
  sf_close(file);
  const size_t channels = static_cast<size_t>(info.channels);
  for (size_t frame = 0; frame < static_cast<size_t>(info.frames); ++frame) {
    for (size_t channel = 1; channel < channels; ++channel) {
      if (frames[frame * channels + channel] != frames[frame * channels]) {
        ADD_FAILURE() << path << ": channel " << channel << " differs from channel 0 at frame " << frame;
        return {};
      }
    }
    mono.push_back(frames[frame * channels]);
  }
  return mono;
}

// What the recording holds, before truncation, for the chip samples `signal`
// starting `start` output samples in: output sample k at model[k].
std::vector<double> ModelRecording(const std::vector<int>& signal, double start, size_t length) {
  std::vector<double> model(length, 0.0);
  for (size_t i = 0; i < signal.size(); ++i) {
    const double begin = start + static_cast<double>(i) * kPeriod, end = begin + kPeriod;
    for (long k = static_cast<long>(std::floor(begin)); k < static_cast<long>(std::ceil(end)); ++k) {
      if (k < 0 || static_cast<size_t>(k) >= length) continue;
      const double overlap = std::min(end, static_cast<double>(k + 1)) - std::max(begin, static_cast<double>(k));
      if (overlap > 0) model[static_cast<size_t>(k)] += signal[i] * overlap * kGain;
    }
  }
  return model;
}

double SquaredError(const std::vector<int>& recording, const std::vector<double>& model, size_t from, size_t to) {
  double sum = 0;
  for (size_t k = from; k < to && k < recording.size(); ++k) sum += (recording[k] - model[k]) * (recording[k] - model[k]);
  return sum;
}

// The start (in output samples, to 1/10000) at which the phrase fits the
// recording best: the first non-zero sample is in the output period where it
// starts, and the error is smallest there.
double FindStart(const std::vector<int>& recording, const std::vector<int>& signal, size_t first_sound) {
  const size_t to = std::min(recording.size(), first_sound + static_cast<size_t>(static_cast<double>(signal.size()) * kPeriod) + 16);
  const size_t from = first_sound > 16 ? first_sound - 16 : 0;
  double best = static_cast<double>(first_sound) - 1, best_error = INFINITY;
  for (int pass = 0; pass < 2; ++pass) {
    const double centre = best, step = pass == 0 ? 0.01 : 0.0001;
    for (int i = pass == 0 ? 0 : -100; i <= (pass == 0 ? 200 : 100); ++i) {
      const double start = pass == 0 ? static_cast<double>(first_sound) - 1 + i * step : centre + i * step;
      const double error = SquaredError(recording, ModelRecording(signal, start, recording.size()), from, to);
      if (error < best_error) {
        best_error = error;
        best = start;
      }
    }
  }
  return best;
}

// The recording equals the phrase played from some start within 1 LSB,
// silence before and after included, and sounds for exactly as long.
void ExpectRecordingPlays(const std::vector<int>& recording, const std::vector<int>& signal, int phrase) {
  size_t first_sound = 0;
  while (first_sound < recording.size() && recording[first_sound] == 0) ++first_sound;
  ASSERT_LT(first_sound, recording.size()) << "the board played nothing";
  const double start = FindStart(recording, signal, first_sound);
  const std::vector<double> model = ModelRecording(signal, start, recording.size());
  for (size_t k = 0; k < recording.size(); ++k) {
    const int expected = static_cast<int>(model[k]);  // truncated toward zero
    if (std::abs(recording[k] - expected) > 1) {
      const double chip_sample = (static_cast<double>(k) - start) / kPeriod;
      FAIL() << "phrase " << phrase << ": output sample " << k << " (chip sample " << std::floor(chip_sample)
             << " of " << signal.size() << ", started at " << start << ") is " << recording[k] << ", not "
             << expected;
    }
  }
  // The played length: the last sound in the recording is where the phrase's
  // last chip sample ends.
  size_t last_sound = recording.size();
  while (last_sound > 0 && recording[last_sound - 1] == 0) --last_sound;
  size_t last_expected = recording.size();
  while (last_expected > 0 && static_cast<int>(model[last_expected - 1]) == 0) --last_expected;
  EXPECT_EQ(last_sound, last_expected) << "phrase " << phrase;
  const double end = start + static_cast<double>(signal.size()) * kPeriod;
  EXPECT_LE(static_cast<double>(last_sound), std::ceil(end)) << "phrase " << phrase;
  EXPECT_LT(end + 1, static_cast<double>(recording.size())) << "the recording ends before the phrase";
}

// SampleBank's own decoding of phrase 1: its preview, 16 x the chip's signal.
std::vector<int> PreviewSignal(const std::string& path) {
  std::vector<int> signal = ReadMono(path, 7576);
  for (int& sample : signal) {
    EXPECT_EQ(sample % 16, 0);
    sample /= 16;
  }
  return signal;
}

// The example build's set: start.s asks for sound 1, fight.wav, at boot,
// and for its song once the voice has been said (about 2.5 s on: the two
// seconds recorded hold the voice alone).
TEST(SoundBoard, TheExampleSetPlaysItsPhraseAtBoot) {
  REQUIRE_SOUND_BOARD_PROGRAMS();
  TempFolder out;
  const RunResult built = RunProgram("/bin/bash", {EXAMPLES_DIR "/build_rom_set.sh", BUILD_DIR, out.path});
  ASSERT_EQ(built.exit_status, 0) << built.output;
  // The same bank again, with SampleBank's decoding of it.
  TempFolder again;
  const RunResult bank = RunProgram(SAMPLEBANK_PATH, {"--normalize", "--preview", "heard", "r1", "r2", EXAMPLES_DIR "/fight.wav"}, again.path);
  ASSERT_EQ(bank.exit_status, 0) << bank.output;
  ASSERT_TRUE(SameBytes(ReadBytes(again / "r1"), ReadBytes(out / "ffight/ff_18.11c")));
  ASSERT_TRUE(SameBytes(ReadBytes(again / "r2"), ReadBytes(out / "ffight/ff_19.12c")));
  const std::vector<int> signal = PreviewSignal(again / "heard/001-fight.wav");
  ASSERT_GT(signal.size(), 7575u);

  const std::string problem = RecordBoardSound(out.path, 2, out / "board.wav");
  ASSERT_EQ(problem, "");
  ExpectRecordingPlays(ReadMono(out / "board.wav", 48000), signal, 1);
}

// A set of the test's own: a tone that stops at full swing, so that the
// played length shows to the chip sample, and a second phrase after it that
// must not sound.
TEST(SoundBoard, PlaysThePhraseToItsLastNibble) {
  REQUIRE_SOUND_BOARD_PROGRAMS();
  TempFolder folder;
  const std::string set = folder / "ffight";
  ASSERT_EQ(RunProgram("/bin/mkdir", {"-p", set, folder / "data"}).exit_status, 0);
  // 0.25 s of a 300 Hz square wave at 22050 Hz, and a longer second one.
  auto square = [](size_t count, size_t half_period) {
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i) samples[i] = (i / half_period) % 2 == 0 ? 12000 : -12000;
    return samples;
  };
  for (const auto& [name, samples] : {std::pair{"square.wav", square(5513, 37)}, std::pair{"after.wav", square(22050, 11)}}) {
    SF_INFO info = {};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open((folder / name).c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(sf_writef_short(file, samples.data(), static_cast<sf_count_t>(samples.size())),
              static_cast<sf_count_t>(samples.size()));
    sf_close(file);
  }
  const RunResult bank = RunProgram(SAMPLEBANK_PATH, {"--preview", "heard", set + "/ff_18.11c", set + "/ff_19.12c", "square.wav", "after.wav"}, folder.path);
  ASSERT_EQ(bank.exit_status, 0) << bank.output;
  const RunResult made = RunProgram("/bin/bash", {EXAMPLES_DIR "/ffight_set.sh", BUILD_DIR, folder / "data", set});
  ASSERT_EQ(made.exit_status, 0) << made.output;
  const std::vector<int> signal = PreviewSignal(folder / "heard/001-square.wav");
  ASSERT_NE(signal.back(), 0);

  const std::string problem = RecordBoardSound(folder.path, 1, folder / "board.wav");
  ASSERT_EQ(problem, "");
  ExpectRecordingPlays(ReadMono(folder / "board.wav", 48000), signal, 1);
}

// A command of 0x80 and up is no phrase (the chip's table holds 1 to 127):
// the sound program plays nothing for it, where phrase 1 would be 0x81 with
// its top bit dropped.
TEST(SoundBoard, ACommandOf0x80AndUpPlaysNothing) {
  REQUIRE_SOUND_BOARD_PROGRAMS();
  TempFolder folder;
  const std::string set = folder / "ffight";
  ASSERT_EQ(RunProgram("/bin/mkdir", {"-p", set, folder / "data"}).exit_status, 0);
  std::vector<int16_t> tone(11025);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = (i / 20) % 2 == 0 ? 12000 : -12000;
  SF_INFO info = {};
  info.samplerate = 22050;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open((folder / "tone.wav").c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(sf_writef_short(file, tone.data(), static_cast<sf_count_t>(tone.size())), static_cast<sf_count_t>(tone.size()));
  sf_close(file);
  const RunResult bank = RunProgram(SAMPLEBANK_PATH, {set + "/ff_18.11c", set + "/ff_19.12c", "tone.wav"}, folder.path);
  ASSERT_EQ(bank.exit_status, 0) << bank.output;
  // The start-up program sends SOUNDS_FIGHT at boot.
  const std::string symbols = "\t.equ\tSOUNDS_FIGHT, 0x81\n";
  WriteBytes(folder / "data/sounds.inc", Bytes(symbols.begin(), symbols.end()));
  const RunResult made = RunProgram("/bin/bash", {EXAMPLES_DIR "/ffight_set.sh", BUILD_DIR, folder / "data", set});
  ASSERT_EQ(made.exit_status, 0) << made.output;

  const std::string problem = RecordBoardSound(folder.path, 1, folder / "board.wav");
  ASSERT_EQ(problem, "");
  const std::vector<int> recording = ReadMono(folder / "board.wav", 48000);
  ASSERT_FALSE(recording.empty());
  size_t sounding = 0;
  for (int sample : recording) sounding += sample != 0;
  EXPECT_EQ(sounding, 0u) << "of " << recording.size() << " samples";
}

}  // namespace

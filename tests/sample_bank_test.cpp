// SampleBank's parts: the chip's decoder against hand-worked nibbles, the
// phrase table's bytes, and the encoder's search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "sample_bank/adpcm_encoder.h"
#include "sample_bank/oki_adpcm.h"
#include "tests/oki_reference.h"
#include "sample_bank/phrase_table.h"
#include "sample_bank/sample_bank.h"

namespace {

// Nibble 4 (b2 alone) adds step + step / 8 at each step index.
TEST(OkiDecoder, EveryStepOfTheTable) {
  // The 49 step sizes, for indices 0 to 48, written out here so that the decoder's own table is
  // not checked against itself.
  const int steps[kStepCount] = {16,  17,  19,  21,  23,  25,  28,  31,  34,  37,  41,  45,  50,   55,   60,   66,   73,
                                 80,  88,  97,  107, 118, 130, 143, 157, 173, 190, 209, 230,  253,  279,  307,  337,
                                 371, 408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};
  for (int s = 0; s < kStepCount; ++s) {
    // A new state for each index starts the signal at 0, so the value played is the amount added.
    // The largest, 1552 + 194 = 1746, stays below the clamp at 2047.
    OkiState state;
    state.step = static_cast<int8_t>(s);
    EXPECT_EQ(PlayNibble(state, 4), steps[s] + steps[s] / 8) << "step index " << s;
    // Nibble 4 raises the index by 2, and index 47 stops at 48 instead of going past the table.
    EXPECT_EQ(state.step, std::min(s + 2, 48)) << "step index " << s;
  }
}

struct NibbleCase {
  const char* what;
  int signal, step;  // the state before
  unsigned nibble;
  int signal_after, step_after;
};

// Bit 3 of a nibble is the sign; bits 2, 1 and 0 add the step, its half and its quarter, and an
// eighth is added in any case. At index 24 the step is 157, so nibble 0 takes -5 to -5 + 19 = 14.
TEST(OkiDecoder, HandWorkedNibbles) {
  const NibbleCase cases[] = {
      // Step 19: 19 + 9 + 4 + 2 = 34 with each term truncated (one division,
      // 15 x 19 / 8, would give 35).
      {"truncated terms", 0, 2, 7, 34, 10},
      {"truncated terms, negative", 0, 2, 15, -34, 10},
      {"b1 alone: 19 / 2 + 19 / 8", 100, 2, 2, 111, 1},
      {"b0 alone: 19 / 4 + 19 / 8", 100, 2, 1, 106, 1},
      {"nibble 0 adds step / 8", -5, 24, 0, 14, 23},
      {"nibble 8 takes step / 8", -5, 24, 8, -24, 23},
      {"signal clamped at 2047", 2040, 48, 7, 2047, 48},
      {"signal clamped at -2048", -2040, 48, 15, -2048, 48},
      {"step index clamped at 48", 0, 45, 7, 2047, 48},
      {"step index clamped at 0", 0, 0, 3, 14, 0},
      {"shift +4 for 5", 0, 10, 5, 41 + 10 + 5, 14},
      {"shift +6 for 6", 0, 10, 6, 41 + 20 + 5, 16},
  };
  for (const NibbleCase& c : cases) {
    OkiState state;
    state.signal = static_cast<int16_t>(c.signal);
    state.step = static_cast<int8_t>(c.step);
    EXPECT_EQ(PlayNibble(state, c.nibble), c.signal_after) << c.what;
    EXPECT_EQ(state.signal, c.signal_after) << c.what;
    EXPECT_EQ(state.step, c.step_after) << c.what;
  }
}

// A phrase from its fresh state, high nibble first: 7 at 16 gives 30 (step
// index 8, 34), 7 gives 63 more (index 16, 73), F takes 136 (index 24, 157),
// 0 adds 19.
TEST(OkiDecoder, PhraseFromAFreshState) {
  const uint8_t bytes[2] = {0x77, 0xF0};
  int16_t samples[4];
  PlayPhraseBytes(bytes, 2, samples);
  EXPECT_EQ(std::vector<int16_t>(samples, samples + 4), (std::vector<int16_t>{30, 93, -43, -24}));
  // The reference decoder has to give the same hand-worked values, since later tests take their
  // expected samples from it.
  EXPECT_EQ(ReferenceOkiDecode(bytes, 2), (std::vector<int>{30, 93, -43, -24}));
}

TEST(PhraseTable, EntryBytes) {
  // The fill is neither 0 nor a byte the entries contain, so the zeros that end an entry can be
  // told from bytes that were left alone.
  std::vector<uint8_t> bank(kBankSize, 0xEE);
  WritePhraseEntry(bank.data(), 1, 0x400, 0x4FF);
  WritePhraseEntry(bank.data(), 127, 0x3FF00, 0x3FFFF);
  // Phrase n has the 8 bytes from 8n: the start and the end in three bytes each, high byte first,
  // then two zeros. The end is the last byte played, so 0x4FF is stored as 00 04 FF.
  const std::vector<uint8_t> first(bank.begin() + 8, bank.begin() + 16);
  const std::vector<uint8_t> last(bank.begin() + 1016, bank.begin() + 1024);
  EXPECT_EQ(first, (std::vector<uint8_t>{0x00, 0x04, 0x00, 0x00, 0x04, 0xFF, 0x00, 0x00}));
  EXPECT_EQ(last, (std::vector<uint8_t>{0x03, 0xFF, 0x00, 0x03, 0xFF, 0xFF, 0x00, 0x00}));
  EXPECT_EQ(bank[0], 0xEE);  // phrase 0 untouched
  EXPECT_EQ(bank[16], 0xEE);
  uint32_t start = 0, end = 0;
  ReadPhraseEntry(bank.data(), 127, start, end);
  EXPECT_EQ(start, 0x3FF00u);
  EXPECT_EQ(end, 0x3FFFFu);
}

// A sound with speech-like changes of level: sines under an envelope.
std::vector<float> TestSound(size_t count, uint32_t seed) {
  std::vector<float> sound(count);
  uint32_t state = seed;
  float noise = 0;
  for (size_t i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    // The top 24 bits of the state are shifted to lie around 0 and scaled to at most 300 either
    // way. Carrying over 0.7 of the last value smooths the noise and keeps it within 300 / 0.3 =
    // 1000.
    noise = 0.7f * noise + static_cast<float>(static_cast<int32_t>(state >> 8) - (1 << 23)) / (1 << 23) * 300.0f;
    const double t = static_cast<double>(i);
    const double envelope = 0.5 + 0.5 * std::sin(t / 900.0);
    sound[i] = static_cast<float>(envelope * (1200.0 * std::sin(t / 7.0) + 500.0 * std::sin(t / 2.3)) + noise);
  }
  return sound;
}

// The loop follows the wanted sound, so the played one must be at least as long; a sample added to
// fill the last byte is left out of the sum.
double SquaredError(const std::vector<float>& wanted, const std::vector<int>& played) {
  double sum = 0;
  for (size_t i = 0; i < wanted.size(); ++i) {
    const double error = static_cast<double>(wanted[i]) - played[i];
    sum += error * error;
  }
  return sum;
}

// Two nibbles go into a byte, so the count has to be even.
std::vector<int> Decoded(const std::vector<uint8_t>& nibbles) {
  std::vector<uint8_t> bytes(nibbles.size() / 2);
  PackNibbles(nibbles.data(), nibbles.size(), bytes.data());
  return ReferenceOkiDecode(bytes.data(), bytes.size());
}

// The search does better than taking the nearest nibble each step, and the
// same sound gives the same nibbles, also far past the settling depth.
TEST(AdpcmEncoder, BeatsTheNearestNibbleAndIsDeterministic) {
  const std::vector<float> sound = TestSound(20000, 7);
  EncoderWork work;
  std::vector<uint8_t> nibbles, again;
  EncodeSound(sound.data(), sound.size(), nibbles, work);
  // The second run uses the same work object, so anything the first leaves behind that affects the
  // search would show as different nibbles.
  EncodeSound(sound.data(), sound.size(), again, work);
  EXPECT_EQ(nibbles, again);
  ASSERT_EQ(nibbles.size(), sound.size());
  std::vector<uint8_t> greedy;
  OkiState state;
  for (float wanted : sound) {
    unsigned best = 0;
    double best_error = 1e30;
    for (unsigned nibble = 0; nibble < 16; ++nibble) {
      // PlayNibble changes the state it is given, so each candidate plays on a copy. On a tie the
      // lower nibble stays, because the comparison is strict.
      OkiState trial = state;
      const double error = std::fabs(wanted - static_cast<float>(PlayNibble(trial, nibble)));
      if (error < best_error) {
        best_error = error;
        best = nibble;
      }
    }
    PlayNibble(state, best);
    greedy.push_back(static_cast<uint8_t>(best));
  }
  const double searched = SquaredError(sound, Decoded(nibbles));
  const double nearest = SquaredError(sound, Decoded(greedy));
  // The search must leave at most four fifths of the greedy error, so merely matching it fails.
  EXPECT_LT(searched, nearest * 0.8) << "search " << searched << ", nearest nibble " << nearest;
}

// An odd count gets one more nibble, the one that keeps the signal nearest
// its last value.
TEST(AdpcmEncoder, OddCountEndsWithTheNibbleNearestTheLastValue) {
  for (size_t count : {5u, 37u, 301u}) {
    const std::vector<float> sound = TestSound(count, static_cast<uint32_t>(count));
    EncoderWork work;
    std::vector<uint8_t> nibbles;
    EncodeSound(sound.data(), count, nibbles, work);
    ASSERT_EQ(nibbles.size(), count + 1);
    OkiState state;
    // Brings the state to the last wanted sample, from which the added nibble is judged.
    for (size_t i = 0; i < count; ++i) PlayNibble(state, nibbles[i]);
    int best = 1 << 20;
    for (unsigned nibble = 0; nibble < 16; ++nibble) {
      OkiState trial = state;
      best = std::min(best, std::abs(PlayNibble(trial, nibble) - state.signal));
    }
    OkiState chosen = state;
    // Distances are compared and not nibbles, because two nibbles can land equally near.
    EXPECT_EQ(std::abs(PlayNibble(chosen, nibbles[count]) - state.signal), best) << count;
  }
}

// PlacePhrase's figures are those of the bytes it wrote, decoded apart.
TEST(AdpcmEncoder, ReportMatchesTheBytes) {
  std::vector<float> sound = TestSound(3001, 3);
  std::vector<uint8_t> bank(kBankSize, 0);
  BankWork work;
  PhraseReport report;
  PlacePhrase(sound, 2, 0x400, bank.data(), work, report);
  // 3001 samples need 3002 nibbles, which is 1501 bytes. The entry's end is inclusive, hence 0x400
  // + 1500 below.
  EXPECT_EQ(report.bytes, 1501u);
  const ReferencePhrase entry = ReferencePhraseEntry(bank, 2);
  EXPECT_EQ(entry.start, 0x400u);
  EXPECT_EQ(entry.end, 0x400u + 1500);
  const std::vector<int> played = ReferenceOkiDecode(bank.data() + 0x400, 1501);
  double signal = 0, noise = 0;
  // The sums run over the 3001 wanted samples, so the filling nibble counts in neither energy.
  for (size_t i = 0; i < sound.size(); ++i) {
    signal += static_cast<double>(sound[i]) * sound[i];
    const double error = static_cast<double>(sound[i]) - played[i];
    noise += error * error;
  }
  EXPECT_NEAR(report.signal_energy, signal, signal * 1e-9);
  EXPECT_NEAR(report.noise_energy, noise, noise * 1e-9);
}

// The least squared error over every one of the 16^count nibble sequences.
double BruteForceLeast(const float* target, size_t count, OkiState state, double so_far, double best) {
  if (count == 0) return std::min(best, so_far);
  for (unsigned nibble = 0; nibble < 16; ++nibble) {
    OkiState next = state;
    const double error = static_cast<double>(target[0]) - PlayNibble(next, nibble);
    const double cost = so_far + error * error;
    if (cost < best) best = BruteForceLeast(target + 1, count - 1, next, cost, best);
  }
  return best;
}

// On short sounds the search finds the optimum: every nibble sequence tried.
// Targets that need the step index to climb at once, to change sign, to
// rest near zero, and to hold the rails.
TEST(AdpcmEncoder, FindsTheOptimumOfShortSounds) {
  const std::vector<std::vector<float>> targets = {
      {1500, 1900, 2047, 1800, 900, -200},  {300, -400, 500, -600, 700, -800}, {3, -2, 1, 0, 2, -1},
      {-2048, -2048, -2048, -1000, 0, 1000}, {60, 250, 700, 1300, 1600},       {-12.5f, 40.25f, 130, 90, -30, -250},
      {800, 800, 800, 800, 800, 800},
  };
  for (const std::vector<float>& target : targets) {
    EncoderWork work;
    std::vector<uint8_t> nibbles;
    EncodeSound(target.data(), target.size(), nibbles, work);
    const double least = BruteForceLeast(target.data(), target.size(), OkiState{}, 0, 1e300);
    EXPECT_EQ(PlayedError(target.data(), target.size(), nibbles.data()), least) << "target starting " << target[0];
  }
}

// A beam of 1024 candidates trying all 16 nibbles, ranked by the error so far,
// written apart: the states it keeps and their least cost; its least cost at
// the end.
double WideBeamError(const std::vector<float>& target) {
  std::map<std::pair<int, int>, double> beam = {{{0, 0}, 0.0}};
  for (float wanted : target) {
    std::map<std::pair<int, int>, double> children;
    for (const auto& [state, cost] : beam) {
      for (unsigned nibble = 0; nibble < 16; ++nibble) {
        OkiState next{static_cast<int16_t>(state.first), static_cast<int8_t>(state.second)};
        const double error = static_cast<double>(wanted) - PlayNibble(next, nibble);
        auto [at, added] = children.try_emplace({next.signal, next.step}, cost + error * error);
        if (!added) at->second = std::min(at->second, cost + error * error);
      }
    }
    std::vector<std::pair<double, std::pair<int, int>>> ranked;
    for (const auto& [state, cost] : children) ranked.push_back({cost, state});
    std::sort(ranked.begin(), ranked.end());
    beam.clear();
    for (size_t i = 0; i < ranked.size() && i < 1024; ++i) beam.insert({ranked[i].second, ranked[i].first});
  }
  double least = 1e300;
  for (const auto& [state, cost] : beam) least = std::min(least, cost);
  return least;
}

// On a few hundred samples of a loud stretch the search is no worse than
// that beam of four times its width trying every nibble, and --fast's beam of 16
// no better than the search.
TEST(AdpcmEncoder, NoWorseThanAWideBeam) {
  for (uint32_t seed : {11u, 12u}) {
    std::vector<float> sound = TestSound(2600, seed);
    sound.erase(sound.begin(), sound.begin() + 2300);  // a loud stretch
    EncoderWork work;
    std::vector<uint8_t> nibbles, fast;
    EncodeSound(sound.data(), sound.size(), nibbles, work);
    EncodeSound(sound.data(), sound.size(), kFastEncoder, fast, work);
    const double searched = PlayedError(sound.data(), sound.size(), nibbles.data());
    const double wide = WideBeamError(sound);
    // To a hundredth of a per cent (0.0004 dB): on seed 11 a beam of 4096
    // finds nibbles of 0.003 % less error than both.
    EXPECT_LE(searched, wide * 1.0001) << "seed " << seed;
    EXPECT_GE(PlayedError(sound.data(), sound.size(), fast.data()), searched) << "seed " << seed;
  }
}

// The sounds encoded at once give the nibbles each gives alone, with any
// number of threads.
TEST(AdpcmEncoder, TheSameNibblesWithAnyNumberOfThreads) {
  std::vector<std::vector<float>> sounds;
  for (uint32_t seed = 1; seed <= 7; ++seed) sounds.push_back(TestSound(500 + 700 * seed, seed));
  std::vector<std::vector<uint8_t>> alone(sounds.size());
  EncoderWork work;
  for (size_t i = 0; i < sounds.size(); ++i) EncodeSound(sounds[i].data(), sounds[i].size(), alone[i], work);
  for (size_t threads : {1u, 2u, 3u, 7u, 16u}) {
    std::vector<std::vector<uint8_t>> together(sounds.size());
    EncodeSounds(sounds.data(), sounds.size(), kBestEncoder, threads, together.data());
    EXPECT_EQ(together, alone) << threads << " threads";
  }
}

}  // namespace

#pragma once

#include <cstddef>
#include <cstdint>

// The OKI MSM6295's 4-bit ADPCM as the chip plays it: a 12-bit signal and a
// step index, both 0 at the start of every phrase; each nibble (the high one
// of a byte first) moves the signal by a difference taken from the step and
// then moves the step index.

constexpr int kStepCount = 49;
constexpr int kSignalMost = 2047;
constexpr int kSignalLeast = -2048;

// floor(16 x 1.1^s) for s = 0..48.
extern const int16_t kOkiSteps[kStepCount];

struct OkiState {
  int16_t signal = 0;
  int8_t step = 0;
};

// step x b2 + (step / 2) x b1 + (step / 4) x b0 + step / 8, each term
// truncated, negated when b3 is set.
inline int OkiDifference(int step_index, unsigned nibble) {
  const int step = kOkiSteps[step_index];
  int difference = step / 8;
  if (nibble & 4) difference += step;
  if (nibble & 2) difference += step / 2;
  if (nibble & 1) difference += step / 4;
  return (nibble & 8) ? -difference : difference;
}

// The step index moves by -1, -1, -1, -1, 2, 4, 6, 8 for nibble & 7.
inline int OkiStepShift(unsigned nibble) {
  constexpr int kShifts[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
  return kShifts[nibble & 7];
}

// Plays one nibble: the signal it gives, clamped to -2048..2047; the step
// index clamped to 0..48.
inline int PlayNibble(OkiState& state, unsigned nibble) {
  int signal = state.signal + OkiDifference(state.step, nibble);
  if (signal > kSignalMost) signal = kSignalMost;
  if (signal < kSignalLeast) signal = kSignalLeast;
  int step = state.step + OkiStepShift(nibble);
  if (step < 0) step = 0;
  if (step > kStepCount - 1) step = kStepCount - 1;
  state.signal = static_cast<int16_t>(signal);
  state.step = static_cast<int8_t>(step);
  return signal;
}

// The squared error of count nibbles (one a byte) played from a fresh
// state against the target's samples.
inline double PlayedError(const float* target, size_t count, const uint8_t* nibbles) {
  OkiState state;
  double sum = 0;
  for (size_t i = 0; i < count; ++i) {
    const double error = static_cast<double>(target[i]) - PlayNibble(state, nibbles[i]);
    sum += error * error;
  }
  return sum;
}

// Plays the bytes of a phrase from a fresh state: 2 x size samples into
// samples (which holds that many).
void PlayPhraseBytes(const uint8_t* bytes, size_t size, int16_t* samples);

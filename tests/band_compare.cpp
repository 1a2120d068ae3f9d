/*
 * Measures how far one recording departs from another, as signal to noise in bands of frequency.
 * ReadMonoSum turns a file into samples, BestLag finds the shift between two such series, and
 * CompareInBands takes a shift of the same sign, turns both series into band amplitudes frame by
 * frame, fits one gain and rates what is left over.
 */
#include "tests/band_compare.h"

#include <fftw3.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>

// A file that can't be opened fails the test, returns no samples and leaves rate as it was. The
// channels are added, not averaged: 0.5 and 0.25 give 0.75.
std::vector<double> ReadMonoSum(const std::string& path, int& rate) {
  SF_INFO info = {};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  std::vector<double> mono;
  EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
  if (file == nullptr) return mono;
  rate = info.samplerate;
  std::vector<double> frames(static_cast<size_t>(info.frames * info.channels));
  EXPECT_EQ(sf_readf_double(file, frames.data(), info.frames), info.frames) << path;
  sf_close(file);
  const size_t channels = static_cast<size_t>(info.channels);
  mono.assign(static_cast<size_t>(info.frames), 0.0);
  for (size_t i = 0; i < mono.size(); ++i) {
    for (size_t c = 0; c < channels; ++c) mono[i] += frames[i * channels + c];
  }
  return mono;
}

namespace {

// Places of a outside its range add nothing, as if it were silent there. The index is worked out
// signed because lag may be negative, and is checked before it is cast back.
double Correlation(const std::vector<double>& a, const std::vector<double>& b, long lag, size_t from, size_t count) {
  double sum = 0;
  for (size_t i = from; i < from + count && i < b.size(); ++i) {
    const long at = static_cast<long>(i) + lag;
    if (at < 0 || static_cast<size_t>(at) >= a.size()) continue;
    sum += a[static_cast<size_t>(at)] * b[i];
  }
  return sum;
}

}  // namespace

long BestLag(const std::vector<double>& recording, const std::vector<double>& other, long expected, long search) {
  // The first second of sound in other: where the correlation is told.
  size_t from = 0;
  while (from < other.size() && std::fabs(other[from]) < 1e-4) ++from;
  const size_t count = 48000;
  long best = expected;
  // Lets the first lag win even with a sum of zero or less; after that just a greater sum does, so
  // of equal sums the lowest lag stays.
  double best_sum = -INFINITY;
  for (long lag = expected - search; lag <= expected + search; ++lag) {
    const double sum = Correlation(recording, other, lag, from, count);
    if (sum > best_sum) {
      best_sum = sum;
      best = lag;
    }
  }
  return best;
}

BandComparison CompareInBands(const std::vector<double>& recording, const std::vector<double>& other, long lag,
                              size_t from, double seconds, int rate) {
  // At 48000 Hz a frame is 3840 samples; the rest of the 8192 is filled with zeros.
  const size_t frame = static_cast<size_t>(std::lround(0.080 * rate));
  constexpr size_t kSize = 8192;
  std::vector<double> in(kSize);
  std::vector<fftw_complex> out(kSize / 2 + 1);
  // The plan is tied to the storage of in and out, so neither vector may be resized while it is in
  // use.
  fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(kSize), in.data(), out.data(), FFTW_ESTIMATE);
  // The bands: centres 1000 x 2^(k/3), 25 Hz to 20 kHz, edges a sixth of an
  // octave either side.
  std::vector<std::pair<size_t, size_t>> bands;
  for (int k = -16; k <= 13; ++k) {
    const double centre = 1000.0 * std::pow(2.0, k / 3.0);
    // Bins run from low up to but not including high: at 48000 Hz the 1000 Hz band is bins 152 to
    // 191. Bands that round to no bin or pass half the rate are dropped, as the top one is at
    // 44100 Hz, where high would be 4203, over 4096.
    const size_t low = static_cast<size_t>(std::lround(centre * std::pow(2.0, -1.0 / 6) * kSize / rate));
    const size_t high = static_cast<size_t>(std::lround(centre * std::pow(2.0, 1.0 / 6) * kSize / rate));
    if (high > low && high <= kSize / 2) bands.push_back({low, high});
  }
  // Each call overwrites in and out, so the amplitudes are copied to result before the next. The
  // frame is faded in and out by a Hann window, and places outside the signal count as zero.
  auto amplitudes = [&](const std::vector<double>& signal, long start) {
    for (size_t i = 0; i < kSize; ++i) {
      const long at = start + static_cast<long>(i);
      const double window = i < frame ? 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(frame)) : 0;
      in[i] = i < frame && at >= 0 && static_cast<size_t>(at) < signal.size() ? signal[static_cast<size_t>(at)] * window : 0;
    }
    fftw_execute(plan);
    std::vector<double> result;
    for (const auto& [low, high] : bands) {
      double energy = 0;
      for (size_t b = low; b < high; ++b) energy += out[b][0] * out[b][0] + out[b][1] * out[b][1];
      result.push_back(std::sqrt(energy));
    }
    return result;
  };
  const size_t frames = static_cast<size_t>(seconds / 0.080);
  std::vector<std::vector<double>> heard(frames), reference(frames);
  for (size_t f = 0; f < frames; ++f) {
    const long start = static_cast<long>(from + f * frame);
    reference[f] = amplitudes(other, start);
    heard[f] = amplitudes(recording, start + lag);
  }
  fftw_destroy_plan(plan);
  double cross = 0, power = 0;
  for (size_t f = 0; f < frames; ++f) {
    for (size_t b = 0; b < bands.size(); ++b) {
      cross += heard[f][b] * reference[f][b];
      power += reference[f][b] * reference[f][b];
    }
  }
  BandComparison comparison;
  // The least-squares gain: reference 1, 2 and heard 2, 4 give 10 / 5 = 2. A silent reference
  // gives 0.
  comparison.gain = power > 0 ? cross / power : 0;
  auto snr = [&](size_t first, size_t last) {
    double signal = 0, noise = 0;
    for (size_t f = first; f < last; ++f) {
      for (size_t b = 0; b < bands.size(); ++b) {
        const double wanted = comparison.gain * reference[f][b];
        signal += wanted * wanted;
        noise += (heard[f][b] - wanted) * (heard[f][b] - wanted);
      }
    }
    return noise > 0 ? 10 * std::log10(signal / noise) : INFINITY;
  };
  comparison.overall_db = snr(0, frames);
  comparison.worst_second_db = INFINITY;
  // 12.5 rounds up to 13 frames, 1.04 s. Frames left over at the end are in no second, and with
  // fewer than 13 in all the worst stays INFINITY.
  const size_t second = static_cast<size_t>(std::lround(1.0 / 0.080));
  for (size_t f = 0; f + second <= frames; f += second) {
    comparison.worst_second_db = std::min(comparison.worst_second_db, snr(f, f + second));
  }
  return comparison;
}

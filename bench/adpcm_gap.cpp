// The ADPCM encoder against the optimum: for each sound, the loudest stretch
// of 2000 samples at the chip's rate (as SampleBank reads and shapes it), the
// least squared error any nibbles give there on the chip (an exact dynamic
// programme over the decoder's 4096 x 49 states), and the gap in dB of each
// encoder setting to it, with the encoder's time on the stretch.
//   adpcm_gap [--encoders WIDTH[xTRIED][dDEPTH][n][fFURTHER],...] SOUND...
// (n: without the look-ahead)
// The default encoders are --fast's and the default. One thread a sound.
// Prints a Markdown table, the mean and the worst gap of each encoder.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "common/file_input.h"
#include "sample_bank/adpcm_encoder.h"
#include "sample_bank/oki_adpcm.h"
#include "sample_bank/sample_bank.h"

namespace {

constexpr size_t kStretch = 2000;
constexpr int kSignals = 4096;

// The least total squared error of any nibbles on target from the fresh
// state. Each step: for every step index and nibble, the signals move by the
// nibble's difference (clamped at the ends), so the programme is a shifted
// minimum of whole rows; the error of the new signal is added after, as it
// depends on the signal alone.
double OptimumError(const float* target, size_t count) {
  const float infinity = std::numeric_limits<float>::infinity();
  std::vector<float> current(static_cast<size_t>(kStepCount) * kSignals, infinity);
  std::vector<float> next(current.size());
  current[0 * kSignals + 2048] = 0;
  int differences[kStepCount][16];
  int next_steps[kStepCount][16];
  for (int step = 0; step < kStepCount; ++step) {
    for (unsigned nibble = 0; nibble < 16; ++nibble) {
      differences[step][nibble] = OkiDifference(step, nibble);
      next_steps[step][nibble] = std::clamp(step + OkiStepShift(nibble), 0, kStepCount - 1);
    }
  }
  std::vector<bool> live(kStepCount);
  for (size_t time = 0; time < count; ++time) {
    std::fill(next.begin(), next.end(), infinity);
    for (int step = 0; step < kStepCount; ++step) {
      const float* from = current.data() + static_cast<size_t>(step) * kSignals;
      bool any = false;
      for (int x = 0; x < kSignals && !any; ++x) any = from[x] != infinity;
      if (!any) continue;
      for (unsigned nibble = 0; nibble < 16; ++nibble) {
        float* to = next.data() + static_cast<size_t>(next_steps[step][nibble]) * kSignals;
        const int d = differences[step][nibble];
        // Signals x (0..4095 for -2048..2047) land on x + d, clamped.
        const int first = std::max(0, -d), last = std::min(kSignals, kSignals - d);  // unclamped x in [first, last)
        float* shifted = to + d;
        for (int x = first; x < last; ++x) shifted[x] = std::min(shifted[x], from[x]);
        float low = infinity, high = infinity;
        for (int x = 0; x < first; ++x) low = std::min(low, from[x]);
        for (int x = last; x < kSignals; ++x) high = std::min(high, from[x]);
        to[0] = std::min(to[0], low);
        to[kSignals - 1] = std::min(to[kSignals - 1], high);
      }
    }
    float error[kSignals];
    for (int y = 0; y < kSignals; ++y) {
      const float e = target[time] - static_cast<float>(y - 2048);
      error[y] = e * e;
    }
    for (int step = 0; step < kStepCount; ++step) {
      float* row = next.data() + static_cast<size_t>(step) * kSignals;
      for (int y = 0; y < kSignals; ++y) row[y] += error[y];
    }
    current.swap(next);
  }
  return *std::min_element(current.begin(), current.end());
}

struct SoundResult {
  std::string name;
  bool read = false;
  std::string refusal;
  size_t count = 0;
  double energy = 0, optimum = 0;
  std::vector<double> errors, seconds;
};

void MeasureSound(const char* path, const std::vector<EncoderSettings>& encoders, SoundResult& result) {
  BankSettings settings;
  BankWork work;
  ByteSource source;
  result.name = path;
  result.name = result.name.substr(result.name.rfind('/') + 1);
  if (OpenFileSource(path, source) != OpenResult::kOpened ||
      !ReadSound(source, path, settings.chip_rate, false, work.sound, result.refusal) ||
      !ShapeSound(work.sound, path, settings, work.target, result.refusal)) {
    return;
  }
  result.read = true;
  const std::vector<float>& sound = work.target;
  // The loudest stretch: the window of kStretch samples of the most energy.
  const size_t count = std::min(kStretch, sound.size() & ~static_cast<size_t>(1));
  size_t best_start = 0;
  double window = 0, best = -1;
  for (size_t i = 0; i < sound.size(); ++i) {
    window += static_cast<double>(sound[i]) * sound[i];
    if (i >= count) window -= static_cast<double>(sound[i - count]) * sound[i - count];
    if (i + 1 >= count && window > best) {
      best = window;
      best_start = i + 1 - count;
    }
  }
  const float* clip = sound.data() + best_start;
  result.count = count;
  for (size_t i = 0; i < count; ++i) result.energy += static_cast<double>(clip[i]) * clip[i];
  result.optimum = OptimumError(clip, count);
  EncoderWork encoder_work;
  std::vector<uint8_t> nibbles;
  for (const EncoderSettings& encoder : encoders) {
    const auto start = std::chrono::steady_clock::now();
    EncodeSound(clip, count, encoder, nibbles, encoder_work);
    const auto end = std::chrono::steady_clock::now();
    result.seconds.push_back(std::chrono::duration<double>(end - start).count());
    result.errors.push_back(PlayedError(clip, count, nibbles.data()));
  }
}

double Decibels(double ratio) { return 10.0 * std::log10(ratio); }

}  // namespace

int main(int argc, char** argv) {
  std::vector<EncoderSettings> encoders = {kFastEncoder, kBestEncoder};
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--encoders") == 0) {
    encoders.clear();
    const char* text = argv[2];
    while (*text != '\0') {
      char* end = nullptr;
      const size_t width = std::strtoul(text, &end, 10);
      size_t tried = 5, depth = kBestEncoder.settle_depth;
      bool look_ahead = true;
      if (*end == 'x') tried = std::strtoul(end + 1, &end, 10);
      if (*end == 'd') depth = std::strtoul(end + 1, &end, 10);
      if (*end == 'n') look_ahead = false, ++end;
      size_t further = 0;
      if (*end == 'f') further = std::strtoul(end + 1, &end, 10);
      encoders.push_back({width, tried, depth, look_ahead, further});
      text = *end == ',' ? end + 1 : end;
    }
    first = 3;
  }
  if (first >= argc) {
    std::printf("usage: adpcm_gap [--encoders WIDTH[xTRIED][dDEPTH][n][fFURTHER],...] SOUND...\n");
    return 2;
  }
  std::vector<SoundResult> results(static_cast<size_t>(argc - first));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < results.size(); ++i) {
    threads.emplace_back(MeasureSound, argv[first + static_cast<int>(i)], std::cref(encoders), std::ref(results[i]));
  }
  for (std::thread& thread : threads) thread.join();
  std::printf("| sound | optimum SNR |");
  for (const EncoderSettings& encoder : encoders) std::printf(" %zu x %zu: gap, ms |", encoder.width, encoder.nibbles_tried);
  std::printf("\n|---|---|");
  for (size_t e = 0; e < encoders.size(); ++e) std::printf("---|");
  std::printf("\n");
  std::vector<double> sums(encoders.size()), worst(encoders.size()), times(encoders.size());
  size_t measured = 0;
  for (const SoundResult& result : results) {
    if (!result.read) {
      std::printf("%s", result.refusal.c_str());
      return 1;
    }
    std::printf("| %s | %.2f |", result.name.c_str(), Decibels(result.energy / result.optimum));
    for (size_t e = 0; e < encoders.size(); ++e) {
      const double gap = Decibels(result.errors[e] / result.optimum);
      sums[e] += gap;
      worst[e] = std::max(worst[e], gap);
      times[e] += result.seconds[e];
      std::printf(" %.3f, %.1f |", gap, 1000 * result.seconds[e]);
    }
    std::printf("\n");
    ++measured;
  }
  std::printf("| mean gap | |");
  for (size_t e = 0; e < encoders.size(); ++e) std::printf(" %.3f, %.1f |", sums[e] / static_cast<double>(measured), 1000 * times[e] / static_cast<double>(measured));
  std::printf("\n| worst gap | |");
  for (size_t e = 0; e < encoders.size(); ++e) std::printf(" %.3f |", worst[e]);
  std::printf("\n");
  return 0;
}

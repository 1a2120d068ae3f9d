#include "sample_bank.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "console.h"
#include "file_input.h"
#include "oki_adpcm.h"
#include "resample.h"

namespace {

// -60 dBFS.
constexpr float kSilence = 0.001f;

// The part of the sound from its first to its last sample at or above -60 dBFS.
void TrimSilence(const std::vector<float>& samples, size_t& first, size_t& end) {
  first = 0;
  end = samples.size();
  while (first < end && std::fabs(samples[first]) < kSilence) ++first;
  while (end > first && std::fabs(samples[end - 1]) < kSilence) --end;
}

}  // namespace

bool ShapeSound(const SoundData& sound, const char* name, const BankSettings& settings, std::vector<float>& target,
                std::string& refusal) {
  size_t first = 0, end = sound.samples.size();
  if (settings.trim) TrimSilence(sound.samples, first, end);
  if (end == first) {
    refusal = settings.trim ? FormatText("%s holds nothing but silence, nothing to play.\n", name)
                            : FormatText("%s is empty, nothing to play.\n", name);
    return false;
  }
  std::string error;
  if (!ResampleSound(sound.samples.data() + first, end - first, sound.rate, settings.chip_rate, target, error)) {
    refusal = FormatText("Unable to resample %s: %s.\n", name, error.c_str());
    return false;
  }
  if (target.size() < kShortestSound) {
    refusal = FormatText("%s is %zu sample%s at %d Hz, shorter than the %zu a phrase needs.\n", name, target.size(),
                         target.size() == 1 ? "" : "s", settings.rate_name, kShortestSound);
    return false;
  }
  double scale = 2048.0 * settings.gain;
  if (settings.normalize) {
    float peak = 0;
    for (float sample : target) peak = std::max(peak, std::fabs(sample));
    if (peak > 0) scale = 2047.0 / peak;
  }
  for (float& sample : target) {
    const double value = sample * scale;
    sample = static_cast<float>(std::clamp(value, static_cast<double>(kSignalLeast), static_cast<double>(kSignalMost)));
  }
  return true;
}

void PlacePhrase(const std::vector<float>& target, size_t phrase, size_t at, uint8_t* bank, BankWork& work,
                 PhraseReport& report) {
  EncodeSound(target.data(), target.size(), work.nibbles, work.encoder);
  const size_t bytes = work.nibbles.size() / 2;
  PackNibbles(work.nibbles.data(), work.nibbles.size(), bank + at);
  WritePhraseEntry(bank, phrase, static_cast<uint32_t>(at), static_cast<uint32_t>(at + bytes - 1));
  work.played.resize(work.nibbles.size());
  PlayPhraseBytes(bank + at, bytes, work.played.data());
  report.phrase = phrase;
  report.samples = target.size();
  report.bytes = bytes;
  report.signal_energy = 0;
  report.noise_energy = 0;
  for (size_t i = 0; i < target.size(); ++i) {
    const double wanted = target[i];
    const double error = wanted - work.played[i];
    report.signal_energy += wanted * wanted;
    report.noise_energy += error * error;
  }
}

bool BuildBank(char* const* names, size_t count, const BankSettings& settings, uint8_t* bank, BankWork& work,
               std::vector<PhraseReport>& reports, size_t& used, std::string& refusal) {
  std::memset(bank, 0, kBankSize);
  reports.assign(count, PhraseReport{});
  used = 0;
  for (size_t i = 0; i < count; ++i) {
    const char* name = names[i];
    {
      ByteSource source;
      if (OpenFileSource(name, source) != OpenResult::kOpened) {
        refusal = FormatText("Unable to open %s: %s.\n", name, std::strerror(source.error));
        return false;
      }
      if (!ReadSound(source, name, work.sound, work.frames, refusal)) return false;
    }
    if (!ShapeSound(work.sound, name, settings, work.target, refusal)) return false;
    const size_t bytes = (work.target.size() + 1) / 2;
    // Past the bank's end the sounds are only counted, for the refusal.
    if (used + bytes <= kBankCapacity) PlacePhrase(work.target, i + 1, kPhraseTableSize + used, bank, work, reports[i]);
    used += bytes;
  }
  if (used > kBankCapacity) {
    refusal = FormatText("The sounds need %zu bytes, more than the %zu of the bank: it holds %.1f s at %d Hz.\n", used,
                         kBankCapacity, 2.0 * static_cast<double>(kBankCapacity) / settings.chip_rate, settings.rate_name);
    return false;
  }
  return true;
}

double PhraseSnr(const PhraseReport& report) {
  if (report.noise_energy <= 0) return INFINITY;
  if (report.signal_energy <= 0) return -INFINITY;
  return 10.0 * std::log10(report.signal_energy / report.noise_energy);
}

std::string DescribePhrase(const char* name, const PhraseReport& report, double chip_rate) {
  const double seconds = static_cast<double>(report.samples) / chip_rate;
  const double snr = PhraseSnr(report);
  std::string quality = std::isfinite(snr) ? FormatText("%.1f dB", snr) : snr > 0 ? "exact" : "silent";
  return FormatText("%s: phrase %zu, %.2f s, %zu bytes, %s\n", PrintableText(name).c_str(), report.phrase, seconds,
                    report.bytes, quality.c_str());
}

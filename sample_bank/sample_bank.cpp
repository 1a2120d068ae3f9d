/*
 * Turns a list of sound files into phrases in a sample bank. Each sound is read and resampled by
 * ReadSound, scaled and clamped by ShapeSound, and kept in BankWork until the total size is known
 * to fit. Then EncodeSounds chooses the nibbles of all sounds in parallel, and PlaceNibbles packs
 * them one after another, enters each in the phrase table and decodes it again to measure the
 * error. PlacePhrase does the encoding and placing for a single sound.
 */
#include "sample_bank/sample_bank.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <thread>

#include "common/console.h"
#include "common/file_input.h"
#include "sample_bank/oki_adpcm.h"

bool ShapeSound(const SoundData& sound, const char* name, const BankSettings& settings, std::vector<float>& target,
                std::string& refusal) {
  const size_t count = sound.samples.size();
  if (count == 0) {
    // Frames in the file but no samples left after trimming means that all of it was silence.
    refusal = settings.trim && sound.file_frames > 0 ? FormatText("%s holds nothing but silence, nothing to play.\n", name)
                                                       : FormatText("%s is empty, nothing to play.\n", name);
    return false;
  }
  if (count < kShortestSound) {
    refusal = FormatText("%s is %zu sample%s at %d Hz, shorter than the %zu a phrase needs.\n", name, count,
                         count == 1 ? "" : "s", settings.rate_name, kShortestSound);
    return false;
  }
  double scale = 2048.0 * settings.gain;
  if (settings.normalize) {
    float peak = 0;
    for (float sample : sound.samples) peak = std::max(peak, std::fabs(sample));
    // A peak of 0.5 gives a scale of 4094, which puts the loudest sample at 2047. A sound of zeros
    // keeps the scale above, as there is no peak to divide by.
    if (peak > 0) scale = 2047.0 / peak;
  }
  target.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const double value = sound.samples[i] * scale;
    // The range is lopsided: at gain 1 a sample of -1 fits as -2048, but +1 would be 2048 and is
    // held to 2047.
    target[i] = static_cast<float>(std::clamp(value, static_cast<double>(kSignalLeast), static_cast<double>(kSignalMost)));
  }
  return true;
}

void PlaceNibbles(const std::vector<float>& target, const std::vector<uint8_t>& nibbles, size_t phrase, size_t at,
                  uint8_t* bank, std::vector<int16_t>& played, PhraseReport& report) {
  const size_t bytes = nibbles.size() / 2;
  PackNibbles(nibbles.data(), nibbles.size(), bank + at);
  // The table's end address is the phrase's last byte, not the one after it: 1000 nibbles at 0x400
  // take 500 bytes and end at 0x5F3.
  WritePhraseEntry(bank, phrase, static_cast<uint32_t>(at), static_cast<uint32_t>(at + bytes - 1));
  played.resize(nibbles.size());
  PlayPhraseBytes(bank + at, bytes, played.data());
  report.phrase = phrase;
  report.samples = target.size();
  report.bytes = bytes;
  report.signal_energy = 0;
  report.noise_energy = 0;
  // Runs over target, not played, so the nibble that pads an odd count stays out of the noise.
  for (size_t i = 0; i < target.size(); ++i) {
    const double wanted = target[i];
    const double error = wanted - played[i];
    report.signal_energy += wanted * wanted;
    report.noise_energy += error * error;
  }
}

void PlacePhrase(const std::vector<float>& target, size_t phrase, size_t at, uint8_t* bank, BankWork& work,
                 PhraseReport& report, const EncoderSettings& encoder) {
  EncodeSound(target.data(), target.size(), encoder, work.nibbles, work.encoder);
  PlaceNibbles(target, work.nibbles, phrase, at, bank, work.played, report);
}

void EncodeSounds(const std::vector<float>* sounds, size_t count, const EncoderSettings& encoder, size_t threads,
                  std::vector<uint8_t>* nibbles) {
  // The longest first, so that no long sound starts last; ties by position.
  std::vector<size_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [sounds](size_t a, size_t b) { return sounds[a].size() > sounds[b].size(); });
  // hardware_concurrency may return 0 when the number of cores is unknown; at least one thread is
  // then used.
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  threads = std::min(threads, count);
  std::atomic<size_t> next{0};
  // Each thread takes the next sound in that order; every sound's nibbles
  // depend on that sound alone.
  auto encode = [&]() {
    EncoderWork work;
    // The atomic counter gives each position to one thread, so no two threads write the same
    // nibbles element and no lock is needed.
    for (size_t at = next++; at < count; at = next++) {
      const std::vector<float>& sound = sounds[order[at]];
      EncodeSound(sound.data(), sound.size(), encoder, nibbles[order[at]], work);
    }
  };
  std::vector<std::thread> started;
  // Starts at 1 because the calling thread encodes too.
  for (size_t i = 1; i < threads; ++i) started.emplace_back(encode);
  encode();
  // The threads use this function's locals by reference, so all must end before it returns.
  for (std::thread& thread : started) thread.join();
}

bool BuildBank(char* const* names, size_t count, const BankSettings& settings, uint8_t* bank, BankWork& work,
               std::vector<PhraseReport>& reports, size_t& used, std::string& refusal) {
  // Clears the phrase table too, so phrases not entered stay zero. PlaceSounds doesn't clear
  // anything, which lets it add to a filled bank.
  std::memset(bank, 0, kBankSize);
  return PlaceSounds(names, count, settings, 1, kPhraseTableSize, bank, work, reports, used, refusal);
}

// Works in two passes: all sounds are read and measured before the bank is written, so a false
// return leaves the bank as it was passed in. Phrase numbers and bytes follow the order of names.
bool PlaceSounds(char* const* names, size_t count, const BankSettings& settings, size_t first_phrase, size_t first_byte,
                 uint8_t* bank, BankWork& work, std::vector<PhraseReport>& reports, size_t& used, std::string& refusal) {
  reports.assign(count, PhraseReport{});
  work.targets.resize(count);
  work.sound_nibbles.resize(count);
  used = 0;
  // first_byte must not be past kBankSize, or this unsigned subtraction wraps round.
  const size_t room = kBankSize - first_byte;
  for (size_t i = 0; i < count; ++i) {
    const char* name = names[i];
    {
      ByteSource source;
      if (OpenFileSource(name, source) != OpenResult::kOpened) {
        refusal = FormatText("Unable to open %s: %s.\n", name, std::strerror(source.error));
        return false;
      }
      if (!ReadSound(source, name, settings.chip_rate, settings.trim, work.sound, refusal)) return false;
    }
    if (!ShapeSound(work.sound, name, settings, work.target, refusal)) return false;
    // Two samples a byte, rounded up: 5 samples take 3 bytes. This must agree with the size
    // PlaceNibbles gets from the even nibble count.
    const size_t bytes = (work.target.size() + 1) / 2;
    // Past the bank's end the sounds are only counted, for the refusal.
    if (used + bytes <= room) work.targets[i].swap(work.target);
    used += bytes;
  }
  if (used > room) {
    refusal = FormatText("The sounds need %zu bytes, more than the %zu of the bank: it holds %.1f s at %d Hz.\n", used,
                         room, 2.0 * static_cast<double>(room) / settings.chip_rate, settings.rate_name);
    return false;
  }
  EncodeSounds(work.targets.data(), count, settings.encoder, settings.threads, work.sound_nibbles.data());
  size_t at = first_byte;
  for (size_t i = 0; i < count; ++i) {
    PlaceNibbles(work.targets[i], work.sound_nibbles[i], first_phrase + i, at, bank, work.played, reports[i]);
    at += reports[i].bytes;
  }
  return true;
}

double PhraseSnr(const PhraseReport& report) {
  // Tested first, so a silent sound played back as pure zeros counts as exact, not silent, and
  // nothing is divided by zero.
  if (report.noise_energy <= 0) return INFINITY;
  if (report.signal_energy <= 0) return -INFINITY;
  return 10.0 * std::log10(report.signal_energy / report.noise_energy);
}

std::string DescribePhrase(const char* name, const PhraseReport& report, double chip_rate) {
  const double seconds = static_cast<double>(report.samples) / chip_rate;
  const double snr = PhraseSnr(report);
  // PhraseSnr's infinities become words: positive for no error at all, negative for a sound of
  // zeros that plays back with noise.
  std::string quality = std::isfinite(snr) ? FormatText("%.1f dB", snr) : snr > 0 ? "exact" : "silent";
  return FormatText("%s: phrase %zu, %.2f s, %zu bytes, %s\n", PrintableText(name).c_str(), report.phrase, seconds,
                    report.bytes, quality.c_str());
}

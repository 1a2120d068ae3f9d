#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sample_bank/adpcm_encoder.h"
#include "sample_bank/phrase_table.h"
#include "sample_bank/sound_reader.h"

// The chip's rates: 1 MHz / 132 with pin 7 high, 1 MHz / 165 with it low.
constexpr double kRatePin7High = 1000000.0 / 132.0;
constexpr double kRatePin7Low = 1000000.0 / 165.0;
// The shortest phrase: start < end needs two bytes.
constexpr size_t kShortestSound = 4;

struct BankSettings {
  double chip_rate = kRatePin7High;
  int rate_name = 7575;    // the rate as the options name it
  bool normalize = false;  // each sound's peak to 2047
  double gain = 1.0;       // a factor on every sound (from --gain DB)
  bool trim = false;       // leading and trailing silence below -60 dBFS cut
  EncoderSettings encoder = kBestEncoder;  // kFastEncoder with --fast
  size_t threads = 0;      // sounds encoded at once; 0: one a core
};

// What one sound became.
struct PhraseReport {
  size_t phrase = 0;
  size_t samples = 0;  // at the chip's rate, before the extra nibble of an odd count
  size_t bytes = 0;
  double signal_energy = 0;  // of the resampled sound, chip units
  double noise_energy = 0;   // of what the chip plays less the resampled sound
};

// Work memory for the sounds.
struct BankWork {
  SoundData sound;
  std::vector<float> target;  // the sound at the chip's rate in chip units
  std::vector<uint8_t> nibbles;
  std::vector<int16_t> played;
  EncoderWork encoder;
  // BuildBank's: the sounds that fit, read and shaped, and their nibbles.
  std::vector<std::vector<float>> targets;
  std::vector<std::vector<uint8_t>> sound_nibbles;
};

// The sound in chip units (full scale of the file is +-2048, or the peak
// 2047 with normalize), gain applied, clamped to -2048..2047; trimmed first
// when asked. false with one line in refusal.
bool ShapeSound(const SoundData& sound, const char* name, const BankSettings& settings, std::vector<float>& target,
                std::string& refusal);

// Encodes target as phrase `phrase` at bank offset `at` (bank holds
// kBankSize bytes, the phrase fits) and enters it in the phrase table; fills
// report.
void PlacePhrase(const std::vector<float>& target, size_t phrase, size_t at, uint8_t* bank, BankWork& work,
                 PhraseReport& report, const EncoderSettings& encoder = kBestEncoder);
// The same with the nibbles already chosen (target.size() rounded up to even
// of them).
void PlaceNibbles(const std::vector<float>& target, const std::vector<uint8_t>& nibbles, size_t phrase, size_t at,
                  uint8_t* bank, std::vector<int16_t>& played, PhraseReport& report);

// Encodes each of count sounds with encoder into nibbles[i], on up to
// `threads` threads at once (0: one a core), each sound on one thread, the
// longest first; the nibbles are the same with any number of threads.
void EncodeSounds(const std::vector<float>* sounds, size_t count, const EncoderSettings& encoder, size_t threads,
                  std::vector<uint8_t>* nibbles);

// Reads, shapes and places every sound, phrases 1.. in order from 0x400.
// used gets the bytes the sounds take (all of them, also when they don't
// fit). The sounds are read one after another, then encoded at once
// (EncodeSounds). false with one line in refusal.
bool BuildBank(char* const* names, size_t count, const BankSettings& settings, uint8_t* bank, BankWork& work,
               std::vector<PhraseReport>& reports, size_t& used, std::string& refusal);

// BuildBank's work on a bank that already holds other phrases: the sounds
// become phrases first_phrase.. from byte first_byte on (the phrase table is
// kept); used gets the bytes they take.
bool PlaceSounds(char* const* names, size_t count, const BankSettings& settings, size_t first_phrase, size_t first_byte,
                 uint8_t* bank, BankWork& work, std::vector<PhraseReport>& reports, size_t& used, std::string& refusal);

// "jump.wav: phrase 3, 0.42 s, 1591 bytes, 27.9 dB\n"
std::string DescribePhrase(const char* name, const PhraseReport& report, double chip_rate);
// The signal-to-noise ratio in dB of a report, as printed.
double PhraseSnr(const PhraseReport& report);

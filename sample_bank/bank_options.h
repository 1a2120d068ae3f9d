#pragma once

#include <string>
#include <vector>

#include "common/options.h"
#include "sample_bank/sample_bank.h"

// The options that shape the sounds, taken alike by SampleBank and SongBank.
constexpr OptionDefinition kRateOption = {
    "rate", "7575|6060", "the chip's rate: 7575 (1 MHz / 132, pin 7 high, the default) or 6060 (1 MHz / 165)"};
constexpr OptionDefinition kNormalizeOption = {
    "normalize", nullptr, "each sound's peak to 2047 (without it full scale of the file is full scale of the chip)"};
constexpr OptionDefinition kGainOption = {"gain", "DB",
                                          "a gain in dB, -96 to 96, applied to every sound (not with --normalize)"};
constexpr OptionDefinition kTrimOption = {"trim", nullptr, "leading and trailing silence (below -60 dBFS) cut"};
constexpr OptionDefinition kFastOption = {
    "fast", nullptr, "a quicker search: about 13 times as fast, about 0.85 dB further from the best nibbles"};
constexpr OptionDefinition kPreviewOption = {"preview", "DIR",
                                             "also write each phrase as the chip plays it, DIR/NNN-name.wav"};

// The options' values (nullptr when not given) into settings; false after
// printing the one-line refusal (a rate or gain that isn't one, --gain with
// --normalize).
bool TakeBankSettings(const char* rate, const char* normalize, const char* gain, const char* trim, BankSettings& settings);

// Each phrase of reports as the chip plays it, made in memory (wavs and
// paths, one a phrase, in folder) so that the previews land with the ROM
// images, all or none; names[i] is report i's sound. false after printing
// the one-line refusal.
bool MakePreviews(const char* folder, const char* const* names, const std::vector<PhraseReport>& reports, const uint8_t* bank,
                  const BankSettings& settings, std::vector<std::vector<uint8_t>>& wavs, std::vector<std::string>& paths);

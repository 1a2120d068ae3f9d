/*
 * Turns the option texts into the settings for a bank, and plays a bank's phrases back into WAVs
 * held in memory. The previews find each phrase through the table inside the bank image, so that
 * table must be written first. Both entry points stop at the first refusal, so after false their
 * outputs may be partly filled.
 */
#include "sample_bank/bank_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/console.h"
#include "sample_bank/oki_adpcm.h"
#include "sample_bank/preview.h"

namespace {

// TakeBankSettings goes by position: index 0 is 7575, the other choice 6060.
constexpr const char* kRates[] = {"7575", "6060", nullptr};

bool ParseGain(const char* text, double& gain) {
  char* end = nullptr;
  errno = 0;
  const double decibels = std::strtod(text, &end);
  // strtod skips leading spaces and accepts "inf" and "nan", so these are refused here, as is text
  // left over after the number ("6dB").
  if (text[0] == '\0' || *end != '\0' || errno != 0 || !std::isfinite(decibels) || decibels < -96 || decibels > 96 ||
      text[0] == ' ') {
    PrintMessage("--gain must be a number of dB from -96 to 96, not \"%s\".\n", text);
    return false;
  }
  // Amplitude ratio: 20 dB gives 10, -20 dB gives 0.1, 0 dB gives 1.
  gain = std::pow(10.0, decibels / 20.0);
  return true;
}

}  // namespace

bool TakeBankSettings(const char* rate, const char* normalize, const char* gain, const char* trim, BankSettings& settings) {
  if (rate != nullptr) {
    size_t choice = 0;
    std::string refusal;
    if (!ParseOptionChoice("rate", rate, kRates, choice, refusal)) return PrintRefusal(refusal);
    settings.chip_rate = choice == 0 ? kRatePin7High : kRatePin7Low;
    settings.rate_name = choice == 0 ? 7575 : 6060;
  }
  // Unlike the rate and the gain, which keep the caller's values when not given, these two are
  // overwritten on every call.
  settings.normalize = normalize != nullptr;
  settings.trim = trim != nullptr;
  if (gain != nullptr) {
    if (settings.normalize) {
      PrintMessage("--gain and --normalize don't go together: --normalize sets each sound's level itself.\n");
      return false;
    }
    if (!ParseGain(gain, settings.gain)) return false;
  }
  return true;
}

bool MakePreviews(const char* folder, const char* const* names, const std::vector<PhraseReport>& reports, const uint8_t* bank,
                  const BankSettings& settings, std::vector<std::vector<uint8_t>>& wavs, std::vector<std::string>& paths) {
  const int rate = static_cast<int>(std::lround(settings.chip_rate));
  std::vector<int16_t> played;
  wavs.resize(reports.size());
  paths.resize(reports.size());
  for (size_t i = 0; i < reports.size(); ++i) {
    const PhraseReport& report = reports[i];
    uint32_t start = 0, end = 0;
    ReadPhraseEntry(bank, report.phrase, start, end);
    // Two samples a byte, one for each nibble; the buffer is reused from phrase to phrase.
    played.resize(2 * report.bytes);
    PlayPhraseBytes(bank + start, report.bytes, played.data());
    std::string refusal;
    // names goes by the report's index, the file's number by its phrase.
    paths[i] = PreviewName(folder, report.phrase, names[i]);
    if (!MakePreviewWav(played.data(), played.size(), rate, paths[i].c_str(), wavs[i], refusal)) {
      return PrintRefusal(refusal);
    }
  }
  return true;
}

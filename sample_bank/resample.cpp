/*
 * Converts one channel of float samples to the chip's rate through a soxr stream, or copies them
 * through when the rates already agree. A Resampler is started once, fed any number of pieces in
 * order, then finished, since soxr holds back samples until it is told the input has ended. A null
 * resampler pointer after a successful start marks the copying case, and the feeding and finishing
 * steps both test it. Output is appended to the caller's vector.
 */
#include "sample_bank/resample.h"

#include <soxr.h>

#include <cmath>

#include "common/console.h"

Resampler::~Resampler() {
  if (resampler != nullptr) soxr_delete(resampler);
}

namespace {

std::string ResampleRefusal(const Resampler& resampler, const char* reason) {
  return FormatText("Unable to resample %s: %s.\n", resampler.name, reason);
}

}  // namespace

bool IsNominalRate(double rate, double chip_rate) { return rate == std::floor(chip_rate) || rate == std::ceil(chip_rate); }

bool StartResampling(double rate, double chip_rate, const char* name, Resampler& resampler, std::string& refusal) {
  resampler.name = name;
  if (IsNominalRate(rate, chip_rate)) {
    resampler.ratio = 1;  // taken as it is: no resampler
    return true;
  }
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  soxr_error_t failure = nullptr;
  resampler.resampler = soxr_create(rate, chip_rate, 1, &failure, &io, &quality, nullptr);
  // Set even if creation failed; ReadSound also uses it to turn a count of input samples into
  // output samples.
  resampler.ratio = chip_rate / rate;
  resampler.name = name;
  if (failure == nullptr && resampler.resampler != nullptr) return true;
  refusal = ResampleRefusal(resampler, failure != nullptr ? failure : "no resampler");
  return false;
}

namespace {

// One soxr_process call's worth into the end of resampled; samples == nullptr
// ends the input.
bool ProcessPiece(Resampler& resampler, const float* samples, size_t count, size_t& used, std::vector<float>& resampled,
                  std::string& refusal) {
  // At 44100 Hz to 7575.76 Hz the ratio is about 0.1718, so 4096 samples get 704 + 1024 = 1728
  // places. The fixed 1024 is all the room there is when the input has ended and count is 0.
  const size_t room = static_cast<size_t>(std::ceil(static_cast<double>(count) * resampler.ratio)) + 1024;
  const size_t before = resampled.size();
  resampled.resize(before + room);
  size_t made = 0;
  used = 0;
  const soxr_error_t failure = soxr_process(resampler.resampler, samples, count, &used, resampled.data() + before, room, &made);
  // Cuts the vector back to what soxr really wrote, so no zero filler stays between pieces.
  resampled.resize(before + made);
  if (failure == nullptr) return true;
  refusal = ResampleRefusal(resampler, failure);
  return false;
}

}  // namespace

bool ResampleMore(Resampler& resampler, const float* samples, size_t count, std::vector<float>& resampled,
                  std::string& refusal) {
  if (resampler.resampler == nullptr) {
    resampled.insert(resampled.end(), samples, samples + count);
    return true;
  }
  // soxr may take only part of the input in a call, so the rest is offered again. A count of 0
  // makes no call and so doesn't end the stream.
  while (count > 0) {
    size_t used = 0;
    if (!ProcessPiece(resampler, samples, count, used, resampled, refusal)) return false;
    samples += used;
    count -= used;
  }
  return true;
}

bool FinishResampling(Resampler& resampler, std::vector<float>& resampled, std::string& refusal) {
  if (resampler.resampler == nullptr) return true;
  // Each call hands out at most 1024 held-back samples; one that adds none shows that the stream
  // is drained.
  for (;;) {
    const size_t before = resampled.size();
    size_t used = 0;
    if (!ProcessPiece(resampler, nullptr, 0, used, resampled, refusal)) return false;
    if (resampled.size() == before) return true;
  }
}

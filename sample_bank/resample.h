#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A sound resampled to the chip's rate with libsoxr at its high quality
// (SOXR_HQ), piece by piece as it is read, so that the sound at its own rate
// is never held whole. resampler stays nullptr for a sound taken as it is.
struct soxr;
struct Resampler {
  soxr* resampler = nullptr;
  double ratio = 1;  // output samples an input sample
  const char* name = "";  // the sound's file, for refusals
  Resampler() = default;
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;
  ~Resampler();
};

// A sound at the chip's nominal rate, its rate in hertz rounded down or up
// (7575 or 7576 for 1 MHz / 132, 6060 or 6061 for 1 MHz / 165), was made
// for the chip: it is taken sample for sample, not stretched by 1.0001.
bool IsNominalRate(double rate, double chip_rate);

// Resampling from rate to chip_rate; at the chip's nominal rate (above) the
// samples pass as they are.
// Each false comes with the refusal, libsoxr's reason in it: "Unable to
// resample F: reason."; name is the sound's file.
bool StartResampling(double rate, double chip_rate, const char* name, Resampler& resampler, std::string& refusal);
// Appends to resampled what these samples give.
bool ResampleMore(Resampler& resampler, const float* samples, size_t count, std::vector<float>& resampled,
                  std::string& refusal);
// Appends the rest, once the input has ended.
bool FinishResampling(Resampler& resampler, std::vector<float>& resampled, std::string& refusal);

#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A sound resampled to the chip's rate with libsoxr at its high quality
// (SOXR_HQ), piece by piece as it is read, so that the sound at its own rate
// is never held whole.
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

// Each false comes with the refusal, libsoxr's reason in it: "Unable to
// resample F: reason."; name is the sound's file.
bool StartResampling(double rate, double chip_rate, const char* name, Resampler& resampler, std::string& refusal);
// Appends to resampled what these samples give.
bool ResampleMore(Resampler& resampler, const float* samples, size_t count, std::vector<float>& resampled,
                  std::string& refusal);
// Appends the rest, once the input has ended.
bool FinishResampling(Resampler& resampler, std::vector<float>& resampled, std::string& refusal);

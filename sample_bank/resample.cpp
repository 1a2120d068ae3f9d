#include "resample.h"

#include <soxr.h>

#include <cmath>

bool ResampleSound(const float* samples, size_t count, double rate, double chip_rate, std::vector<float>& resampled,
                   std::string& error) {
  // Room for every sample the whole input gives, and a few over.
  const double expected = std::ceil(static_cast<double>(count) * chip_rate / rate);
  resampled.resize(static_cast<size_t>(expected) + 16);
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  size_t used = 0, made = 0;
  const soxr_error_t failure =
      soxr_oneshot(rate, chip_rate, 1, samples, count, &used, resampled.data(), resampled.size(), &made, &io, &quality, nullptr);
  if (failure != nullptr) {
    error = failure;
    return false;
  }
  resampled.resize(made);
  return true;
}

#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The sound at the chip's rate, resampled with libsoxr at its high quality
// (SOXR_HQ). false with libsoxr's reason in error.
bool ResampleSound(const float* samples, size_t count, double rate, double chip_rate, std::vector<float>& resampled,
                   std::string& error);

#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Two recordings of the same music compared as a listener would hear them
// differ: in 1/3-octave bands (25 Hz to 20 kHz) over frames of 80 ms.

// A WAV's channels summed to one, and its rate.
std::vector<double> ReadMonoSum(const std::string& path, int& rate);

// The lag (in samples) at which `other` lines up best with `recording`
// near `expected` (within +-search samples): other[i] goes with
// recording[i + lag].
long BestLag(const std::vector<double>& recording, const std::vector<double>& other, long expected, long search);

struct BandComparison {
  double overall_db = 0;       // signal to noise of the whole, in dB
  double worst_second_db = 0;  // of its worst second
  double gain = 0;             // the gain that best fits other to recording
};

// The band amplitudes of recording[lag + i] and other[i] over `seconds`
// from other's sample `from`, compared after fitting one gain: the signal
// is other's (times the gain), the noise their difference.
BandComparison CompareInBands(const std::vector<double>& recording, const std::vector<double>& other, long lag,
                              size_t from, double seconds, int rate);

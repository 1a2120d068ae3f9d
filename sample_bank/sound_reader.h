#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/file_input.h"

// A sound file read with libsndfile: WAV (8/16/24/32-bit integer or float
// PCM), FLAC or Ogg Vorbis, any rate, any number of channels, mixed down to
// one channel of samples in -1..1 (full scale of the file is 1) and
// resampled to the chip's rate as it is read.
struct SoundData {
  std::vector<float> samples;  // mono, at the chip's rate
  size_t file_frames = 0;      // the frames the file holds
  std::vector<float> frames;   // work memory: the interleaved frames of a read
  std::vector<float> mixed;    // and their mix
};

// Reads the whole of source (name is for messages) into sound; with trim,
// leading and trailing silence (below -60 dBFS) is left out. false with one
// line in refusal ("jump.wav is not a sound file libsndfile reads: ...").
bool ReadSound(ByteSource& source, const char* name, double chip_rate, bool trim, SoundData& sound,
               std::string& refusal);

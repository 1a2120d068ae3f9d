#pragma once

#include <string>
#include <vector>

#include "file_input.h"

// A sound file read with libsndfile: WAV (8/16/24/32-bit integer or float
// PCM), FLAC or Ogg Vorbis, any rate, any number of channels, mixed down to
// one channel of samples in -1..1 (full scale of the file is 1).
struct SoundData {
  std::vector<float> samples;  // mono
  double rate = 0;             // samples a second
};

// Reads the whole of source (name is for messages) into sound, reusing
// frame_buffer for the interleaved frames. false with one line in refusal
// ("jump.wav is not a sound file libsndfile reads: ...").
bool ReadSound(ByteSource& source, const char* name, SoundData& sound, std::vector<float>& frame_buffer,
               std::string& refusal);

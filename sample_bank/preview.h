#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A phrase as the chip plays it, every nibble, as a 16-bit mono WAV file at
// the chip's rate (rounded to whole hertz), the 12-bit signal x 16, written
// with libsndfile into wav, to be written to path. false with the refusal,
// libsndfile's reason in it: "Unable to make DIR/003-jump.wav: reason."
bool MakePreviewWav(const int16_t* signal, size_t count, int rate, const char* path, std::vector<uint8_t>& wav,
                    std::string& refusal);

// "DIR/003-jump.wav" for phrase 3 of "sounds/jump.wav".
std::string PreviewName(const char* folder, size_t phrase, const char* sound_name);

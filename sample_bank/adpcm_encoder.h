#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Chooses the nibbles whose playback on the chip is nearest a sound: a beam
// search over the decoder's states (signal, step index). Each step every
// candidate tries the kNibblesTried nibbles whose differences lie nearest the
// one the sound wants (the others land too far off to pay for their step
// change: trying all 16 gains nothing measurable on real sounds and takes three
// times as long); children that reach the same state keep the
// cheaper one (their futures are the same); the kBeamWidth cheapest by total
// squared error go on. Every kCommitDepth / 2 steps the nibbles older than
// kCommitDepth / 2 on the cheapest path are settled and the candidates that
// left that path before then are dropped, so memory stays small whatever the
// length. Deterministic: the same sound gives the same nibbles.
constexpr size_t kBeamWidth = 16;
constexpr size_t kNibblesTried = 5;  // of the 16, those whose differences lie nearest the one wanted
constexpr size_t kCommitDepth = 128;

struct EncoderCandidate {
  double cost;
  int16_t signal;
  int8_t step;
  uint8_t slot;  // where it sits in the history of its step
};

struct EncoderChild {
  double cost;
  int16_t signal;
  int8_t step;
  uint8_t parent;  // slot of the candidate it came from
  uint8_t nibble;
};

struct EncoderLink {
  uint8_t parent;  // slot of the candidate one step back
  uint8_t nibble;
};

// Work memory, reused from phrase to phrase.
struct EncoderWork {
  std::vector<EncoderCandidate> beam;
  std::vector<EncoderChild> children;
  std::vector<EncoderLink> history;  // kCommitDepth steps x kBeamWidth slots, a ring
  std::vector<uint32_t> seen_key, seen_generation;
  std::vector<uint16_t> seen_child;
  std::vector<uint8_t> path_slot;
  uint32_t generation = 0;
};

// Encodes count samples (chip units, -2048..2047) into nibbles, one a sample,
// then, for an odd count, one more: the one that keeps the signal nearest its
// last value. nibbles gets count rounded up to even.
void EncodeSound(const float* target, size_t count, std::vector<uint8_t>& nibbles, EncoderWork& work);

// The nibbles two to a byte, the first in the high half.
void PackNibbles(const uint8_t* nibbles, size_t count, uint8_t* bytes);

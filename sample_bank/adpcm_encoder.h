#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Chooses the nibbles whose playback on the chip is nearest a sound: a beam
// search over the decoder's states (signal, step index). Each step every
// candidate tries the `nibbles_tried` nibbles whose differences lie nearest
// the one the sound wants (the others land too far off to pay for their step
// change); children that reach the same state keep the cheaper one (their
// futures are the same); the `width` best go on. Every settle_depth / 2
// steps the nibbles older than settle_depth / 2 on the cheapest path are
// settled and the candidates that left that path before then are dropped, so
// memory stays small whatever the length.
//
// With look_ahead, "best" is the squared error so far plus an estimate of
// the error to come from the child's state: a dynamic programme over the
// decoder's step index and the signal's deviation from the sound, that
// deviation kept at a few points (-1.5 to 1.5 steps), worked out backwards
// over the next kLookAheadSpan + kLookAheadTail samples every kLookAheadSpan
// samples. A beam ranked by the error so far alone drops the candidates
// whose step index has risen ahead of a sudden loud stretch, which cost a
// little now and save much later; that is where it lost most against the
// optimum. Each candidate also tries the `further_tried` nibbles of a
// greater change beyond the nearest, which raise the step index faster; and
// where the difference wanted lies past every nibble's, and in a phrase's
// first steps, all 16 are tried (the step index must climb from 0).
//
// Deterministic: every choice is made by a total order (rank, then signal,
// then step index; between two ways into one state of equal cost, the smaller
// nibble, then the parent's smaller signal and step index), never by the
// order candidates happen to sit in, so the same sound gives the same nibbles
// with any library's selection.
struct EncoderSettings {
  size_t width;          // candidates kept each step, 1..kMostWidth
  size_t nibbles_tried;  // of the 16, those whose differences lie nearest the one wanted, 1..16
  size_t settle_depth;   // steps of history kept, 2..
  bool look_ahead;
  size_t further_tried;  // beyond those, on the side of the one wanted (greater changes)
};
constexpr size_t kMostWidth = 65535;
constexpr size_t kLookAheadSpan = 512;
constexpr size_t kLookAheadTail = 128;
// The search of `--fast`: 16 candidates, 5 nibbles, by the error so far;
// about 2 us a sample.
constexpr EncoderSettings kFastEncoder = {16, 5, 128, false, 0};
// The default: within a few hundredths of a dB of the optimal nibbles on
// average (docs/sound.md).
constexpr EncoderSettings kBestEncoder = {256, 4, 512, true, 1};

struct EncoderCandidate {
  double cost;
  int16_t signal;
  int8_t step;
  uint16_t slot;  // where it sits in the history of its step
};

struct EncoderChild {
  double rank;  // what the beam keeps the least of: cost, with look_ahead plus the estimate
  double cost;
  int16_t signal;
  int8_t step;
  uint8_t nibble;
  uint16_t parent;  // index in the beam of the candidate it came from
};

struct EncoderLink {
  uint16_t parent;  // slot of the candidate one step back
  uint8_t nibble;
};

struct SeenState {
  uint32_t stamp, child;
};

// Work memory, reused from phrase to phrase.
struct EncoderWork {
  std::vector<EncoderCandidate> beam;
  std::vector<EncoderChild> children, tied;
  std::vector<double> ranks;
  std::vector<EncoderLink> history;  // settle_depth steps x width slots, a ring
  // For each decoder state, the step (stamp) at which a child last reached
  // it and that child's index.
  std::vector<SeenState> seen;
  std::vector<uint16_t> path_slot;
  // The estimates of the error to come, kStepCount a step, from step
  // ahead_first on.
  std::vector<float> ahead;
  size_t ahead_first = 0, ahead_end = 0;
  float bins_per_unit[49] = {};  // of the estimates' deviations, at each step index
  uint32_t stamp = 0;
};

// Encodes count samples (chip units, -2048..2047) into nibbles, one a sample,
// then, for an odd count, one more: the one that keeps the signal nearest its
// last value. nibbles gets count rounded up to even.
void EncodeSound(const float* target, size_t count, const EncoderSettings& settings, std::vector<uint8_t>& nibbles,
                 EncoderWork& work);
inline void EncodeSound(const float* target, size_t count, std::vector<uint8_t>& nibbles, EncoderWork& work) {
  EncodeSound(target, count, kBestEncoder, nibbles, work);
}

// The nibbles two to a byte, the first in the high half.
void PackNibbles(const uint8_t* nibbles, size_t count, uint8_t* bytes);

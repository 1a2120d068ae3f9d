#include "sample_bank/adpcm_encoder.h"

#include <algorithm>
#include <cstdlib>

#include "sample_bank/oki_adpcm.h"

namespace {

constexpr size_t kSeenSize = 1024;  // more than kBeamWidth x 16 children
constexpr size_t kHalfDepth = kCommitDepth / 2;

using Child = EncoderChild;

bool Cheaper(const Child& a, const Child& b) {
  if (a.cost != b.cost) return a.cost < b.cost;
  if (a.signal != b.signal) return a.signal < b.signal;
  return a.step < b.step;
}

uint32_t StateKey(int signal, int step) { return static_cast<uint32_t>((signal + 2048) * kStepCount + step); }

size_t CheapestCandidate(const std::vector<EncoderCandidate>& beam) {
  size_t best = 0;
  for (size_t i = 1; i < beam.size(); ++i) {
    if (beam[i].cost < beam[best].cost) best = i;
  }
  return best;
}

// Walks the cheapest path back from step `last` to step `first`, writing the
// nibbles of the steps before `settle_end`; then drops the candidates whose
// path at step settle_end - 1 is not the cheapest one's.
void SettlePath(size_t first, size_t last, size_t settle_end, std::vector<uint8_t>& nibbles, EncoderWork& work) {
  const EncoderLink* history = work.history.data();
  size_t slot = work.beam[CheapestCandidate(work.beam)].slot;
  for (size_t time = last + 1; time-- > first;) {
    work.path_slot[time - first] = static_cast<uint8_t>(slot);
    const EncoderLink link = history[(time % kCommitDepth) * kBeamWidth + slot];
    if (time < settle_end) nibbles[time] = link.nibble;
    slot = link.parent;
  }
  if (settle_end == 0 || settle_end <= first) return;
  const uint8_t kept_slot = work.path_slot[settle_end - 1 - first];
  size_t kept = 0;
  for (const EncoderCandidate& candidate : work.beam) {
    size_t at = candidate.slot;
    for (size_t time = last; time >= settle_end; --time) at = history[(time % kCommitDepth) * kBeamWidth + at].parent;
    if (at == kept_slot) work.beam[kept++] = candidate;
  }
  work.beam.resize(kept);
}

}  // namespace

void EncodeSound(const float* target, size_t count, std::vector<uint8_t>& nibbles, EncoderWork& work) {
  nibbles.assign(count + (count & 1), 0);
  if (count == 0) return;
  // The decoder's moves for every step index and nibble, looked up.
  // The nibbles in the order of their differences, most negative first
  // (15, 14 ... 8, 0, 1 ... 7), the same at every step index.
  constexpr uint8_t kByDifference[16] = {15, 14, 13, 12, 11, 10, 9, 8, 0, 1, 2, 3, 4, 5, 6, 7};
  int16_t differences[kStepCount][16];  // in that order
  int8_t next_steps[kStepCount][16];
  for (int step = 0; step < kStepCount; ++step) {
    for (unsigned rank = 0; rank < 16; ++rank) {
      const unsigned nibble = kByDifference[rank];
      differences[step][rank] = static_cast<int16_t>(OkiDifference(step, nibble));
      next_steps[step][rank] = static_cast<int8_t>(std::clamp(step + OkiStepShift(nibble), 0, kStepCount - 1));
    }
  }
  work.history.resize(kCommitDepth * kBeamWidth);
  work.path_slot.resize(kCommitDepth);
  work.seen_key.assign(kSeenSize, 0);
  work.seen_generation.assign(kSeenSize, 0);
  work.seen_child.assign(kSeenSize, 0);
  work.generation = 0;
  work.beam.assign(1, EncoderCandidate{0.0, 0, 0, 0});
  std::vector<Child>& children = work.children;
  children.reserve(kBeamWidth * 16);

  size_t settled = 0;  // nibbles before this step are decided
  for (size_t time = 0; time < count; ++time) {
    const float wanted = target[time];
    ++work.generation;
    children.clear();
    for (const EncoderCandidate& candidate : work.beam) {
      // Only the kNibblesTried nibbles whose differences lie nearest the one
      // wanted: the others land too far off to be worth their step change.
      const int16_t* candidate_differences = differences[candidate.step];
      const float wanted_difference = wanted - static_cast<float>(candidate.signal);
      size_t above = 0;  // the first rank whose difference is at least the one wanted
      while (above < 16 && static_cast<float>(candidate_differences[above]) < wanted_difference) ++above;
      size_t first_rank = above > kNibblesTried / 2 ? above - kNibblesTried / 2 : 0;
      if (first_rank > 16 - kNibblesTried) first_rank = 16 - kNibblesTried;
      for (size_t rank = first_rank; rank < first_rank + kNibblesTried; ++rank) {
        const unsigned nibble = kByDifference[rank];
        const int signal = std::clamp(candidate.signal + candidate_differences[rank], kSignalLeast, kSignalMost);
        const int step = next_steps[candidate.step][rank];
        const double error = static_cast<double>(wanted - static_cast<float>(signal));
        const double cost = candidate.cost + error * error;
        // Children in the same state have the same future: the cheaper stays.
        const uint32_t key = StateKey(signal, step);
        size_t at = (key * 2654435761u) >> 22 & (kSeenSize - 1);
        while (work.seen_generation[at] == work.generation && work.seen_key[at] != key) at = (at + 1) & (kSeenSize - 1);
        const Child child = {cost, static_cast<int16_t>(signal), static_cast<int8_t>(step), candidate.slot,
                             static_cast<uint8_t>(nibble)};
        if (work.seen_generation[at] == work.generation) {
          Child& earlier = children[work.seen_child[at]];
          if (Cheaper(child, earlier)) earlier = child;
          continue;
        }
        work.seen_generation[at] = work.generation;
        work.seen_key[at] = key;
        work.seen_child[at] = static_cast<uint16_t>(children.size());
        children.push_back(child);
      }
    }
    if (children.size() > kBeamWidth) {
      std::nth_element(children.begin(), children.begin() + kBeamWidth, children.end(), Cheaper);
      children.resize(kBeamWidth);
    }
    EncoderLink* row = work.history.data() + (time % kCommitDepth) * kBeamWidth;
    work.beam.resize(children.size());
    for (size_t i = 0; i < children.size(); ++i) {
      const Child& child = children[i];
      row[i] = {child.parent, child.nibble};
      work.beam[i] = {child.cost, child.signal, child.step, static_cast<uint8_t>(i)};
    }
    if (time + 1 - settled >= kCommitDepth) {
      SettlePath(settled, time, settled + kHalfDepth, nibbles, work);
      settled += kHalfDepth;
    }
  }
  SettlePath(settled, count - 1, count, nibbles, work);

  if (count & 1) {
    // The extra nibble of an odd count: the one that keeps the signal nearest
    // its last value.
    OkiState state;
    for (size_t i = 0; i < count; ++i) PlayNibble(state, nibbles[i]);
    const int last = state.signal;
    unsigned best = 0;
    int best_distance = 1 << 30;
    for (unsigned nibble = 0; nibble < 16; ++nibble) {
      OkiState trial = state;
      const int distance = std::abs(PlayNibble(trial, nibble) - last);
      if (distance < best_distance) {
        best_distance = distance;
        best = nibble;
      }
    }
    nibbles[count] = static_cast<uint8_t>(best);
  }
}

void PackNibbles(const uint8_t* nibbles, size_t count, uint8_t* bytes) {
  for (size_t i = 0; i + 1 < count; i += 2) bytes[i / 2] = static_cast<uint8_t>(nibbles[i] << 4 | (nibbles[i + 1] & 15));
}

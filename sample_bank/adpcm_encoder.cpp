#include "sample_bank/adpcm_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "sample_bank/oki_adpcm.h"

namespace {

constexpr size_t kStateCount = 4096 * kStepCount;
// From the fresh state (signal and step index 0) the step index has to climb
// first, which the nibbles of the greatest changes do fastest: the first
// steps try all 16.
constexpr size_t kEveryNibbleSteps = 8;
// The nibbles in the order of their differences, most negative first
// (15, 14 ... 8, 0, 1 ... 7), the same at every step index.
constexpr uint8_t kByDifference[16] = {15, 14, 13, 12, 11, 10, 9, 8, 0, 1, 2, 3, 4, 5, 6, 7};

using Child = EncoderChild;

// The decoder's moves for every step index and nibble, in that order.
struct DecoderMoves {
  int16_t differences[kStepCount][16];
  float float_differences[kStepCount][16];
  int8_t next_steps[kStepCount][16];
};

void LookUpMoves(DecoderMoves& moves) {
  for (int step = 0; step < kStepCount; ++step) {
    for (unsigned rank = 0; rank < 16; ++rank) {
      const unsigned nibble = kByDifference[rank];
      moves.differences[step][rank] = static_cast<int16_t>(OkiDifference(step, nibble));
      moves.float_differences[step][rank] = static_cast<float>(OkiDifference(step, nibble));
      moves.next_steps[step][rank] = static_cast<int8_t>(std::clamp(step + OkiStepShift(nibble), 0, kStepCount - 1));
    }
  }
}

// The order the beam keeps: rank, then the state (unique among children).
bool Better(const Child& a, const Child& b) {
  if (a.rank != b.rank) return a.rank < b.rank;
  if (a.signal != b.signal) return a.signal < b.signal;
  return a.step < b.step;
}

// Between two ways into one state: the cheaper, then the smaller nibble, then
// the parent's smaller state, so that the choice is the same in any order.
bool BetterWay(const Child& a, const Child& b, const std::vector<EncoderCandidate>& beam) {
  if (a.cost != b.cost) return a.cost < b.cost;
  if (a.nibble != b.nibble) return a.nibble < b.nibble;
  const EncoderCandidate& pa = beam[a.parent];
  const EncoderCandidate& pb = beam[b.parent];
  if (pa.signal != pb.signal) return pa.signal < pb.signal;
  return pa.step < pb.step;
}

size_t StateKey(int signal, int step) { return static_cast<size_t>(signal + 2048) * kStepCount + static_cast<size_t>(step); }

size_t CheapestCandidate(const std::vector<EncoderCandidate>& beam) {
  size_t best = 0;
  for (size_t i = 1; i < beam.size(); ++i) {
    const EncoderCandidate& a = beam[i];
    const EncoderCandidate& b = beam[best];
    if (a.cost < b.cost || (a.cost == b.cost && (a.signal < b.signal || (a.signal == b.signal && a.step < b.step)))) {
      best = i;
    }
  }
  return best;
}

// Keeps the `width` best children in the order they came: those ranked
// below the width-th rank, then of those at it the smaller states.
void KeepTheBest(size_t width, EncoderWork& work) {
  std::vector<Child>& children = work.children;
  std::vector<double>& ranks = work.ranks;
  ranks.resize(children.size());
  for (size_t i = 0; i < children.size(); ++i) ranks[i] = children[i].rank;
  std::nth_element(ranks.begin(), ranks.begin() + static_cast<std::ptrdiff_t>(width - 1), ranks.end());
  const double limit = ranks[width - 1];
  size_t below = 0;
  for (const Child& child : children) below += child.rank < limit;
  std::vector<Child>& tied = work.tied;
  tied.clear();
  size_t kept = 0;
  for (const Child& child : children) {
    if (child.rank < limit) {
      children[kept++] = child;
    } else if (child.rank == limit) {
      tied.push_back(child);
    }
  }
  const size_t room = width - below;
  if (tied.size() > room) {
    std::nth_element(tied.begin(), tied.begin() + static_cast<std::ptrdiff_t>(room - 1), tied.end(), Better);
    tied.resize(room);
  }
  for (const Child& child : tied) children[kept++] = child;
  children.resize(kept);
}


// The estimate of the error to come is kept for each step index at kBins
// deviations of the signal from the sound's last sample: -kBinSpan to
// kBinSpan half steps.
constexpr int kBinSpan = 3;
constexpr int kBins = 2 * kBinSpan + 1;
constexpr float kBinsPerStep = 2;
constexpr size_t kEstimateRow = kStepCount * kBins;

// The estimate at a step index and deviation from its row of estimates: read
// between the two nearest deviations kept, held at the outermost.
float EstimateAt(const float* row, int step, float deviation, const float* bins_per_unit) {
  const float at = deviation * bins_per_unit[step] + kBinSpan;
  if (at <= 0) return row[step * kBins];
  if (at >= kBins - 1) return row[step * kBins + kBins - 1];
  const int below = static_cast<int>(at);
  const float part = at - static_cast<float>(below);
  return row[step * kBins + below] * (1 - part) + row[step * kBins + below + 1] * part;
}

// The estimates from sample `first` on: for each step index and deviation e
// kept (the signal less the sound's sample before), the least squared error
// of any 16 nibbles from there with e carried on (e + difference - the
// sound's own change), backwards from kLookAheadTail samples past the span
// asked for (or the sound's end), where it is 0. The programme over the
// decoder's states, but the signal in a few points relative to the sound,
// and its clamps left out.
void EstimateErrorToCome(const float* target, size_t count, size_t first, const DecoderMoves& moves, EncoderWork& work) {
  const size_t horizon = std::min(count, first + kLookAheadSpan + kLookAheadTail);
  std::vector<float>& ahead = work.ahead;
  ahead.assign((horizon - first + 1) * kEstimateRow, 0.0f);
  float bin_size[kStepCount];
  for (int step = 0; step < kStepCount; ++step) {
    bin_size[step] = static_cast<float>(kOkiSteps[step]) / kBinsPerStep;
    work.bins_per_unit[step] = 1 / bin_size[step];
  }
  for (size_t time = horizon; time-- > first;) {
    const float change = target[time] - (time > 0 ? target[time - 1] : 0.0f);
    const float* later = ahead.data() + (time + 1 - first) * kEstimateRow;
    float* row = ahead.data() + (time - first) * kEstimateRow;
    for (int step = 0; step < kStepCount; ++step) {
      for (int bin = 0; bin < kBins; ++bin) {
        const float deviation = static_cast<float>(bin - kBinSpan) * bin_size[step];
        float best = INFINITY;
        for (unsigned rank = 0; rank < 16; ++rank) {
          const float after = deviation + moves.float_differences[step][rank] - change;
          best = std::min(best, after * after + EstimateAt(later, moves.next_steps[step][rank], after, work.bins_per_unit));
        }
        row[step * kBins + bin] = best;
      }
    }
  }
  work.ahead_first = first;
  work.ahead_end = std::min(horizon, first + kLookAheadSpan);
}

// Walks the cheapest path back from step `last` to step `first`, writing the
// nibbles of the steps before `settle_end`; then drops the candidates whose
// path at step settle_end - 1 is not the cheapest one's.
void SettlePath(size_t first, size_t last, size_t settle_end, size_t width, size_t depth,
                std::vector<uint8_t>& nibbles, EncoderWork& work) {
  const EncoderLink* history = work.history.data();
  size_t slot = work.beam[CheapestCandidate(work.beam)].slot;
  for (size_t time = last + 1; time-- > first;) {
    work.path_slot[time - first] = static_cast<uint16_t>(slot);
    const EncoderLink link = history[(time % depth) * width + slot];
    if (time < settle_end) nibbles[time] = link.nibble;
    slot = link.parent;
  }
  if (settle_end == 0 || settle_end <= first) return;
  const uint16_t kept_slot = work.path_slot[settle_end - 1 - first];
  size_t kept = 0;
  for (const EncoderCandidate& candidate : work.beam) {
    size_t at = candidate.slot;
    for (size_t time = last; time >= settle_end; --time) at = history[(time % depth) * width + at].parent;
    if (at == kept_slot) work.beam[kept++] = candidate;
  }
  work.beam.resize(kept);
}

}  // namespace

void EncodeSound(const float* target, size_t count, const EncoderSettings& settings, std::vector<uint8_t>& nibbles,
                 EncoderWork& work) {
  nibbles.assign(count + (count & 1), 0);
  if (count == 0) return;
  const size_t width = std::clamp<size_t>(settings.width, 1, kMostWidth);
  const size_t tried = std::clamp<size_t>(settings.nibbles_tried, 1, 16);
  const size_t depth = std::max<size_t>(settings.settle_depth, 2) & ~static_cast<size_t>(1);
  const size_t half_depth = depth / 2;
  DecoderMoves moves;
  LookUpMoves(moves);
  work.history.resize(depth * width);
  work.path_slot.resize(depth);
  if (work.seen.size() != kStateCount || work.stamp > UINT32_MAX - count - 1) {
    work.seen.assign(kStateCount, SeenState{0, 0});
    work.stamp = 0;
  }
  work.beam.assign(1, EncoderCandidate{0.0, 0, 0, 0});
  std::vector<Child>& children = work.children;
  SeenState* seen_states = work.seen.data();
  work.ahead_first = work.ahead_end = 0;

  size_t settled = 0;  // nibbles before this step are decided
  for (size_t time = 0; time < count; ++time) {
    const float wanted = target[time];
    const uint32_t stamp = ++work.stamp;
    // The estimate for the children: the error to come after this sample.
    const float* ahead = nullptr;
    if (settings.look_ahead && time + 1 < count) {
      if (time + 1 >= work.ahead_end) EstimateErrorToCome(target, count, time + 1, moves, work);
      ahead = work.ahead.data() + (time + 1 - work.ahead_first) * kEstimateRow;
    }
    // Room for every child; cut to those made below.
    children.resize(work.beam.size() * 16);
    Child* made = children.data();
    size_t made_count = 0;
    for (size_t parent = 0; parent < work.beam.size(); ++parent) {
      const EncoderCandidate& candidate = work.beam[parent];
      // Only the nibbles whose differences lie nearest the one wanted: the
      // others land too far off to be worth their step change.
      const int16_t* candidate_differences = moves.differences[candidate.step];
      const float wanted_difference = wanted - static_cast<float>(candidate.signal);
      // The first rank whose difference is at least the one wanted.
      const float* float_differences = moves.float_differences[candidate.step];
      const size_t above =
          static_cast<size_t>(std::lower_bound(float_differences, float_differences + 16, wanted_difference) - float_differences);
      size_t first_rank = above > tried / 2 ? above - tried / 2 : 0;
      if (first_rank > 16 - tried) first_rank = 16 - tried;
      size_t end_rank = first_rank + tried;
      // And those of a greater change on the side of the one wanted, which
      // raise the step index faster.
      if (wanted_difference >= 0) {
        end_rank = std::min<size_t>(16, end_rank + settings.further_tried);
      } else {
        first_rank = first_rank > settings.further_tried ? first_rank - settings.further_tried : 0;
      }
      if (settings.look_ahead && (above == 0 || above == 16 || time < kEveryNibbleSteps)) first_rank = 0, end_rank = 16;
      for (size_t rank = first_rank; rank < end_rank; ++rank) {
        const int signal = std::clamp(candidate.signal + candidate_differences[rank], kSignalLeast, kSignalMost);
        const int step = moves.next_steps[candidate.step][rank];
        const double error = static_cast<double>(wanted - static_cast<float>(signal));
        const double cost = candidate.cost + error * error;
        // The estimate after this sample, from the child's deviation from it.
        const double ranked =
            ahead != nullptr ? cost + static_cast<double>(EstimateAt(ahead, step, static_cast<float>(signal) - wanted,
                                                                     work.bins_per_unit))
                             : cost;
        const Child child = {ranked, cost, static_cast<int16_t>(signal), static_cast<int8_t>(step), kByDifference[rank],
                             static_cast<uint16_t>(parent)};
        // Children in the same state have the same future: the better stays.
        SeenState& seen = seen_states[StateKey(signal, step)];
        if (seen.stamp == stamp) {
          Child& earlier = made[seen.child];
          if (BetterWay(child, earlier, work.beam)) earlier = child;
          continue;
        }
        seen.stamp = stamp;
        seen.child = static_cast<uint32_t>(made_count);
        made[made_count++] = child;
      }
    }
    children.resize(made_count);
    if (children.size() > width) KeepTheBest(width, work);
    EncoderLink* row = work.history.data() + (time % depth) * width;
    for (size_t i = 0; i < children.size(); ++i) row[i] = {work.beam[children[i].parent].slot, children[i].nibble};
    // The parents' slots are read above, before the beam is overwritten.
    work.beam.resize(children.size());
    for (size_t i = 0; i < children.size(); ++i) {
      const Child& child = children[i];
      work.beam[i] = {child.cost, child.signal, child.step, static_cast<uint16_t>(i)};
    }
    if (time + 1 - settled >= depth) {
      SettlePath(settled, time, settled + half_depth, width, depth, nibbles, work);
      settled += half_depth;
    }
  }
  SettlePath(settled, count - 1, count, width, depth, nibbles, work);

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

// The colour fit's median cut, in integers: it starts each palette's colours
// and merges the colours of tiles that have too many.

#include <algorithm>

#include "palettes/colour_fit_parts.h"

namespace {

int32_t AxisValue(const FitEntry& e, int axis) { return axis == 0 ? e.l : axis == 1 ? e.a : e.b; }

// The box's spread, exactly: with weights w summing to W below 2^31 and
// values v below 2^15 in size, the sums of w v (below 2^46) and w v^2 (below
// 2^61) fit 64 bits, W times the latter less the square of the former (the
// weight times the sum of squared deviations, below 2^92 an axis) fits 128.
void MeasureBox(const FitEntry* entries, const uint32_t* order, MedianCutBox& box) {
  uint64_t weight = 0;
  int64_t sum[3] = {0, 0, 0};
  int64_t squares[3] = {0, 0, 0};
  for (uint32_t i = box.begin; i < box.end; ++i) {
    const FitEntry& e = entries[order[i]];
    const int64_t w = e.count;
    weight += e.count;
    for (int axis = 0; axis < 3; ++axis) {
      const int64_t v = AxisValue(e, axis);
      sum[axis] += w * v;
      squares[axis] += w * v * v;
    }
  }
  box.weight = weight;
  box.spread = 0;
  box.axis = 0;
  FitWide widest = 0;
  for (int axis = 0; axis < 3; ++axis) {
    const FitWide size = static_cast<FitWide>(sum[axis] < 0 ? -sum[axis] : sum[axis]);
    const FitWide spread = static_cast<FitWide>(weight) * static_cast<FitWide>(squares[axis]) - size * size;
    box.spread += spread;
    if (axis == 0 || spread > widest) {
      widest = spread;
      box.axis = axis;
    }
  }
  if (box.end - box.begin < 2) box.spread = 0;
}

// Whether box x spreads more than box y: x.spread / x.weight > y.spread /
// y.weight, cross-multiplied (below 2^125).
bool SpreadsMore(const MedianCutBox& x, const MedianCutBox& y) {
  return x.spread * y.weight > y.spread * x.weight;
}

}  // namespace

size_t MedianCutColours(const FitEntry* entries, size_t count, size_t cap, uint32_t* order, MedianCutBox* boxes) {
  if (count == 0 || cap == 0) return 0;
  for (size_t i = 0; i < count; ++i) order[i] = static_cast<uint32_t>(i);
  size_t box_count = 1;
  boxes[0] = MedianCutBox{};
  boxes[0].end = static_cast<uint32_t>(count);
  MeasureBox(entries, order, boxes[0]);
  while (box_count < cap) {
    size_t widest = 0;
    for (size_t i = 1; i < box_count; ++i) {
      if (SpreadsMore(boxes[i], boxes[widest])) widest = i;
    }
    const MedianCutBox box = boxes[widest];
    if (box.spread == 0) break;
    const int axis = box.axis;
    std::stable_sort(order + box.begin, order + box.end, [&](uint32_t x, uint32_t y) {
      return AxisValue(entries[x], axis) < AxisValue(entries[y], axis);
    });
    uint64_t running = 0;
    uint32_t cut = box.begin + 1;
    for (uint32_t i = box.begin; i + 1 < box.end; ++i) {
      running += entries[order[i]].count;
      cut = i + 1;
      if (2 * running >= box.weight) break;
    }
    MedianCutBox low, high;
    low.begin = box.begin;
    low.end = cut;
    high.begin = cut;
    high.end = box.end;
    MeasureBox(entries, order, low);
    MeasureBox(entries, order, high);
    boxes[widest] = low;
    boxes[box_count++] = high;
  }
  return box_count;
}

LabColour MeanOfEntries(const FitEntry* entries, const uint32_t* order, size_t count) {
  int64_t sum[3] = {0, 0, 0};
  int64_t weight = 0;
  for (size_t i = 0; i < count; ++i) {
    const FitEntry& e = entries[order[i]];
    sum[0] += int64_t{e.count} * e.l;
    sum[1] += int64_t{e.count} * e.a;
    sum[2] += int64_t{e.count} * e.b;
    weight += e.count;
  }
  if (weight == 0) return LabColour{};
  auto divide = [weight](int64_t s) {
    return static_cast<int32_t>(s >= 0 ? (s + weight / 2) / weight : -((-s + weight / 2) / weight));
  };
  return LabColour{divide(sum[0]), divide(sum[1]), divide(sum[2])};
}

size_t MergeTileColours(FitTileColour* colours, size_t count, size_t cap) {
  count = std::min(count, kMaxFitTilePixels);
  cap = std::min(cap, kMaxFitTilePixels);
  FitEntry entries[kMaxFitTilePixels];
  for (size_t i = 0; i < count; ++i) entries[i] = FitEntry{colours[i].l, colours[i].a, colours[i].b, colours[i].count};
  uint32_t order[kMaxFitTilePixels];
  MedianCutBox boxes[kMaxFitTilePixels];
  const size_t box_count = MedianCutColours(entries, count, cap, order, boxes);
  for (size_t k = 0; k < box_count; ++k) {
    const LabColour mean = MeanOfEntries(entries, order + boxes[k].begin, boxes[k].end - boxes[k].begin);
    colours[k] = FitTileColour{static_cast<int16_t>(mean.l), static_cast<int16_t>(mean.a), static_cast<int16_t>(mean.b),
                               static_cast<uint16_t>(boxes[k].weight)};
  }
  return box_count;
}

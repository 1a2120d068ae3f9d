/*
 * Turns sRGB colours into OKLab and averages the distance between a source picture and the colours
 * shown for it.
 */
#include "tests/oklab_error.h"

#include <cmath>

namespace {

// Undoes the sRGB curve for a channel from 0 to 1: a straight line near black, a power above it.
double Decoded(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

}  // namespace

OkLab OkLabOf(double red, double green, double blue) {
  const double r = Decoded(red / 255), g = Decoded(green / 255), b = Decoded(blue / 255);
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s, 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

double OkLabDistance(const OkLab& x, const OkLab& y) {
  return std::sqrt((x.l - y.l) * (x.l - y.l) + (x.a - y.a) * (x.a - y.a) + (x.b - y.b) * (x.b - y.b));
}

double MeanOkLabError(const uint8_t* source_rgba, const uint8_t* shown_rgb, size_t pixels) {
  double sum = 0;
  size_t count = 0;
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* p = source_rgba + 4 * i;
    // A transparent pixel adds to neither the sum nor the count, so it can't dilute the mean.
    if (p[3] < 128) continue;
    const uint8_t* q = shown_rgb + 3 * i;
    sum += OkLabDistance(OkLabOf(p[0], p[1], p[2]), OkLabOf(q[0], q[1], q[2]));
    ++count;
  }
  // Opaque pixels at distances 0.01 and 0.03 give 100 x 0.04 / 2 = 2. The test for 0 avoids
  // dividing by no pixels.
  return count == 0 ? 0 : 100 * sum / static_cast<double>(count);
}

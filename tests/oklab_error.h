#pragma once

#include <cstddef>
#include <cstdint>

// The colour fit's error measured from OKLab's own definition (sRGB decoded,
// the LMS cube roots, the published matrices) in double precision, apart
// from the fit's integer OKLab, so that a test checks the fit with a ruler
// of its own.

struct OkLab {
  double l, a, b;
};

// An sRGB colour of 8-bit channels (0 to 255) in OKLab.
OkLab OkLabOf(double red, double green, double blue);

double OkLabDistance(const OkLab& x, const OkLab& y);

// The mean OKLab distance x 100 between the source's opaque pixels (RGBA,
// alpha 128 or more) and the colours shown for them (RGB, 8 bits a
// channel), over `pixels` pixels of each; 0 where none is opaque.
double MeanOkLabError(const uint8_t* source_rgba, const uint8_t* shown_rgb, size_t pixels);

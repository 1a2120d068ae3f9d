#pragma once

#include <cstdint>

// Colours as the eye compares them: 8-bit sRGB decoded to linear light and
// taken into Björn Ottosson's OKLab, where the Euclidean distance follows
// how different two colours look. All in integers, so that every machine
// and build gets the same numbers (the fit's choices depend on them).

// OKLab coordinates times kLabScale (L from 0 to 1, a and b within about
// -0.5 to 0.5).
constexpr int32_t kLabScale = 16384;

struct LabColour {
  int32_t l = 0;
  int32_t a = 0;
  int32_t b = 0;
};

// The OKLab colour of an 8-bit sRGB colour.
LabColour LabFromRgb(uint32_t red, uint32_t green, uint32_t blue);

// The OKLab colour the board shows for a palette colour 0xRGB (each channel
// v x 17 in 8 bits).
inline LabColour LabFromBoardColour(uint32_t colour) {
  return LabFromRgb((colour >> 8 & 15u) * 17u, (colour >> 4 & 15u) * 17u, (colour & 15u) * 17u);
}

// The squared distance; below 2^31 for any two colours at this scale.
inline int32_t LabDistance2(const LabColour& x, const LabColour& y) {
  const int32_t dl = x.l - y.l;
  const int32_t da = x.a - y.a;
  const int32_t db = x.b - y.b;
  return dl * dl + da * da + db * db;
}

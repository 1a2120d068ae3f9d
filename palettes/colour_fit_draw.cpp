// The colour fit's drawing: each pixel of a tile in a colour of its
// palette, with or without a dither.

#include <algorithm>
#include <climits>
#include <cmath>

#include "palettes/colour_fit_parts.h"

namespace {

constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

uint32_t NearestPen(const LanePalette& palette, const LabColour& x) {
  int32_t best = INT32_MAX;
  uint32_t pen = 0;
  for (uint32_t k = 0; k < palette.size; ++k) {
    const int32_t d = LabDistance2(x, LabColour{palette.l[k], palette.a[k], palette.b[k]});
    if (d < best) {
      best = d;
      pen = k;
    }
  }
  return pen;
}

// The pixels of the band's tile in column in its palette's colours: the
// nearest, or with the ordered dither the second nearest where the pixel
// lies far enough towards it against the pattern's threshold.
void DrawTile(const uint32_t* band, size_t width, size_t side, size_t column, const LanePalette& palette,
              FitDither dither, uint16_t* shown) {
  for (size_t y = 0; y < side; ++y) {
    const size_t at = y * width + column * side;
    for (size_t x = 0; x < side; ++x) {
      const uint32_t rgb = band[at + x];
      if ((rgb & kFitTransparent) != 0) {
        shown[at + x] = kShownTransparent;
        continue;
      }
      const LabColour lab = LabFromRgb(rgb >> 16 & 255u, rgb >> 8 & 255u, rgb & 255u);
      uint32_t pen = NearestPenWithHue(palette, lab, FitHueOf(lab.l, lab.a, lab.b));
      if (dither == FitDither::kOrdered && palette.size > 1) {
        int32_t second_best = INT32_MAX;
        uint32_t second = pen;
        for (uint32_t k = 0; k < palette.size; ++k) {
          const int32_t d = LabDistance2(lab, LabColour{palette.l[k], palette.a[k], palette.b[k]});
          if (k != pen && d < second_best) {
            second_best = d;
            second = k;
          }
        }
        const int64_t dl = palette.l[second] - palette.l[pen], da = palette.a[second] - palette.a[pen],
                      db = palette.b[second] - palette.b[pen];
        const int64_t along = (lab.l - palette.l[pen]) * dl + (lab.a - palette.a[pen]) * da + (lab.b - palette.b[pen]) * db;
        const int64_t length2 = dl * dl + da * da + db * db;
        if (length2 > 0 && 32 * along > (2 * kBayer[y & 3][x & 3] + 1) * length2) pen = second;
      }
      shown[at + x] = palette.colours[pen];
    }
  }
}

// How near a colour must be to a pixel's own for the diffusion to take it:
// within kReachSixteenths / 16 of the nearest colour's distance plus
// kReachSlack (OKLab at kLabScale, 0.024); and the share of a pixel's error
// diffused on, in sixteenths.
constexpr int32_t kReachSixteenths = 24, kReachSlack = 400, kDiffusedSixteenths = 14;

// Error diffusion over the band's rows (Floyd-Steinberg weights, rows in
// alternating directions), across tile edges where the tiles have the same
// palette (through carried from the band above, whose palettes are
// above_palettes), so that a stretch of one palette does not show as
// patches of noise. Each pixel takes, of its palette's colours near enough
// to its own, the nearest to its colour plus the error diffused to it; only
// that colour's difference from it, damped, is diffused on. An error that
// no near colour can carry is dropped, instead of growing until a colour of
// another hue is nearest (a grey-teal speck in flat pink), and none crosses
// into a palette that has other colours.
void DiffuseBand(const LanePalette* palettes, size_t palette_count, const uint32_t* palette_of_column,
                 bool tiles_adjoin, const uint32_t* above_palettes, const uint32_t* band, size_t width, size_t side, size_t first_row,
                 int32_t* carried, int32_t* next, uint16_t* shown) {
  const size_t row_size = (width + 2) * 3;
  int32_t* here = carried;
  int32_t* below = next;
  for (size_t y = 0; y < side; ++y) {
    std::fill(below, below + row_size, 0);
    const bool leftwards = ((first_row + y) & 1) != 0;
    for (size_t i = 0; i < width; ++i) {
      const size_t x = leftwards ? width - 1 - i : i;
      const size_t at = y * width + x;
      const uint32_t rgb = band[at];
      if ((rgb & kFitTransparent) != 0) {
        shown[at] = kShownTransparent;
        continue;
      }
      const uint32_t p = palette_of_column[x / side];
      const LanePalette& palette = palettes[p < palette_count ? p : 0];
      const LabColour lab = LabFromRgb(rgb >> 16 & 255u, rgb >> 8 & 255u, rgb & 255u);
      int32_t* e = here + (x + 1) * 3;
      // Error from the band above counts only where the tile above has the same palette.
      const bool from_above = y == 0 && (above_palettes == nullptr || above_palettes[x / side] != p);
      const LabColour target = from_above ? lab : LabColour{lab.l + e[0] / 16, lab.a + e[1] / 16, lab.b + e[2] / 16};
      int32_t nearest = INT32_MAX;
      for (uint32_t k = 0; k < palette.size; ++k) {
        nearest = std::min(nearest, LabDistance2(lab, LabColour{palette.l[k], palette.a[k], palette.b[k]}));
      }
      const double reach = std::sqrt(static_cast<double>(nearest)) * kReachSixteenths / 16 + kReachSlack;
      const double reach2 = reach * reach;
      const FitHue hue = FitHueOf(lab.l, lab.a, lab.b);
      uint32_t pen = 0;
      double best = 1e300;
      for (uint32_t k = 0; k < palette.size; ++k) {
        const LabColour c{palette.l[k], palette.a[k], palette.b[k]};
        if (static_cast<double>(LabDistance2(lab, c)) > reach2) continue;
        const int32_t d2 = LabDistance2(target, c);
        // The plain distance when the pixel has no hue term, as it always was.
        const double d = hue.weight == 0 ? static_cast<double>(d2)
                                         : std::sqrt(static_cast<double>(d2)) +
                                               static_cast<double>(HueCost(hue, palette.uf[k], palette.vf[k]));
        if (d < best) {
          best = d;
          pen = k;
        }
      }
      shown[at] = palette.colours[pen];
      const int32_t error[3] = {(target.l - palette.l[pen]) * kDiffusedSixteenths / 16,
                                (target.a - palette.a[pen]) * kDiffusedSixteenths / 16,
                                (target.b - palette.b[pen]) * kDiffusedSixteenths / 16};
      // Ahead in the row, and below: behind, under, ahead.
      const ptrdiff_t ahead = leftwards ? -3 : 3;
      int32_t* under = below + (x + 1) * 3;
      // Only into pixels of tiles in the same palette (the next band's are checked there).
      auto same = [&](size_t nx) {
        return tiles_adjoin ? palette_of_column[nx / side] == p : nx / side == x / side;
      };
      const bool ahead_same = leftwards ? (x > 0 && same(x - 1)) : (x + 1 < width && same(x + 1));
      const bool behind_same = leftwards ? (x + 1 < width && same(x + 1)) : (x > 0 && same(x - 1));
      for (int c = 0; c < 3; ++c) {
        if (ahead_same) e[ahead + c] += 7 * error[c];
        if (behind_same) under[-ahead + c] += 3 * error[c];
        under[c] += 5 * error[c];
        if (ahead_same) under[ahead + c] += error[c];
      }
    }
    std::swap(here, below);
  }
  // here is now the row below the band's last.
  if (here != carried) std::copy(here, here + row_size, carried);
}

}  // namespace

FitHue FitHueOf(int32_t l, int32_t a, int32_t b) {
  constexpr int32_t kFull = 3 * kLabScale / 10, kNone = 4 * kLabScale / 10;           // lightness
  constexpr float kLeast = 0.02f * kLabScale, kFullChroma = 0.03f * kLabScale;        // chroma
  FitHue hue;
  if (!HasHueTerm(l, a, b)) return hue;
  const float chroma = std::sqrt(static_cast<float>(a * a + b * b));
  if (!(chroma > kLeast)) return hue;
  const float dark = l <= kFull ? 1.0f : static_cast<float>(kNone - l) / static_cast<float>(kNone - kFull);
  const float coloured = chroma >= kFullChroma ? 1.0f : std::max(0.0f, (chroma - kLeast) / (kFullChroma - kLeast));
  hue.weight = kFitHueWeight * dark * coloured * chroma;
  hue.u = static_cast<float>(a) / chroma;
  hue.v = static_cast<float>(b) / chroma;
  return hue;
}

FitHue BoardHueOf(const LabColour& lab) {
  FitHue hue;
  const float chroma = std::sqrt(static_cast<float>(lab.a * lab.a + lab.b * lab.b));
  if (!(chroma >= 0.005f * kLabScale)) return hue;
  hue.u = static_cast<float>(lab.a) / chroma;
  hue.v = static_cast<float>(lab.b) / chroma;
  return hue;
}

void SetPaletteLanes(LanePalette& palette) {
  for (size_t k = 0; k < kLanes; ++k) SetLane(palette, k, LabFromBoardColour(palette.colours[k < palette.size ? k : 0]));
}

uint32_t NearestPenWithHue(const LanePalette& palette, const LabColour& x, const FitHue& hue) {
  if (hue.weight == 0) return NearestPen(palette, x);
  double best = 1e300;
  uint32_t pen = 0;
  for (uint32_t k = 0; k < palette.size; ++k) {
    const double d = std::sqrt(static_cast<double>(LabDistance2(x, LabColour{palette.l[k], palette.a[k], palette.b[k]}))) +
                     static_cast<double>(HueCost(hue, palette.uf[k], palette.vf[k]));
    if (d < best) {
      best = d;
      pen = k;
    }
  }
  return pen;
}

void DrawFitBand(FitPalettes& chosen, const uint32_t* band, int32_t width, int32_t tile_size, size_t band_row,
                 FitDither dither, uint16_t* shown) {
  const size_t side = static_cast<size_t>(tile_size);
  const size_t across = static_cast<size_t>(width) / side;
  LanePalette palettes[kMaxFitPalettes];
  const size_t count = std::min<size_t>(chosen.palettes.size(), kMaxFitPalettes);
  for (size_t p = 0; p < count; ++p) {
    LanePalette& palette = palettes[p];
    palette.size = chosen.palettes[p].size;
    std::copy(chosen.palettes[p].colours, chosen.palettes[p].colours + palette.size, palette.colours);
    SetPaletteLanes(palette);
  }
  if (dither == FitDither::kDiffusion) {
    const size_t row_size = (static_cast<size_t>(width) + 2) * 3;
    if (band_row == 0 || chosen.diffused_band != band_row || chosen.diffused.size() != 2 * row_size) {
      chosen.diffused.assign(2 * row_size, 0);
    }
    const uint32_t* above =
        band_row > 0 && chosen.tiles_adjoin ? chosen.palette_of_tile.data() + (band_row - 1) * across : nullptr;
    DiffuseBand(palettes, count, chosen.palette_of_tile.data() + band_row * across, chosen.tiles_adjoin, above, band, static_cast<size_t>(width),
                side, band_row * side, chosen.diffused.data(), chosen.diffused.data() + row_size, shown);
    chosen.diffused_band = band_row + 1;
    return;
  }
  for (size_t column = 0; column < across; ++column) {
    const uint32_t p = chosen.palette_of_tile[band_row * across + column];
    DrawTile(band, static_cast<size_t>(width), side, column, palettes[p < count ? p : 0], dither, shown);
  }
}

// The colour fit's drawing: each pixel of a tile in a colour of its
// palette, with or without a dither.

#include <algorithm>
#include <climits>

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

// The pixels of the band's tile in column in its palette's colours.
void DrawTile(const uint32_t* band, size_t width, size_t side, size_t column, const LanePalette& palette,
              FitDither dither, uint16_t* shown) {
  int32_t error[2][kMaxFitTileSide + 2][3] = {};
  for (size_t y = 0; y < side; ++y) {
    const size_t at = y * width + column * side;
    int32_t(*here)[3] = error[y & 1];
    int32_t(*below)[3] = error[(y + 1) & 1];
    for (size_t x = 0; x < side + 2; ++x) below[x][0] = below[x][1] = below[x][2] = 0;
    for (size_t x = 0; x < side; ++x) {
      const uint32_t rgb = band[at + x];
      if ((rgb & kFitTransparent) != 0) {
        shown[at + x] = kShownTransparent;
        continue;
      }
      LabColour lab = LabFromRgb(rgb >> 16 & 255u, rgb >> 8 & 255u, rgb & 255u);
      uint32_t pen = 0;
      if (dither == FitDither::kDiffusion) {
        lab.l += here[x + 1][0] / 16;
        lab.a += here[x + 1][1] / 16;
        lab.b += here[x + 1][2] / 16;
        pen = NearestPen(palette, lab);
        const int32_t e[3] = {lab.l - palette.l[pen], lab.a - palette.a[pen], lab.b - palette.b[pen]};
        for (int c = 0; c < 3; ++c) {
          here[x + 2][c] += 7 * e[c];
          below[x][c] += 3 * e[c];
          below[x + 1][c] += 5 * e[c];
          below[x + 2][c] += e[c];
        }
      } else {
        pen = NearestPen(palette, lab);
        if (dither == FitDither::kOrdered && palette.size > 1) {
          // The second nearest colour where the pixel lies far enough
          // towards it, against the pattern's threshold.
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
      }
      shown[at + x] = palette.colours[pen];
    }
  }
}

}  // namespace

void DrawFitBand(const FitPalettes& chosen, const uint32_t* band, int32_t width, int32_t tile_size, size_t band_row,
                 FitDither dither, uint16_t* shown) {
  const size_t side = static_cast<size_t>(tile_size);
  const size_t across = static_cast<size_t>(width) / side;
  LanePalette palettes[kMaxFitPalettes];
  const size_t count = std::min<size_t>(chosen.palettes.size(), kMaxFitPalettes);
  for (size_t p = 0; p < count; ++p) {
    LanePalette& palette = palettes[p];
    palette.size = chosen.palettes[p].size;
    std::copy(chosen.palettes[p].colours, chosen.palettes[p].colours + palette.size, palette.colours);
    for (size_t k = 0; k < kLanes; ++k) {
      const LabColour lab = LabFromBoardColour(palette.colours[k < palette.size ? k : 0]);
      palette.l[k] = lab.l;
      palette.a[k] = lab.a;
      palette.b[k] = lab.b;
    }
  }
  for (size_t column = 0; column < across; ++column) {
    const uint32_t p = chosen.palette_of_tile[band_row * across + column];
    DrawTile(band, static_cast<size_t>(width), side, column, palettes[p < count ? p : 0], dither, shown);
  }
}

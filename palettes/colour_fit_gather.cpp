// The fit's first step: each tile's distinct opaque colours, with their
// pixel counts, in OKLab; merged within the tile when the picture's tiles
// together hold more than the fit's budget.

#include <algorithm>

#include "palettes/colour_fit.h"
#include "palettes/colour_fit_parts.h"

namespace {

// The band's tile in column: its opaque pixels, sorted.
void SortedTilePixels(const uint32_t* band, size_t width, size_t side, size_t column, std::vector<uint32_t>& pixels) {
  pixels.clear();
  for (size_t y = 0; y < side; ++y) {
    const uint32_t* from = band + y * width + column * side;
    for (size_t x = 0; x < side; ++x) {
      if ((from[x] & kFitTransparent) == 0) pixels.push_back(from[x]);
    }
  }
  std::sort(pixels.begin(), pixels.end());
}

// The opaque pixels of the tile's strip along edge, depth pixels deep, sorted.
void SortedEdgePixels(const uint32_t* band, size_t width, size_t side, size_t column, uint32_t edge, size_t depth,
                      std::vector<uint32_t>& pixels) {
  pixels.clear();
  const size_t y0 = edge == kBottomEdge ? side - depth : 0;
  const size_t y1 = edge == kTopEdge ? depth : side;
  const size_t x0 = edge == kRightEdge ? side - depth : 0;
  const size_t x1 = edge == kLeftEdge ? depth : side;
  for (size_t y = y0; y < y1; ++y) {
    const uint32_t* from = band + y * width + column * side;
    for (size_t x = x0; x < x1; ++x) {
      if ((from[x] & kFitTransparent) == 0) pixels.push_back(from[x]);
    }
  }
  std::sort(pixels.begin(), pixels.end());
}

// Appends the sorted pixels' distinct colours with their counts, merged into
// cap when they are more.
void AppendDistinctColours(const std::vector<uint32_t>& pixels, size_t cap, std::vector<FitTileColour>& colours) {
  const size_t begin = colours.size();
  for (size_t i = 0; i < pixels.size();) {
    size_t j = i;
    while (j < pixels.size() && pixels[j] == pixels[i]) ++j;
    const uint32_t rgb = pixels[i];
    const LabColour lab = LabFromRgb(rgb >> 16 & 255u, rgb >> 8 & 255u, rgb & 255u);
    colours.push_back(FitTileColour{static_cast<int16_t>(lab.l), static_cast<int16_t>(lab.a),
                                    static_cast<int16_t>(lab.b), static_cast<uint16_t>(j - i)});
    i = j;
  }
  const size_t count = colours.size() - begin;
  if (count > cap) colours.resize(begin + MergeTileColours(colours.data() + begin, count, cap));
}

}  // namespace

void CountTileColours(const uint32_t* band, int32_t width, int32_t tile_size, std::vector<uint16_t>& counts) {
  const size_t side = static_cast<size_t>(tile_size);
  const size_t across = static_cast<size_t>(width) / side;
  std::vector<uint32_t> pixels;
  pixels.reserve(side * side);
  for (size_t column = 0; column < across; ++column) {
    SortedTilePixels(band, static_cast<size_t>(width), side, column, pixels);
    const size_t distinct = static_cast<size_t>(std::unique(pixels.begin(), pixels.end()) - pixels.begin());
    counts.push_back(static_cast<uint16_t>(distinct));
  }
}

uint32_t TileColourCap(const std::vector<uint16_t>& counts, int32_t tile_size, size_t budget) {
  auto kept = [&](uint32_t cap) {
    size_t total = 0;
    for (uint16_t c : counts) total += std::min<uint32_t>(c, cap);
    return total;
  };
  uint32_t low = 1, high = static_cast<uint32_t>(tile_size) * static_cast<uint32_t>(tile_size);
  if (kept(high) <= budget) return high;
  // The largest cap within the budget: kept(low) fits (or low is 1), kept(high) doesn't.
  while (high - low > 1) {
    const uint32_t middle = low + (high - low) / 2;
    (kept(middle) <= budget ? low : high) = middle;
  }
  return low;
}

void StartFitTiles(int32_t width, int32_t height, int32_t tile_size, uint32_t colour_cap, FitTiles& tiles) {
  tiles.width = width;
  tiles.height = height;
  tiles.tile_size = tile_size;
  tiles.colour_cap = std::max<uint32_t>(colour_cap, 1);
  tiles.colours.clear();
  tiles.first_colour.assign(1, 0);
  tiles.edge_colours.clear();
  tiles.first_edge_colour.assign(1, 0);
  tiles.scratch.clear();
}

void GatherFitBand(const uint32_t* band, FitTiles& tiles) {
  const size_t side = static_cast<size_t>(tiles.tile_size);
  const size_t width = static_cast<size_t>(tiles.width);
  // The strips are gathered only when the tiles keep all their colours: a
  // picture whose tiles are merged is one of mostly distinct colours, and
  // the budget bounds what the fit holds.
  const size_t depth = std::max<size_t>(side / 4, 1);
  const bool strips = tiles.edge_strips && tiles.colour_cap >= side * side;
  std::vector<uint32_t>& pixels = tiles.scratch;
  for (size_t column = 0; column < width / side; ++column) {
    SortedTilePixels(band, width, side, column, pixels);
    AppendDistinctColours(pixels, tiles.colour_cap, tiles.colours);
    tiles.first_colour.push_back(static_cast<uint32_t>(tiles.colours.size()));
    for (uint32_t edge = kTopEdge; edge <= kRightEdge && strips; ++edge) {
      SortedEdgePixels(band, width, side, column, edge, depth, pixels);
      AppendDistinctColours(pixels, side * side, tiles.edge_colours);
      tiles.first_edge_colour.push_back(static_cast<uint32_t>(tiles.edge_colours.size()));
    }
  }
}

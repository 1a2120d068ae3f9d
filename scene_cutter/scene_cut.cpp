#include "scene_cutter/scene_cut.h"

#include <algorithm>
#include <cstring>

#include "common/console.h"
#include "cutter/cut_palettes.h"
#include "picture/interlaced_limit.h"
#include "palettes/palette_packing.h"
#include "picture/picture_reader.h"
#include "board/scroll_layout.h"
#include "board/tile_codes.h"
#include "board/tile_encoder.h"

namespace {

// A cell's pixels are keys (cutter/colour_options.h): a board colour 0xRGB (or, with
// palette rows, a pen 0 to 14), or transparent.
constexpr uint8_t kTransparentPen = 15;
constexpr size_t kMaxTilePixels = kMaxSceneTileSize * kMaxSceneTileSize;

// A cell's entry holds this record until the palettes are known.
constexpr unsigned kRecordFlipShift = 18;
constexpr unsigned kRecordRowShift = 20;
constexpr uint32_t kRecordTileMask = (1u << kRecordFlipShift) - 1;

// The record in the place of its cell's entry, its low half as the code.
ScrollEntry HoldRecord(uint32_t record) { return {static_cast<uint16_t>(record), static_cast<uint16_t>(record >> 16)}; }
uint32_t HeldRecord(ScrollEntry held) { return static_cast<uint32_t>(held.code) | static_cast<uint32_t>(held.attribute) << 16; }

struct SceneWork {
  SceneWorkspace* space = nullptr;
  const SceneSettings* settings = nullptr;
  const char* name = "";
  int32_t tile_size = 0;
  size_t tile_pixels = 0;
  int32_t width = 0;
  int32_t columns = 0;
  int32_t rows = 0;
  uint64_t map_bytes = 0;
  uint32_t capacity = 0;  // codes from Offset to the end of the images
  std::vector<ColourSet> sets;
  ColourSetIndex set_index;
  uint32_t highest_row = 0;  // with palette rows
  // With --fit, once redrawn: the picture's keys as drawn, and the fitted
  // palettes.
  const uint16_t* whole_keys = nullptr;
  const std::vector<ColourSet>* fitted_palettes = nullptr;
  // Tiles of more than 15 colours: how many, and the first one's position
  // and colours.
  uint32_t crowded_tiles = 0;
  int32_t crowded_x = 0;
  int32_t crowded_y = 0;
  size_t crowded_colours = 0;
  CutPalettes palettes;
  uint8_t colours[768] = {};  // the picture's palette, 8-bit
  // Each cell's record, row by row, until the palettes are known; then its entry.
  std::vector<ScrollEntry> cells;
};

// The store of a column's cells: for 8 x 8 tiles the half of the codes that
// the column shows, else the one store.
size_t StoreOfColumn(const SceneWork& work, uint64_t column) {
  return work.tile_size == 8 ? EightByEightHalfOfColumn(column) : 0;
}
size_t StoreCount(const SceneWork& work) { return work.tile_size == 8 ? 2 : 1; }

// The colour set of a tile of more than 15 colours: the cut is refused or
// the picture redrawn before any palette is needed.
constexpr uint32_t kNoColourSet = UINT32_MAX;

std::string CrowdedRefusal(const SceneWork& work) {
  const std::string others =
      work.crowded_tiles == 1 ? std::string() : FormatText(", the first of %u tiles over 15", work.crowded_tiles);
  return FormatText(
      "The tile at pixel %d,%d of %s has %zu colours besides transparency%s; a tile can have at most 15 (%s).\n",
      work.crowded_x, work.crowded_y, work.name, work.crowded_colours, others.c_str(), kFitHint);
}

uint32_t HashTile(const SceneWork& work, const uint16_t* pixels) {
  return HashPicture(pixels, work.tile_size, work.tile_size, 0);
}

// The stored tile that the cell is, and the flips that show it so; the
// first orientation stored wins, so an unflipped match comes first.
uint32_t FindTile(const SceneWork& work, size_t p, const uint16_t* cell, uint32_t hash, uint32_t& flips) {
  return FindPicture(work.space->stores[p], cell, work.tile_size, work.tile_size, 0, hash, flips);
}

// Stores a tile of store p and its colour set.
uint32_t AddTile(SceneWork& work, size_t p, const uint16_t* pixels, uint32_t hash, uint32_t set) {
  const uint32_t tile = AddPicture(work.space->stores[p], pixels, work.tile_size, work.tile_size, 0, hash);
  work.space->store_sets[p][tile] = set;
  return tile;
}

uint32_t TileCount(const SceneWork& work, size_t p) { return PictureCount(work.space->stores[p]); }

std::string TilesDoNotFit(const SceneWork& work, uint64_t codes, bool or_more) {
  const int64_t next = OffsetAfter(work.settings->offset, static_cast<int64_t>(codes), TileStride(work.tile_size));
  return TilesDoNotFitRefusal(work.name, work.settings->offset, next, or_more);
}

// From the header alone, before any pixel is decoded.
bool CheckSceneSize(SceneWork& work, int32_t width, int32_t height, std::string& refusal) {
  const int32_t tile_size = work.tile_size;
  if (width % tile_size != 0 || height % tile_size != 0) {
    refusal = FormatText("%s is %d x %d pixels, not a multiple of %d each way.\n", work.name, width, height,
                         tile_size);
    return false;
  }
  if (width > kMaxSceneWidth) {
    refusal = FormatText("%s is %d pixels wide; SceneCut reads pictures of up to %d.\n", work.name, width,
                         kMaxSceneWidth);
    return false;
  }
  work.width = width;
  work.columns = width / tile_size;
  work.rows = height / tile_size;
  const uint64_t columns = static_cast<uint64_t>(work.columns);
  const uint64_t rows = static_cast<uint64_t>(work.rows);
  const uint64_t map_bytes = MapFileBytes(work.settings->format, columns, rows);
  if (map_bytes > kMaxMapBytes) {
    refusal = FormatText("The Map of %s would take %llu bytes; SceneCut writes at most %zu (512 pages).\n",
                         work.name, static_cast<unsigned long long>(map_bytes), kMaxMapBytes);
    return false;
  }
  work.map_bytes = map_bytes;
  return true;
}

void StartStores(SceneWork& work) {
  work.capacity = CodesFrom(work.settings->offset, TileStride(work.tile_size));
  const size_t store_count = StoreCount(work);
  for (size_t p = 0; p < 2; ++p) {
    // The cells of this store bound its tiles as well as the images do.
    const uint64_t cells = static_cast<uint64_t>(work.columns) * static_cast<uint64_t>(work.rows);
    const uint64_t tiles = p < store_count ? std::min<uint64_t>(cells, work.capacity) + 1 : 0;
    StartUniformTileStore(work.space->stores[p], static_cast<size_t>(tiles), work.tile_size, work.tile_size,
                          work.settings->colours.allow_flips, FirstOrientation::kAsItIs);
  }
}

// The colour set of a new tile, found among those seen before or added.
bool TakeColourSet(SceneWork& work, const uint16_t* cell, int32_t x, int32_t y, uint32_t& set) {
  uint32_t* const colour_stamp = work.space->colour_stamp;
  uint32_t& colour_generation = work.space->colour_generation;
  if (++colour_generation == 0) {
    std::memset(colour_stamp, 0, sizeof work.space->colour_stamp);
    colour_generation = 1;
  }
  uint16_t found[kMaxTilePixels];
  size_t count = 0;
  for (size_t i = 0; i < work.tile_pixels; ++i) {
    const uint16_t key = cell[i];
    if (key == kTransparentKey || colour_stamp[key] == colour_generation) continue;
    colour_stamp[key] = colour_generation;
    found[count++] = key;
  }
  if (count > kPaletteColours) {
    // Every such tile is counted before the cut is refused.
    if (work.crowded_tiles++ == 0) {
      work.crowded_x = x;
      work.crowded_y = y;
      work.crowded_colours = count;
    }
    set = kNoColourSet;
    return true;
  }
  set = FindOrAddColourSet(work.set_index, work.sets, found, count);
  return true;
}

// Finds the cell's tile, as it is or flipped, or stores it; the result is
// the record that the cell's entry holds until the palettes are known.
bool PlaceCell(SceneWork& work, size_t store, const uint16_t* cell, int32_t x, int32_t y, uint32_t row,
               uint32_t& record, std::string& refusal) {
  const uint32_t hash = HashTile(work, cell);
  uint32_t flips = 0;
  uint32_t tile = FindTile(work, store, cell, hash, flips);
  if (tile == kNotInStore) {
    flips = 0;
    if (TileCount(work, store) == work.capacity) {
      // A crowded tile before was the first fault.
      refusal = work.crowded_tiles > 0 ? CrowdedRefusal(work)
                                       : TilesDoNotFit(work, static_cast<uint64_t>(work.capacity) + 1, true);
      return false;
    }
    uint32_t set = 0;
    if (!work.settings->colours.palette_rows) TakeColourSet(work, cell, x, y, set);
    tile = AddTile(work, store, cell, hash, set);
  }
  record = tile | flips << kRecordFlipShift | row << kRecordRowShift;
  return true;
}

// With palette rows: the cell's pens, and the one row its visible pixels
// come from (0 for a cell without any).
bool CellFromIndices(SceneWork& work, const uint8_t* indices, int32_t cx, int32_t band_y, uint16_t* cell,
                     uint32_t& row, std::string& refusal) {
  const size_t side = static_cast<size_t>(work.tile_size);
  const size_t width = static_cast<size_t>(work.width);
  int32_t first_row = -1;
  for (size_t y = 0; y < side; ++y) {
    const uint8_t* from = indices + y * width + static_cast<size_t>(cx) * side;
    for (size_t x = 0; x < side; ++x) {
      const uint32_t pen = from[x] & 0x0Fu;
      const int32_t index_row = from[x] >> 4;
      cell[y * side + x] = pen == kTransparentPen ? kTransparentKey : static_cast<uint16_t>(pen);
      if (pen == kTransparentPen) continue;
      if (first_row < 0) {
        first_row = index_row;
      } else if (index_row != first_row) {
        refusal = FormatText(
            "The tile at pixel %d,%d of %s mixes palette rows %d and %d; with --palette-rows each tile keeps "
            "within one row of 16 colours.\n",
            cx * work.tile_size, band_y, work.name, first_row, index_row);
        return false;
      }
    }
  }
  row = first_row < 0 ? 0 : static_cast<uint32_t>(first_row);
  work.highest_row = std::max(work.highest_row, row);
  return true;
}

bool CutBands(SceneWork& work, PictureReader& reader, std::string& refusal) {
  const size_t side = static_cast<size_t>(work.tile_size);
  const size_t width = static_cast<size_t>(work.width);
  uint16_t cell[kMaxTilePixels];
  uint8_t* const band = work.space->band;
  uint16_t* const key_band = work.space->key_band;
  for (int32_t band_row = 0; band_row < work.rows; ++band_row) {
    const int32_t band_y = band_row * work.tile_size;
    if (work.settings->colours.palette_rows) {
      if (!ReadPictureRows(reader, band, side, refusal)) return false;
    } else if (work.whole_keys != nullptr) {
      const uint16_t* from = work.whole_keys + static_cast<size_t>(band_y) * width;
      std::memcpy(key_band, from, width * side * sizeof(uint16_t));
    } else {
      if (!ReadPictureRowsRgba(reader, band, side, refusal)) return false;
      KeysFromRgba(work.settings->colours, band, width * side, key_band);
    }
    for (int32_t cx = 0; cx < work.columns; ++cx) {
      uint32_t row = 0;
      if (work.settings->colours.palette_rows) {
        if (!CellFromIndices(work, band, cx, band_y, cell, row, refusal)) return false;
      } else {
        for (size_t y = 0; y < side; ++y) {
          std::memcpy(cell + y * side, key_band + y * width + static_cast<size_t>(cx) * side, side * sizeof(uint16_t));
        }
      }
      const size_t store = StoreOfColumn(work, static_cast<uint64_t>(cx));
      uint32_t record = 0;
      if (!PlaceCell(work, store, cell, cx * work.tile_size, band_y, row, record, refusal)) return false;
      const size_t at = static_cast<size_t>(band_row) * static_cast<size_t>(work.columns) + static_cast<size_t>(cx);
      work.cells[at] = HoldRecord(record);
    }
  }
  if (work.crowded_tiles == 0) return true;
  refusal = CrowdedRefusal(work);
  return false;
}

// With --fit: the picture read once more from its file, band by band as the
// fit reads it (0xRRGGBB or kFitTransparent), each band handed to take.
template <class TakeBand>
bool ReadFitBands(const SceneWork& work, ByteSource& source, std::vector<uint32_t>& pixels, TakeBand take,
                  std::string& refusal) {
  PictureReader reader;
  PictureInfo info;
  if (!OpenRgbaPictureReader(source, work.name, reader, info, refusal)) return false;
  const size_t side = static_cast<size_t>(work.tile_size);
  const size_t band_pixels = static_cast<size_t>(work.width) * side;
  pixels.resize(band_pixels);
  uint8_t* const band = work.space->band;
  for (size_t band_row = 0; band_row < static_cast<size_t>(work.rows); ++band_row) {
    if (!ReadPictureRowsRgba(reader, band, side, refusal)) return false;
    FitPixelsFromRgba(work.settings->colours, band, band_pixels, pixels.data());
    take(band_row, pixels.data());
  }
  return true;
}

// The fit without holding the picture: one reading counts each tile's
// colours, one gathers them (merged down to the cap that keeps the choosing
// small), one draws the picture in the chosen palettes as 12-bit keys.
bool FitInBands(const SceneWork& work, ByteSource& source, std::vector<uint16_t>& shown,
                std::vector<ColourSet>& palettes, std::string& refusal) {
  const int32_t width = work.width, side = work.tile_size;
  const size_t band_pixels = static_cast<size_t>(width) * static_cast<size_t>(side);
  std::vector<uint32_t> pixels;
  std::vector<uint16_t> counts;
  if (!ReadFitBands(work, source, pixels,
                    [&](size_t, const uint32_t* band) { CountTileColours(band, width, side, counts); }, refusal)) {
    return false;
  }
  FitTiles tiles;
  StartFitTiles(width, work.rows * side, side, TileColourCap(counts, side, kFitColourBudget), tiles);
  tiles.edge_strips = work.settings->fit.dither != FitDither::kDiffusion;
  counts = std::vector<uint16_t>();
  if (!ReadFitBands(work, source, pixels, [&](size_t, const uint32_t* band) { GatherFitBand(band, tiles); },
                    refusal)) {
    return false;
  }
  FitPalettes chosen;
  ChooseFitPalettes(tiles, work.settings->fit.palettes, chosen);
  tiles = FitTiles();
  shown.assign(band_pixels * static_cast<size_t>(work.rows), kShownTransparent);
  if (!ReadFitBands(work, source, pixels,
                    [&](size_t band_row, const uint32_t* band) {
                      DrawFitBand(chosen, band, width, side, band_row, work.settings->fit.dither,
                                  shown.data() + band_row * band_pixels);
                    },
                    refusal)) {
    return false;
  }
  palettes = std::move(chosen.palettes);
  return true;
}

// Which stores have cells of a page past the picture, where the blank tile
// goes.
void FindPadding(const SceneWork& work, bool* needs_blank) {
  needs_blank[0] = needs_blank[1] = false;
  if (work.settings->format != MapFormat::kPages) return;
  const PageGrid grid = PagesFor(static_cast<uint64_t>(work.columns), static_cast<uint64_t>(work.rows));
  if (grid.across == 0 || grid.down == 0) return;  // a picture of no cells has no pages
  const uint64_t page_columns = grid.across * kPageCells;
  const uint64_t page_rows = grid.down * kPageCells;
  const uint64_t columns = static_cast<uint64_t>(work.columns);
  if (page_rows > static_cast<uint64_t>(work.rows)) {
    // Rows past the picture run across every column of the pages.
    needs_blank[0] = needs_blank[StoreCount(work) - 1] = true;
    return;
  }
  for (uint64_t c = columns; c < page_columns && c < columns + 2; ++c) needs_blank[StoreOfColumn(work, c)] = true;
}

// The blank tile (pen 15 only) of each store that needs one: a tile of the
// picture if it has one, else one more.
bool AddBlankTiles(SceneWork& work, const bool* needs_blank, uint32_t* blank, std::string& refusal) {
  uint16_t clear[kMaxTilePixels];
  std::fill(clear, clear + work.tile_pixels, kTransparentKey);
  const uint32_t hash = HashTile(work, clear);
  for (size_t p = 0; p < 2; ++p) {
    blank[p] = 0;
    if (!needs_blank[p]) continue;
    uint32_t flips = 0;
    blank[p] = FindTile(work, p, clear, hash, flips);
    if (blank[p] != kNotInStore) continue;
    if (TileCount(work, p) == work.capacity) {
      refusal = TilesDoNotFit(work, static_cast<uint64_t>(work.capacity) + 1, false);
      return false;
    }
    uint32_t set = 0;
    if (!work.settings->colours.palette_rows) TakeColourSet(work, clear, 0, 0, set);
    blank[p] = AddTile(work, p, clear, hash, set);
  }
  return true;
}

// The palettes, each tile's among them, and the Palettes file.
bool MakePalettes(SceneWork& work, SceneResult& result, std::string& refusal) {
  CutColours colours =
      ColoursOfCut(work.name, "tiles", "the layer has", work.settings->colours, work.settings->fit.palettes);
  colours.highest_row = work.highest_row, colours.picture_colours = work.colours;
  colours.sets = &work.sets, colours.fitted = work.fitted_palettes;
  if (!MakeCutPalettes(colours, work.palettes, result.palette_file, refusal)) return false;
  result.palettes = work.palettes.count;
  return true;
}

// Every stored tile's pens into the images: 8 x 8 tiles of even columns into
// the Rom2/Rom4 half, of odd columns into the Rom1/Rom3 half, code n holding
// tile n of each.
void EncodeStores(const SceneWork& work, RomImageSet& roms) {
  const int32_t stride = TileStride(work.tile_size);
  const uint32_t first_code = static_cast<uint32_t>(FirstCodeAt(work.settings->offset, stride));
  const size_t side = static_cast<size_t>(work.tile_size);
  uint8_t pens[kMaxTilePixels];
  for (size_t p = 0; p < 2; ++p) {
    const TileStore<uint16_t>& store = work.space->stores[p];
    const uint32_t* sets = work.space->store_sets[p];
    for (uint32_t t = 0; t < PictureCount(store); ++t) {
      const uint16_t* keys = PicturePixels(store, t);
      const uint8_t* pen_table =
          work.settings->colours.palette_rows
              ? nullptr
              : work.palettes.pen_of.data() + static_cast<size_t>(work.palettes.palette_of_set[sets[t]]) * kBoardColours;
      for (size_t i = 0; i < work.tile_pixels; ++i) {
        const uint16_t key = keys[i];
        pens[i] = key == kTransparentKey ? kTransparentPen
                  : pen_table == nullptr ? static_cast<uint8_t>(key)
                                         : pen_table[key];
      }
      const size_t position = CodePosition(first_code + t, stride);
      if (work.tile_size == 8 && ShowsLeftHalf(p)) {
        EncodeEvenColumnTileRow8(pens, side, position, roms);
      } else {
        EncodeTileRow(pens, side, work.tile_size, position, roms);
      }
    }
  }
}

ScrollEntry MakeEntry(const SceneWork& work, size_t store_index,
                      uint32_t record) {
  const uint32_t* sets = work.space->store_sets[store_index];
  const uint32_t tile = record & kRecordTileMask;
  const uint32_t flips = record >> kRecordFlipShift & 3u;
  const uint32_t palette = work.settings->colours.palette_rows ? record >> kRecordRowShift : work.palettes.palette_of_set[sets[tile]];
  ScrollEntry entry;
  entry.code = TileCodeFrom(FirstCodeAt(work.settings->offset, TileStride(work.tile_size)), tile);
  entry.attribute = MakeAttribute(work.settings->colours.palette_base + palette, (flips & kFlipX) != 0,
                                  (flips & kFlipY) != 0, 0);
  return entry;
}

// Each cell's record becomes its entry, and the entries the Map; cells of
// the pages past the picture get the blank tile of their column.
void FillMap(SceneWork& work, const bool* needs_blank,
             const uint32_t* blank, SceneResult& result) {
  const uint64_t columns = static_cast<uint64_t>(work.columns);
  for (size_t at = 0; at < work.cells.size(); ++at) {
    work.cells[at] = MakeEntry(work, StoreOfColumn(work, at % columns), HeldRecord(work.cells[at]));
  }
  if (work.settings->format == MapFormat::kEntries) {
    StoreEntriesInRows(work.cells.data(), static_cast<int64_t>(work.cells.size()), result.map_file.data());
    return;
  }
  PageScan scan;
  MakePageScan(work.tile_size, scan);
  ScrollEntry blank_entry[2];
  for (size_t p = 0; p < 2; ++p) blank_entry[p] = needs_blank[p] ? MakeEntry(work, p, blank[p]) : ScrollEntry{};
  uint8_t empty_page[kPageBytes];
  FillPageByColumn(blank_entry[0], blank_entry[StoreCount(work) - 1], scan, empty_page);
  const PageGrid grid = PagesFor(columns, static_cast<uint64_t>(work.rows));
  uint8_t* page = result.map_file.data();
  for (uint64_t page_row = 0; page_row < grid.down; ++page_row) {
    for (uint64_t page_column = 0; page_column < grid.across; ++page_column, page += kPageBytes) {
      MakePage(work.cells.data(), work.columns, work.rows, scan, page_column, page_row, empty_page, page);
    }
  }
}

// The stores, the blank tiles and the palettes from the picture's keys.
bool CutKeys(SceneWork& work, PictureReader& reader, bool* needs_blank, uint32_t* blank_tile,
             SceneResult& result, std::string& refusal) {
  StartStores(work);
  result.map_file.assign(static_cast<size_t>(work.map_bytes), 0);
  work.cells.assign(static_cast<size_t>(work.columns) * static_cast<size_t>(work.rows), ScrollEntry{});
  if (!CutBands(work, reader, refusal)) return false;
  FindPadding(work, needs_blank);
  return AddBlankTiles(work, needs_blank, blank_tile, refusal) && MakePalettes(work, result, refusal);
}

bool CheckFitSize(const SceneWork& work, std::string& refusal) {
  const uint64_t pixels = static_cast<uint64_t>(work.width) * static_cast<uint64_t>(work.rows) *
                          static_cast<uint64_t>(work.tile_size);
  if (pixels <= kMaxFitPixels) return true;
  refusal = FormatText(
      "%s has %llu pixels, and its tiles don't fit in the palettes; SceneCut fits the colours (--fit) of pictures "
      "of up to %llu.\n",
      work.name, static_cast<unsigned long long>(pixels),
                       static_cast<unsigned long long>(kMaxFitPixels));
  return false;
}

}  // namespace

bool CutScene(ByteSource& source, const char* name, const SceneSettings& settings, RomImageSet& roms,
              SceneWorkspace& workspace, SceneResult& result, std::string& refusal) {
  SceneWork work;
  work.space = &workspace;
  work.settings = &settings;
  work.name = name;
  work.tile_size = settings.tile_size;
  work.tile_pixels = static_cast<size_t>(settings.tile_size) * static_cast<size_t>(settings.tile_size);
  PictureReader reader;
  PictureInfo info;
  const bool opened = settings.colours.palette_rows ? OpenPictureReader(source, name, reader, info, refusal)
                                            : OpenRgbaPictureReader(source, name, reader, info, refusal);
  if (!opened || !CheckSceneSize(work, info.width, info.height, refusal) ||
      !CheckInterlacedPixels(reader, info, "SceneCut", work.name, kMaxInterlacedPixels, refusal)) {
    return false;
  }
  std::memcpy(work.colours, info.source_colours, sizeof work.colours);
  // A picture too large to fit is still cut when it needs no fit.
  std::string too_large;
  const bool can_fit = settings.fit.palettes > 0 && CheckFitSize(work, too_large);
  bool needs_blank[2];
  uint32_t blank_tile[2];
  std::vector<uint16_t> shown;
  std::vector<ColourSet> fitted_palettes;
  auto cut = [&] { return CutKeys(work, reader, needs_blank, blank_tile, result, refusal); };
  auto over_colours = [&] { return work.crowded_tiles > 0 || work.palettes.too_many; };
  auto redraw_and_cut = [&] {
    if (!can_fit) {
      refusal = too_large;
      return false;
    }
    if (!FitInBands(work, source, shown, fitted_palettes, refusal)) return false;
    work.sets.clear();
    work.set_index.clear();
    work.crowded_tiles = 0;
    work.whole_keys = shown.data();
    work.fitted_palettes = &fitted_palettes;
    return CutKeys(work, reader, needs_blank, blank_tile, result, refusal);
  };
  if (!CutWithFit(settings.fit.palettes, cut, over_colours, redraw_and_cut, result.fitted, refusal)) return false;
  if (result.fitted) result.shown = std::move(shown);
  EncodeStores(work, roms);
  FillMap(work, needs_blank, blank_tile, result);

  result.columns = work.columns;
  result.rows = work.rows;
  result.tiles = TileCount(work, 0) + TileCount(work, 1);
  result.codes = std::max(TileCount(work, 0), TileCount(work, 1));
  result.next_offset = static_cast<int32_t>(OffsetAfter(settings.offset, result.codes, TileStride(settings.tile_size)));
  return true;
}

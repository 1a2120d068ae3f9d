/*
 * Builds the set a manifest describes into one RomSetResult, which BuildRomSet hands from step to
 * step until the end or the first refusal. Sheets are cut straight into the graphics images, one
 * behind another. Scenes and maps are first cut at the start of their layer's range in the scratch
 * images; JoinLayer then carries the codes into the layer's tile bank, where assets can share
 * tiles, and MoveEntries points the map entries to where the codes went. On the way, assets leave
 * their symbols, their data for the program, their place in the ROM and their material for the
 * report.
 */
#include "rom_set/rom_set.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <nlohmann/json.hpp>

#include "board/palette_word.h"
#include "board/scroll_layout.h"
#include "board/tile_layout.h"
#include "common/console.h"
#include "common/file_input.h"
#include "map_converter/tiled_attributes.h"
#include "map_converter/scroll_entries.h"
#include "map_converter/tiled_map.h"
#include "map_converter/zorvant_map_reader.h"
#include "rom_set/scene_stack.h"
#include "rom_set/set_data.h"
#include "rom_set/tile_bank.h"
#include "sprite_cutter/aseprite_sheet.h"
#include "tile_converter/picture_conversion.h"

namespace {

// What a layer took while its assets were cut, for the refusal of a layer
// that overflows: each asset's new codes.
struct LayerUse {
  // Used by the scroll layers; CutSheets keeps the two counts below and leaves the bank alone.
  TileBank bank;
  // In the order of cutting, so that back() is the asset just joined, which CutOneMap relies on.
  // LayerFullRefusal sorts it, after which that no longer holds.
  std::vector<std::pair<std::string, uint64_t>> needs;  // asset, bytes of its new codes
  // Counts what the assets ask for, which may be more than the range holds; that is how an
  // overflow is noticed.
  uint64_t needed_bytes = 0;
};

// The bytes one code takes in each of the four images, so code * stride is an offset that holds
// for all four.
uint32_t StrideOf(int32_t tile_size) { return static_cast<uint32_t>(TileStride(tile_size)); }

bool OpenInput(const std::string& path, ByteSource& source, std::string& refusal) {
  if (OpenFileSource(path.c_str(), source) == OpenResult::kOpened) return true;
  // If the source carries no system error, ENOENT stands in so that the message still gives a
  // cause.
  refusal = FormatText("Unable to open %s: %s.\n", path.c_str(), std::strerror(source.error != 0 ? source.error : ENOENT));
  return false;
}

// Each entry of a map file (4 bytes, pages or rows alike) moved to where its
// code went in the layer; the lowest and highest code shown come back.
void MoveEntries(std::vector<uint8_t>& map_file, uint32_t first, const std::vector<TileMove>& moves, uint32_t& lowest,
                 uint32_t& highest) {
  // moves[i] tells where code first + i went. A code outside that span keeps its value but still
  // counts for the lowest and highest.
  lowest = UINT32_MAX;
  highest = 0;
  for (size_t at = 0; at + kEntryBytes <= map_file.size(); at += kEntryBytes) {
    ScrollEntry entry = LoadEntry(map_file.data() + at);
    if (entry.code >= first && entry.code - first < moves.size()) {
      const TileMove& move = moves[entry.code - first];
      entry.code = static_cast<uint16_t>(move.code);
      // XOR joins the two flips: a cell that was already mirrored in x, and whose tile was stored
      // mirrored in x, must now show it unmirrored. With first 0x100 and moves[5] = {0x102,
      // flipped in x}, a cell of code 0x105 with its x flip set becomes 0x102 with the flip
      // cleared.
      if (move.flip_x) entry.attribute ^= kAttributeFlipX;
      if (move.flip_y) entry.attribute ^= kAttributeFlipY;
      StoreEntry(map_file.data() + at, entry);
    }
    lowest = std::min<uint32_t>(lowest, entry.code);
    highest = std::max<uint32_t>(highest, entry.code);
  }
  // A map file without entries reports first for both, so callers don't compute offsets from
  // UINT32_MAX.
  if (lowest == UINT32_MAX) lowest = highest = first;
}

// The codes first to first + count of the scratch images into the layer's
// bank; the scratch images are cleared again for the next cut.
void JoinLayer(SetImages& images, uint32_t first, uint32_t count, bool allow_flips, const std::string& asset,
               LayerUse& use, std::vector<TileMove>& moves) {
  // needed comes back as the number of codes this asset added to the bank; tiles it could share
  // cost nothing and are not in its bytes.
  uint32_t needed = 0;
  AddCodesToBank(images.scratch, first, count, allow_flips, use.bank, images.graphics, moves, needed);
  const uint64_t bytes = static_cast<uint64_t>(needed) * StrideOf(use.bank.tile_size);
  use.needs.push_back({asset, bytes});
  use.needed_bytes += bytes;
  const size_t stride = StrideOf(use.bank.tile_size);
  // The next cut of the layer starts at the same first code, and tiles left behind would mix with
  // its own. count must therefore cover every code the cut wrote.
  for (int i = 0; i < 4; ++i) std::memset(images.scratch.rom[i] + first * stride, 0, count * stride);
}

void AddPlaced(RomSetResult& result, const std::string& name, BoardLayer layer, uint32_t lowest, uint32_t highest,
               uint32_t stride, uint64_t new_bytes) {
  // highest is a code the asset shows, while next_offset lies one past it: with a stride of 32,
  // codes 0x10 to 0x13 give 0x200 to 0x280. The range can include tiles of other assets, so
  // new_bytes may be smaller than its length.
  result.placed.push_back({name, layer, lowest * stride, (highest + 1) * stride, static_cast<uint32_t>(new_bytes)});
}

// Distinct codes of a map file's entries, and the lowest and highest.
struct ShownCodes {
  std::vector<uint32_t> codes;  // sorted
  uint32_t lowest = 0, highest = 0;
};

// Sorting first puts equal codes side by side, which std::unique needs, and makes front and back
// the lowest and highest. Without entries both are fallback and codes stays empty.
ShownCodes CodesShown(const std::vector<uint8_t>& map_file, uint32_t fallback) {
  ShownCodes shown;
  for (size_t at = 0; at + kEntryBytes <= map_file.size(); at += kEntryBytes) {
    shown.codes.push_back(LoadEntry(map_file.data() + at).code);
  }
  std::sort(shown.codes.begin(), shown.codes.end());
  shown.codes.erase(std::unique(shown.codes.begin(), shown.codes.end()), shown.codes.end());
  shown.lowest = shown.codes.empty() ? fallback : shown.codes.front();
  shown.highest = shown.codes.empty() ? fallback : shown.codes.back();
  return shown;
}

// The cells of one scene, rows top_row on, out of a stack's entries in rows.
std::vector<uint8_t> SceneRows(const std::vector<uint8_t>& stack, int32_t stack_columns, int32_t top_row,
                               int32_t columns, int32_t rows) {
  // A stack's rows are stack_columns wide, and a scene fills them from the left, so each row is
  // copied on its own. In a stack 64 wide, a scene of 48 columns with top_row 32 takes its row 0
  // from entry 32 * 64 = 2048, 48 entries long. columns must not exceed stack_columns.
  std::vector<uint8_t> cells(static_cast<size_t>(columns) * static_cast<size_t>(rows) * kEntryBytes);
  for (int32_t y = 0; y < rows; ++y) {
    std::memcpy(cells.data() + static_cast<size_t>(y) * static_cast<size_t>(columns) * kEntryBytes,
                stack.data() + (static_cast<size_t>(top_row + y) * static_cast<size_t>(stack_columns)) * kEntryBytes,
                static_cast<size_t>(columns) * kEntryBytes);
  }
  return cells;
}

// One scene of a cut: its symbols, its data and its picture for the report.
// palette_data: the index of the group's palettes in result.data, or
// SIZE_MAX when this scene brings them.
void AddCutScene(const ManifestScene& scene, const LayerCodeRange& range, const SceneResult& cut,
                 std::vector<uint8_t> map_file, int32_t columns, int32_t rows, uint32_t new_codes, bool tiles_of_cut,
                 size_t& palette_data, RomSetResult& result) {
  // map_file must already hold the codes of the layer's bank, as the placement, the symbols and
  // the report are all worked out from it.
  const uint32_t stride = StrideOf(range.tile_size);
  const ShownCodes shown = CodesShown(map_file, range.first_code);
  result.placed.push_back({scene.name, scene.layer, shown.lowest * stride, (shown.highest + 1) * stride,
                           new_codes * stride});
  const bool pages = scene.settings.format == MapFormat::kPages;
  LayerFacts facts;
  facts.name = scene.name;
  facts.tile_size = range.tile_size;
  facts.first_code = shown.lowest;
  facts.end_code = shown.highest + 1;
  // Alone, the tiles SceneCut counts; in a group, the codes it shows.
  facts.tiles = tiles_of_cut ? cut.tiles : static_cast<uint32_t>(shown.codes.size());
  facts.codes = new_codes;
  facts.palettes = cut.palettes;
  facts.across = static_cast<uint64_t>(columns);
  facts.down = static_cast<uint64_t>(rows);
  facts.pages = pages;
  facts.map_bytes = map_file.size();
  facts.palette_bytes = cut.palette_file.size();
  AddLayerSymbols(facts, result.symbols);
  // The report gets copies of the map and the palettes; the map itself is moved into result.data
  // afterwards, so nothing below that move may read map_file.
  result.shown_layers.push_back({scene.name, range.tile_size, scene.settings.format, columns, rows, map_file,
                                 cut.palette_file});
  result.data.push_back({scene.name, pages ? "PAGES" : "ENTRIES", pages ? "pages" : "entries", std::move(map_file)});
  result.data.push_back({scene.name, "PALETTE", "pal", cut.palette_file});
  // The scenes of a group share one set of palettes in the program's space.
  if (palette_data != SIZE_MAX) result.data.back().same_as = palette_data;
  else palette_data = result.data.size() - 1;
}

// The scenes of one group cut together: alone, as SceneCut cuts it; several,
// drawn one above another into one picture, so that their palettes are
// packed (or fitted) together.
bool CutSceneGroup(const std::vector<const ManifestScene*>& group, const LayerCodeRange& range,
                   SceneWorkspace& workspace, LayerUse& use, RomSetResult& result, std::string& refusal) {
  // The first scene's settings cut the whole group, apart from the fields set here and each
  // scene's own map format, which is applied after the cut.
  const ManifestScene& first = *group[0];
  SceneSettings settings = first.settings;
  // The cut goes to the start of the range in the scratch images, whatever the layer already
  // holds; JoinLayer finds the final place.
  settings.offset = static_cast<int32_t>(FirstOffsetOfRange(range));
  settings.colours.palette_base = 0;  // each group's palettes are the program's to upload
  SceneStack stack;
  SceneResult cut;
  ByteSource source;
  const bool stacked = group.size() > 1;
  if (!stacked) {
    if (!OpenInput(first.picture, source, refusal) ||
        !CutScene(source, first.picture.c_str(), settings, result.images->scratch, workspace, cut, refusal)) {
      return false;
    }
  } else {
    for (const ManifestScene* scene : group) {
      if (scene->settings.colours.palette_rows) {
        refusal = FormatText("%s: palette-rows pictures keep their own palette rows; the scene can't share group "
                             "\"%s\".\n",
                             scene->picture.c_str(), scene->group.c_str());
        return false;
      }
    }
    // In rows, a scene's cells can be taken out of the stack by row and column. Scenes that want
    // pages get them from MakePagesOfRows below.
    settings.format = MapFormat::kEntries;
    const std::string name = "group " + first.group;
    if (!StackScenes(group, range.tile_size, stack, refusal)) return false;
    OpenMemorySource(stack.png.data(), stack.png.size(), source);
    if (!CutScene(source, name.c_str(), settings, result.images->scratch, workspace, cut, refusal)) return false;
  }
  for (const ManifestScene* scene : group) result.read_files.push_back(scene->picture);
  // A stack's scenes in pages need a blank tile for the cells past them.
  uint32_t count = cut.codes;
  bool blank = false;
  for (const ManifestScene* scene : group) blank = blank || (stacked && scene->settings.format == MapFormat::kPages);
  const size_t stride = StrideOf(range.tile_size);
  if (blank && (range.first_code + count + 1) * stride <= kRomImageSize) {
    // The blank tile is written straight behind the cut's codes, within the image as tested above.
    // Counting it makes JoinLayer carry it into the bank, and clear it from the scratch images,
    // together with the rest.
    for (int i = 0; i < 4; ++i) std::memset(result.images->scratch.rom[i] + (range.first_code + count) * stride, 0xFF, stride);
    ++count;
  }
  // Read before JoinLayer, so that the codes from bank_before up to bank_after are the ones this
  // group added; lower ones came from earlier assets of the layer.
  const uint32_t bank_before = use.bank.next_code;
  std::vector<TileMove> moves;
  JoinLayer(*result.images, range.first_code, count, settings.colours.allow_flips,
            stacked ? "group " + first.group : first.name, use, moves);
  uint32_t lowest = 0, highest = 0;
  // Done once on the whole stack, before it is split, so the scenes cut out of it already carry
  // their final codes. The range of codes for the whole stack is not needed; AddCutScene finds
  // each scene's own.
  MoveEntries(cut.map_file, range.first_code, moves, lowest, highest);
  const uint32_t bank_after = use.bank.next_code;
  const ScrollEntry blank_entry = {static_cast<uint16_t>(blank ? moves[count - 1].code : range.first_code),
                                   MakeAttribute(0, blank && moves[count - 1].flip_x, blank && moves[count - 1].flip_y, 0)};
  // Each new code counts for the first scene that shows it (the blank tile
  // for the first scene).
  std::vector<bool> credited(bank_after - bank_before, false);
  std::vector<std::vector<uint8_t>> map_files(group.size());
  std::vector<uint32_t> new_codes(group.size(), 0);
  for (size_t i = 0; i < group.size(); ++i) {
    if (!stacked) {
      // A group of one runs this loop once, so the move is made a single time. cut is still read
      // below for its size, tiles and palettes, but not for its map.
      map_files[i] = std::move(cut.map_file);
    } else {
      std::vector<uint8_t> cells = SceneRows(cut.map_file, cut.columns, stack.top_rows[i], stack.columns[i],
                                             stack.rows[i]);
      if (group[i]->settings.format == MapFormat::kPages) {
        MakePagesOfRows(cells, stack.columns[i], stack.rows[i], range.tile_size, blank_entry, map_files[i]);
      } else {
        map_files[i] = std::move(cells);
      }
    }
    for (uint32_t code : CodesShown(map_files[i], range.first_code).codes) {
      if (code >= bank_before && code < bank_after && !credited[code - bank_before]) {
        credited[code - bank_before] = true;
        ++new_codes[i];
      }
    }
  }
  // New codes that no scene's map shows go to the first scene, which keeps the sum complete.
  for (bool taken : credited) new_codes[0] += taken ? 0 : 1;
  size_t palette_data = SIZE_MAX;
  // A second loop, because new_codes[0] is final only after the line above. The order matters too:
  // the first scene brings the palettes that the others refer to.
  for (size_t i = 0; i < group.size(); ++i) {
    AddCutScene(*group[i], range, cut, std::move(map_files[i]), stacked ? stack.columns[i] : cut.columns,
                stacked ? stack.rows[i] : cut.rows, new_codes[i], !stacked, palette_data, result);
  }
  return true;
}

// A Zorvant map's tile file: a relative name from the manifest's folder (as
// Osmarek takes it from the current folder), then from the map's folder.
bool OpenZorvantTileFile(const std::string& name, const char* manifest_path, const char* map_path,
                         ByteSource& source, std::string& opened_path) {
  // opened_path ends as the last path tried. On success that is the file to name in messages and
  // in read_files.
  if (name.empty()) return false;
  opened_path = PathInFolderOf(manifest_path, name);
  if (OpenFileSource(opened_path.c_str(), source) == OpenResult::kOpened) return true;
  const std::string beside_map = PathInFolderOf(map_path, name);
  // With the map and the manifest in the same folder both paths are equal, and a second try would
  // fail the same way.
  if (beside_map == opened_path) return false;
  opened_path = beside_map;
  return OpenFileSource(opened_path.c_str(), source) == OpenResult::kOpened;
}

// A Zorvant map's cells as Osmarek makes them: its tile numbers from the
// tile base, all in the map's palette, no flip, group 0; its tile file's
// header must give the layer's tile size.
bool ReadZorvantEntries(ByteSource& source, const ManifestMap& map, const char* manifest_path, int32_t tile_base,
                        int32_t tile_size, std::vector<ScrollEntry>& entries, int64_t& width, int64_t& height,
                        RomSetResult& result, std::string& refusal) {
  // The header comes first because its cell_count sizes the buffer for the tile numbers, and its
  // tile_file_name leads to the file that gives the tile size. The tile file is read for that
  // check alone; the pixels come from the manifest's tiles picture in CutOneMap.
  MapHeader header;
  if (!ReadMapHeader(source, map.map.c_str(), header, refusal)) return false;
  std::vector<uint16_t> tile_numbers(static_cast<size_t>(header.cell_count));
  if (!ReadTileNumbers(source, map.map.c_str(), header.cell_count, tile_numbers.data(), refusal)) return false;
  ByteSource tile_source;
  std::string tile_path;
  if (!OpenZorvantTileFile(header.tile_file_name, manifest_path, map.map.c_str(), tile_source, tile_path)) {
    refusal = FormatText("Unable to open tile file %s.\n", header.tile_file_name.c_str());
    return false;
  }
  TileFileHeader tiles;
  if (!ReadTileFileHeader(tile_source, tile_path.c_str(), tiles, refusal)) return false;
  if (tiles.tile_width != tile_size || tiles.tile_height != tile_size) {
    refusal = FormatText("Tile file %s gives tiles of %u x %u pixels; %s shows %d x %d.\n", tile_path.c_str(),
                         tiles.tile_width, tiles.tile_height, LayerName(map.layer), tile_size, tile_size);
    return false;
  }
  // Both files are listed once the map has passed its checks, under the path that could really be
  // opened.
  result.read_files.push_back(map.map);
  result.read_files.push_back(tile_path);
  entries.resize(tile_numbers.size());
  MakePlainEntries(tile_numbers.data(), header.cell_count, tile_base, MakeAttribute(map.palette, false, false, 0),
                   entries.data());
  width = header.map_width;
  height = header.map_height;
  return true;
}

// The map's cells as entries, from a Tiled or a Zorvant map (told apart by
// their first bytes, as Osmarek tells them).
bool ReadMapEntries(const ManifestMap& map, const char* manifest_path, int32_t tile_base, int32_t tile_size,
                    std::vector<ScrollEntry>& entries, int64_t& width, int64_t& height, RomSetResult& result,
                    std::string& refusal) {
  ByteSource source;
  if (!OpenInput(map.map, source, refusal)) return false;
  // The first 64 bytes are enough to pick out a Zorvant map, which is then read piece by piece
  // from the source. Other files are loaded whole as text.
  uint8_t start[64];
  const size_t got = ReadSourceAt(source, 0, start, sizeof start);
  if (DetectMapFileFormat(start, got) == MapFileFormat::kZorvant) {
    return ReadZorvantEntries(source, map, manifest_path, tile_base, tile_size, entries, width, height, result,
                              refusal);
  }
  std::vector<uint8_t> text;
  if (!ReadTiledFile(source, map.map.c_str(), "map", text, refusal)) return false;
  // Detected again, now on the whole text and not just its start. Whatever is not TMX goes to the
  // JSON reader, which then has to accept or refuse it.
  const MapFileFormat format = DetectMapFileFormat(text.data(), text.size());
  TiledMap tiled;
  const bool read = format == MapFileFormat::kTmx ? ReadTmxMap(text.data(), text.size(), map.map.c_str(), tiled, refusal)
                                                  : ReadJsonMap(text.data(), text.size(), map.map.c_str(), tiled, refusal);
  // The external tilesets must be in place before MakeTiledEntries, which turns the map's gids
  // into tile numbers. Their files count as read too, as the set depends on them.
  if (!read || !LoadExternalTilesets(tiled, map.map.c_str(), refusal)) return false;
  result.read_files.push_back(map.map);
  for (const TiledTileset& tileset : tiled.tilesets) {
    if (!tileset.source.empty()) result.read_files.push_back(tileset.file);
  }
  if (tiled.tile_width != tile_size || tiled.tile_height != tile_size) {
    refusal = FormatText("%s has tiles of %d x %d pixels; %s shows %d x %d.\n", map.map.c_str(), tiled.tile_width,
                         tiled.tile_height, LayerName(map.layer), tile_size, tile_size);
    return false;
  }
  entries.resize(tiled.gids.size());
  width = tiled.width;
  height = tiled.height;
  return MakeTiledEntries(tiled, map.map.c_str(), tile_base, map.palette, entries.data(), refusal);
}

// A map's tileset through Kelvane's conversion, its cells through Osmarek's.
bool CutOneMap(const ManifestMap& map, const char* manifest_path, const LayerCodeRange& range, LayerUse& use,
               RomSetResult& result, std::string& refusal) {
  // ConvertPicture moves offset on to the end of what it wrote, so the difference from
  // first_offset gives the tiles: with a stride of 128, an advance of 8192 bytes is 64 codes.
  int32_t offset = static_cast<int32_t>(FirstOffsetOfRange(range));
  const int32_t first_offset = offset;
  PictureInfo info;
  // scroll1 shows a code's left half in even columns and its right half in
  // odd ones: a tile goes into both, so that it shows in every column.
  if (!ConvertPicture(map.tiles.c_str(), range.tile_size, offset, result.images->scratch, info, refusal,
                      range.tile_size == 8)) {
    return false;
  }
  result.read_files.push_back(map.tiles);
  const uint32_t stride = StrideOf(range.tile_size);
  const uint32_t count = static_cast<uint32_t>(offset - first_offset) / stride;
  std::vector<ScrollEntry> entries;
  int64_t width = 0, height = 0;
  if (!ReadMapEntries(map, manifest_path, static_cast<int32_t>(range.first_code), range.tile_size, entries, width,
                      height, result, refusal)) {
    return false;
  }
  // Must come before MoveEntries, which leaves a code without a move as it is; such a cell would
  // then show whatever lies at that code. With first_code 0x1000 and 64 tiles, 0x103F is the last
  // one accepted and 0x1040 is refused.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].code < range.first_code || entries[i].code - range.first_code >= count) {
      refusal = FormatText("%s: cell %zu shows tile %u, past the %u tiles of %s.\n", map.map.c_str(), i,
                           entries[i].code - range.first_code, count, map.tiles.c_str());
      return false;
    }
  }
  std::vector<TileMove> moves;
  // Maps may share flipped tiles in every case, while for scenes the manifest's allow_flips
  // decides.
  JoinLayer(*result.images, range.first_code, count, true, map.name, use, moves);
  std::vector<uint8_t> rows(entries.size() * kEntryBytes);
  StoreEntriesInRows(entries.data(), static_cast<int64_t>(entries.size()), rows.data());
  uint32_t lowest = 0, highest = 0;
  MoveEntries(rows, range.first_code, moves, lowest, highest);
  std::vector<uint8_t> map_file;
  if (map.format == MapFormat::kPages) {
    // Cells past the map show the tileset's first tile, as Osmarek's
    // empty cells do.
    const ScrollEntry empty = {static_cast<uint16_t>(count > 0 ? moves[0].code : range.first_code),
                               MakeAttribute(map.palette, count > 0 && moves[0].flip_x, count > 0 && moves[0].flip_y, 0)};
    MakePagesOfRows(rows, width, height, range.tile_size, empty, map_file);
  } else {
    // A copy and not a move, because the report still needs the rows.
    map_file = rows;
  }
  // One palette of 16 words. info.source_palette holds three bytes a colour, with 6 bits to a
  // component, so colour k starts at 3 * k there and at 2 * k in the file.
  std::vector<uint8_t> palette(32);
  for (int k = 0; k < 16; ++k) {
    const uint8_t* colour = info.source_palette + 3 * k;
    StorePaletteWord(palette.data() + 2 * k, PaletteWordOf6Bit(colour[0], colour[1], colour[2]));
  }
  // needs.back() is the entry JoinLayer has just added for this map, so nothing may be added to
  // needs in between.
  AddPlaced(result, map.name, map.layer, lowest, highest, stride, use.needs.back().second);
  LayerFacts facts;
  facts.name = map.name;
  facts.scene = false;
  facts.tile_size = range.tile_size;
  facts.first_code = lowest;
  facts.end_code = highest + 1;
  facts.tiles = count;
  facts.codes = static_cast<uint32_t>(use.needs.back().second / stride);
  facts.across = static_cast<uint64_t>(width);
  facts.down = static_cast<uint64_t>(height);
  facts.pages = map.format == MapFormat::kPages;
  facts.map_bytes = map_file.size();
  facts.palette_bytes = palette.size();
  AddLayerSymbols(facts, result.symbols);
  // The report gets the rows even if the program's file is in pages, hence kEntries here; the
  // picture then ends at the map's own size without page filling.
  result.shown_layers.push_back({map.name, range.tile_size, MapFormat::kEntries, static_cast<int32_t>(width),
                                 static_cast<int32_t>(height), rows, palette});
  const bool pages = map.format == MapFormat::kPages;
  result.data.push_back({map.name, pages ? "PAGES" : "ENTRIES", pages ? "pages" : "entries", std::move(map_file)});
  result.data.push_back({map.name, "PALETTE", "pal", std::move(palette)});
  return true;
}

// "A layer's material does not fit": the layer, its range, the bytes needed
// and the assets that take the most.
std::string LayerFullRefusal(const LayerCodeRange& range, LayerUse& use) {
  // Sorts the caller's list in place, which is harmless since the build stops with this message.
  // The three largest are named, or fewer if the layer has fewer.
  std::sort(use.needs.begin(), use.needs.end(),
            [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string most;
  for (size_t i = 0; i < use.needs.size() && i < 3; ++i) {
    most += FormatText("%s%s %llu", i == 0 ? "" : ", ", use.needs[i].first.c_str(),
                       static_cast<unsigned long long>(use.needs[i].second));
  }
  // The last offset is shown as the last byte inside the range, one below EndOffsetOfRange.
  return FormatText("%s does not hold its material: codes 0x%04X-0x%04X (Offsets 0x%05X-0x%05X) hold %u bytes of "
                    "each image, the %s need %llu (the most: %s).\n",
                    range.name, range.first_code, range.last_code, FirstOffsetOfRange(range),
                    EndOffsetOfRange(range) - 1, EndOffsetOfRange(range) - FirstOffsetOfRange(range),
                    range.layer == BoardLayer::kObjects ? "sheets" : "scenes and maps",
                    static_cast<unsigned long long>(use.needed_bytes), most.c_str());
}

// A layer's scenes in groups, in the manifest's order of each group's first
// scene; a scene without a group is a group of its own.
std::vector<std::vector<const ManifestScene*>> GroupsOfLayer(const Manifest& manifest, BoardLayer layer) {
  // The groups hold pointers into manifest.scenes, so the manifest must stay unchanged while they
  // are in use.
  std::vector<std::vector<const ManifestScene*>> groups;
  for (const ManifestScene& scene : manifest.scenes) {
    if (scene.layer != layer) continue;
    bool joined = false;
    for (auto& group : groups) {
      // Scenes a (group g), b (no group) and c (group g) give {a, c} and {b}. The test for an
      // empty name keeps two scenes without a group from being joined as if they shared one.
      if (!scene.group.empty() && group[0]->group == scene.group) {
        group.push_back(&scene);
        joined = true;
        break;
      }
    }
    if (!joined) groups.push_back({&scene});
  }
  return groups;
}

bool CutLayers(const Manifest& manifest, RomSetResult& result, std::string& refusal) {
  // Made at the first scene and then used again for all later groups and layers; a manifest of
  // maps alone does without it.
  WorkspacePointer<SceneWorkspace> workspace;
  for (BoardLayer layer : {BoardLayer::kScroll1, BoardLayer::kScroll2, BoardLayer::kScroll3}) {
    const LayerCodeRange& range = RangeOfLayer(*manifest.board, layer);
    LayerUse use;
    // The bank takes its end as one past the last code. It is new for each layer, so tiles are
    // shared within a layer and not between layers.
    StartTileBank(range.tile_size, range.first_code, range.last_code + 1, use.bank);
    for (const std::vector<const ManifestScene*>& group : GroupsOfLayer(manifest, layer)) {
      if (workspace == nullptr) workspace = MakeWorkspace<SceneWorkspace>();
      if (workspace == nullptr) {
        refusal = "Unable to allocate memory.\n";
        return false;
      }
      if (!CutSceneGroup(group, range, *workspace, use, result, refusal)) return false;
    }
    for (const ManifestMap& map : manifest.maps) {
      if (map.layer == layer && !CutOneMap(map, manifest.path.c_str(), range, use, result, refusal)) return false;
    }
    // Tested after all the layer's assets are cut, so that the refusal can give the full need and
    // the largest assets. Material that fills the range exactly is accepted.
    if (use.needed_bytes > EndOffsetOfRange(range) - FirstOffsetOfRange(range)) {
      refusal = LayerFullRefusal(range, use);
      return false;
    }
    // next_code is one past the last code taken, so this is an end offset, as the report's free
    // space expects.
    result.used_end[static_cast<size_t>(layer)] = use.bank.next_code * StrideOf(range.tile_size);
  }
  return true;
}

// The picture an Aseprite JSON's frames lie in: its meta.image, from the
// JSON's folder.
bool AsepritePicture(const std::vector<uint8_t>& text, const std::string& sheet, std::string& picture,
                     std::string& refusal) {
  // The last argument turns exceptions off: broken JSON gives a value that is no object and ends
  // in the refusal below. The chain tests each key with contains first, because operator[] on a
  // constant value requires the key to exist.
  const nlohmann::json json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (json.is_object() && json.contains("meta") && json["meta"].is_object() && json["meta"].contains("image") &&
      json["meta"]["image"].is_string()) {
    picture = PathInFolderOf(sheet.c_str(), json["meta"]["image"].get<std::string>());
    return true;
  }
  refusal = FormatText("%s names no picture (meta.image); give the sheet's picture with picture = \"FILE\".\n",
                       sheet.c_str());
  return false;
}

bool ReadAsepriteJson(const ManifestSprite& sprite, AsepriteSheet& sheet, std::string& picture, RomSetResult& result,
                      std::string& refusal) {
  ByteSource source;
  if (!OpenInput(sprite.sheet, source, refusal)) return false;
  // Checked before the buffer is allocated, so the size of the file can't ask for more memory than
  // the limit.
  if (source.size > kMaxAsepriteBytes) {
    refusal = FormatText("%s is %llu bytes; RomSet reads Aseprite files of up to %zu.\n", sprite.sheet.c_str(),
                         static_cast<unsigned long long>(source.size), kMaxAsepriteBytes);
    return false;
  }
  std::vector<uint8_t> text(static_cast<size_t>(source.size));
  if (ReadSourceAt(source, 0, text.data(), text.size()) != text.size()) {
    refusal = FormatText("Unable to read %s: %s.\n", sprite.sheet.c_str(),
                         std::strerror(source.error != 0 ? source.error : EIO));
    return false;
  }
  result.read_files.push_back(sprite.sheet);
  picture = sprite.picture;
  // A picture given in the manifest wins; meta.image is looked up only if there is none, so a JSON
  // without it is fine in the first case.
  return (!picture.empty() || AsepritePicture(text, sprite.sheet, picture, refusal)) &&
         ReadAsepriteSheet(text.data(), text.size(), sprite.sheet.c_str(), sprite.settings.origin_x,
                           sprite.settings.origin_y, sheet, refusal);
}

// The sheets one after another from object code 0, their palettes one after
// another in the objects' 32: they can all be on the screen together.
bool CutSheets(const Manifest& manifest, RomSetResult& result, std::string& refusal) {
  // offset and palette_base carry over from sheet to sheet, which gives each sheet its own tiles
  // and palettes. Nothing is shared between sheets, unlike the scroll layers with their bank.
  const LayerCodeRange& range = RangeOfLayer(*manifest.board, BoardLayer::kObjects);
  const uint32_t end_offset = EndOffsetOfRange(range);
  int32_t offset = static_cast<int32_t>(FirstOffsetOfRange(range));
  uint32_t palette_base = 0;
  SpriteWorkspacePointer workspace;
  LayerUse use;
  for (const ManifestSprite& sprite : manifest.sprites) {
    if (workspace == nullptr) workspace = MakeSpriteWorkspace();
    if (workspace == nullptr) {
      refusal = "Unable to allocate memory.\n";
      return false;
    }
    SpriteSettings settings = sprite.settings;
    settings.offset = offset;
    settings.colours.palette_base = palette_base;
    // The first test also guards the subtraction, which would wrap with palette_base above the
    // limit. With 28 of 32 palettes taken, a fit to 5 is refused before cutting, as 4 are left; a
    // fit of 0 passes here, since the need is known only after the cut.
    if (palette_base >= kMaxPalettes || settings.fit.palettes > kMaxPalettes - palette_base) {
      refusal = FormatText("The sheets before %s take %u of the objects' 32 palettes; %s needs %s.\n",
                           sprite.name.c_str(), palette_base, sprite.name.c_str(),
                           settings.fit.palettes > 0 ? FormatText("%u (fit)", settings.fit.palettes).c_str() : "some");
      return false;
    }
    AsepriteSheet sheet;
    std::string picture = sprite.sheet;
    if (sprite.aseprite) {
      if (!ReadAsepriteJson(sprite, sheet, picture, result, refusal)) return false;
      // The settings point into sheet, which lives to the end of this pass of the loop and so
      // outlasts CutSprites.
      settings.listed_frames = &sheet.frames;
    }
    ByteSource source;
    SpriteResult cut;
    // The end is one past the range, so a sheet starting exactly there has no room at all.
    if (offset >= static_cast<int32_t>(end_offset)) {
      refusal = LayerFullRefusal(range, use);
      return false;
    }
    if (!OpenInput(picture, source, refusal) ||
        !CutSprites(source, picture.c_str(), settings, result.images->graphics, *workspace, cut, refusal)) {
      return false;
    }
    result.read_files.push_back(picture);
    const uint64_t bytes = static_cast<uint64_t>(cut.next_offset - offset);
    use.needs.push_back({sprite.name, bytes});
    use.needed_bytes += bytes;
    // Filled by position, so the values must follow the order of the fields in SpriteFacts.
    // Without an Aseprite file sheet.tags is empty. The file sizes are read here, before the files
    // are moved out of cut below.
    SpriteFacts facts{sprite.name, static_cast<uint32_t>(offset), static_cast<uint32_t>(cut.next_offset), cut.codes,
                      cut.frames, cut.entries, cut.most_entries, cut.palettes, palette_base,
                      cut.frames_file.size(), cut.palette_file.size(), sheet.tags};
    AddSpriteSymbols(facts, result.symbols);
    result.placed.push_back({sprite.name, BoardLayer::kObjects, static_cast<uint32_t>(offset),
                             static_cast<uint32_t>(cut.next_offset), static_cast<uint32_t>(bytes)});
    // The report's copies must be made before the next two lines move the same files into
    // result.data.
    result.shown_sprites.push_back({sprite.name, cut.frames_file, cut.palette_file, palette_base, sheet.tags});
    result.data.push_back({sprite.name, "FRAMES", "frames", std::move(cut.frames_file)});
    result.data.push_back({sprite.name, "PALETTE", "pal", std::move(cut.palette_file)});
    offset = cut.next_offset;
    palette_base += cut.palettes;
  }
  // The test in the loop looks at where a sheet starts; this one catches a last sheet that starts
  // inside the range and runs past its end.
  if (use.needed_bytes > end_offset - FirstOffsetOfRange(range)) {
    refusal = LayerFullRefusal(range, use);
    return false;
  }
  result.used_end[static_cast<size_t>(BoardLayer::kObjects)] = static_cast<uint32_t>(offset);
  return true;
}

}  // namespace

const char* LayerName(BoardLayer layer) {
  switch (layer) {
    case BoardLayer::kObjects: return "objects";
    case BoardLayer::kScroll1: return "scroll1";
    case BoardLayer::kScroll2: return "scroll2";
    case BoardLayer::kScroll3: return "scroll3";
  }
  // Reached just for a value outside the enumeration. With no default case, compilers can warn
  // when a new layer is missing from the switch.
  return "";
}

// result is emptied first, so nothing of an earlier build survives in it. After a refusal it holds
// whatever the steps before it left, and should not be used as a set.
bool BuildRomSet(const Manifest& manifest, bool with_programs, RomSetResult& result, std::string& refusal) {
  result = RomSetResult{};
  result.images = MakeWorkspace<SetImages>();
  if (result.images == nullptr) {
    refusal = "Unable to allocate memory.\n";
    return false;
  }
  result.read_files.push_back(manifest.path);
  // The sheets first: they take object codes from 0, below every layer.
  return CutSheets(manifest, result, refusal) && CutLayers(manifest, result, refusal) &&
         BankSounds(manifest, result, refusal) && PlaceData(manifest, result, refusal) &&
         (!with_programs || PlacePrograms(manifest, result, refusal)) && (AddSetSymbols(manifest, result), true);
}

#include "map_converter/tiled_attributes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/console.h"
#include "map_converter/zorvant_map_reader.h"

namespace {

// A checked property: its number, or -1 where none of that name was given.
struct AttributeValues {
  int32_t palette = -1;
  int32_t group = -1;
};

// A property's value as a whole decimal number from 0 to most; the message
// names the subject ("Tile 3 of tileset "a" in F"), the property and value.
bool CheckProperty(const TiledProperty& property, const char* property_name, int32_t most, const std::string& subject,
                   int32_t& value, std::string& refusal) {
  if (!property.given) {
    value = -1;
    return true;
  }
  if (property.type != "int") {
    refusal = FormatText("%s has a %s property of type %s (\"%s\"); %s must be an int property from 0 to %d.\n",
                         subject.c_str(), property_name, property.type.c_str(), property.value.c_str(), property_name,
                         most);
    return false;
  }
  const char* text = property.value.c_str();
  char* end = nullptr;
  errno = 0;
  long long parsed = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || parsed < 0 || parsed > most) {
    refusal = FormatText("%s has the %s property %s; %s must be an int property from 0 to %d.\n", subject.c_str(),
                         property_name, text, property_name, most);
    return false;
  }
  value = static_cast<int32_t>(parsed);
  return true;
}

bool CheckProperties(const TiledAttributeProperties& properties, const std::string& subject, AttributeValues& values,
                     std::string& refusal) {
  return CheckProperty(properties.palette, "palette", static_cast<int32_t>(kMaxPalettes) - 1, subject, values.palette,
                       refusal) &&
         CheckProperty(properties.group, "group", 3, subject, values.group, refusal);
}

// The first of these that has a value.
AttributeValues FirstGiven(const AttributeValues& first, const AttributeValues& then) {
  return {first.palette >= 0 ? first.palette : then.palette, first.group >= 0 ? first.group : then.group};
}

uint16_t AttributeOf(const AttributeValues& values) {
  return MakeAttribute(static_cast<uint32_t>(values.palette), false, false, static_cast<uint32_t>(values.group));
}

// A tileset's attribute words: the tileset's own for its tiles without
// properties, and the tiles that have their own, sorted by tile number.
struct TilesetAttributes {
  int64_t first_gid = 0;
  uint16_t attribute = 0;
  std::vector<std::pair<int64_t, uint16_t>> tiles;
  // Why the layer can't show this tileset's tiles (tiles of another size), or
  // "": refused only where a cell uses one, since a map's other layers and its
  // tile objects may use tilesets of any size.
  std::string unusable;
};

// Set, beside the attribute words of an unusable tileset's tiles, in a bit
// that attributes never use, so that the lookup of each cell finds it.
constexpr uint16_t kUnusableTile = 0x8000;

bool CheckTileset(const TiledMap& map, const char* name, const TiledTileset& tileset, const AttributeValues& layer,
                  TilesetAttributes& checked, std::string& refusal) {
  const std::string subject = FormatText("Tileset \"%s\" in %s", tileset.name.c_str(), tileset.file.c_str());
  if (tileset.first_gid < 1) {
    refusal = FormatText("Map %s gives tileset \"%s\" no first tile ID (firstgid) of 1 or more.\n", name,
                         tileset.name.c_str());
    return false;
  }
  checked.unusable.clear();
  if ((tileset.tile_width >= 0 && tileset.tile_width != map.tile_width) ||
      (tileset.tile_height >= 0 && tileset.tile_height != map.tile_height)) {
    checked.unusable = FormatText(
        "%s has tiles of %d x %d pixels, not the %d x %d of map %s; a layer shows tiles of one size.\n",
        subject.c_str(), tileset.tile_width, tileset.tile_height, map.tile_width, map.tile_height, name);
  }
  AttributeValues own;
  if (!CheckProperties(tileset.properties, subject, own, refusal)) return false;
  const AttributeValues inherited = FirstGiven(own, layer);
  checked.first_gid = tileset.first_gid;
  checked.attribute = AttributeOf(inherited);
  checked.tiles.clear();
  for (const TiledTileProperties& tile : tileset.tiles) {
    const std::string tile_subject =
        FormatText("Tile %lld of tileset \"%s\" in %s", static_cast<long long>(tile.id), tileset.name.c_str(),
                   tileset.file.c_str());
    if (tile.id < 0) {
      refusal = FormatText("Tileset \"%s\" in %s has properties for a tile without a tile number.\n",
                           tileset.name.c_str(), tileset.file.c_str());
      return false;
    }
    AttributeValues values;
    if (!CheckProperties(tile.properties, tile_subject, values, refusal)) return false;
    checked.tiles.emplace_back(tile.id, AttributeOf(FirstGiven(values, inherited)));
  }
  std::sort(checked.tiles.begin(), checked.tiles.end());
  if (!checked.unusable.empty()) {
    checked.attribute |= kUnusableTile;
    for (auto& tile : checked.tiles) tile.second |= kUnusableTile;
  }
  for (size_t i = 1; i < checked.tiles.size(); ++i) {
    if (checked.tiles[i].first == checked.tiles[i - 1].first) {
      refusal = FormatText("Tileset \"%s\" in %s gives tile %lld properties twice.\n", tileset.name.c_str(),
                           tileset.file.c_str(), static_cast<long long>(checked.tiles[i].first));
      return false;
    }
  }
  return true;
}

// The attribute word (without flips) of a GID, as Tiled finds a GID's
// tileset: the one with the largest first GID not above it. A GID below
// every tileset gets the layer's attribute.
const TilesetAttributes* TilesetOf(const std::vector<TilesetAttributes>& tilesets, uint32_t gid) {
  auto after = std::upper_bound(tilesets.begin(), tilesets.end(), static_cast<int64_t>(gid),
                                [](int64_t value, const TilesetAttributes& t) { return value < t.first_gid; });
  return after == tilesets.begin() ? nullptr : &*(after - 1);
}

uint16_t LookUpAttribute(const std::vector<TilesetAttributes>& tilesets, uint16_t layer_attribute, uint32_t gid) {
  const TilesetAttributes* found = TilesetOf(tilesets, gid);
  if (found == nullptr) return layer_attribute;
  const TilesetAttributes& tileset = *found;
  const int64_t id = static_cast<int64_t>(gid) - tileset.first_gid;
  auto tile = std::lower_bound(tileset.tiles.begin(), tileset.tiles.end(), std::make_pair(id, uint16_t{0}));
  return tile != tileset.tiles.end() && tile->first == id ? tile->second : tileset.attribute;
}

// The attribute word of every GID below table.size(), as LookUpAttribute
// gives it: each tileset's GIDs run from its first GID to the next tileset's.
void FillAttributeTable(const std::vector<TilesetAttributes>& tilesets, uint16_t layer_attribute,
                        std::vector<uint16_t>& table) {
  const int64_t size = static_cast<int64_t>(table.size());
  int64_t filled = 0;
  for (size_t i = 0; i <= tilesets.size(); ++i) {
    const int64_t end = std::min(i < tilesets.size() ? tilesets[i].first_gid : size, size);
    const uint16_t attribute = i == 0 ? layer_attribute : tilesets[i - 1].attribute;
    for (; filled < end; ++filled) table[static_cast<size_t>(filled)] = attribute;
    if (i == 0) continue;
    const TilesetAttributes& tileset = tilesets[i - 1];
    for (const auto& [id, tile_attribute] : tileset.tiles) {
      if (id >= end - tileset.first_gid) break;  // past this tileset's GIDs, or the table
      table[static_cast<size_t>(tileset.first_gid + id)] = tile_attribute;
    }
  }
}

// GIDs up to this many are looked up once, in a table; rarer larger ones each time.
constexpr uint32_t kAttributeTableSize = 65537;

}  // namespace

bool ReadTiledFile(ByteSource& source, const char* path, const char* what, std::vector<uint8_t>& text,
                   std::string& refusal) {
  const bool is_map = std::strcmp(what, "map") == 0;
  if (source.size > kMaxTiledFileSize) {
    refusal = FormatText("%s %s is larger than the 268435456 bytes a Tiled %s may have.\n",
                         is_map ? "Map" : "Tileset file", path, what);
    return false;
  }
  text.resize(static_cast<size_t>(source.size));
  if (ReadSourceAt(source, 0, text.data(), text.size()) != text.size()) {
    refusal = FormatText("Unable to read %s file %s: %s.\n", what, path,
                         std::strerror(source.error != 0 ? source.error : EIO));
    return false;
  }
  return true;
}

bool LoadExternalTilesets(TiledMap& map, const char* map_path, std::string& refusal) {
  std::vector<uint8_t> text;
  for (TiledTileset& tileset : map.tilesets) {
    if (tileset.source.empty()) continue;
    const std::string path = PathInFolderOf(map_path, tileset.source);
    ByteSource source;
    if (OpenFileSource(path.c_str(), source) != OpenResult::kOpened) {
      refusal = FormatText("Unable to open tileset file %s of map %s: %s.\n", path.c_str(), map_path,
                           std::strerror(source.error));
      return false;
    }
    if (!ReadTiledFile(source, path.c_str(), "tileset", text, refusal)) return false;
    switch (DetectMapFileFormat(text.data(), text.size())) {
      case MapFileFormat::kTmx:
        if (!ReadTsxTileset(text.data(), text.size(), path.c_str(), tileset, refusal)) return false;
        break;
      case MapFileFormat::kJson:
        if (!ReadJsonTileset(text.data(), text.size(), path.c_str(), tileset, refusal)) return false;
        break;
      case MapFileFormat::kZorvant:
        refusal = FormatText("Tileset file %s is neither a TSX nor a JSON tileset.\n", path.c_str());
        return false;
    }
  }
  return true;
}

bool MakeTiledEntries(const TiledMap& map, const char* name, int32_t tile_base, uint32_t default_palette,
                      ScrollEntry* entries, std::string& refusal) {
  AttributeValues layer;
  const std::string layer_subject = FormatText("Layer \"%s\" of %s", map.layer_name.c_str(), name);
  if (!CheckProperties(map.layer_properties, layer_subject, layer, refusal)) return false;
  layer = FirstGiven(layer, {static_cast<int32_t>(default_palette), 0});
  const uint16_t layer_attribute = AttributeOf(layer);

  std::vector<TilesetAttributes> tilesets(map.tilesets.size());
  for (size_t i = 0; i < map.tilesets.size(); ++i) {
    if (!CheckTileset(map, name, map.tilesets[i], layer, tilesets[i], refusal)) return false;
  }
  std::stable_sort(tilesets.begin(), tilesets.end(),
                   [](const TilesetAttributes& a, const TilesetAttributes& b) { return a.first_gid < b.first_gid; });

  constexpr uint32_t kFlags = kFlippedHorizontally | kFlippedVertically | kFlippedDiagonally | kRotatedHexagonal120;
  uint32_t largest = 0;
  for (uint32_t gid : map.gids) largest = std::max(largest, gid & ~kFlags);
  std::vector<uint16_t> table(std::min(largest + 1, kAttributeTableSize));
  FillAttributeTable(tilesets, layer_attribute, table);

  const uint32_t base = static_cast<uint32_t>(tile_base);
  const ScrollEntry empty = {static_cast<uint16_t>(base), MakeAttribute(default_palette, false, false, 0)};
  for (size_t i = 0; i < map.gids.size(); ++i) {
    const uint32_t flagged = map.gids[i];
    if (flagged & kFlippedDiagonally) {
      refusal = RefuseTiledCell(map, i, name, "rotated", "the board flips tiles but cannot rotate them");
      return false;
    }
    const uint32_t gid = flagged & ~kFlags;
    if (gid == 0) {
      entries[i] = empty;
      continue;
    }
    uint16_t attribute = gid < table.size() ? table[gid] : LookUpAttribute(tilesets, layer_attribute, gid);
    if (attribute & kUnusableTile) {
      refusal = TilesetOf(tilesets, gid)->unusable;
      return false;
    }
    if (flagged & kFlippedHorizontally) attribute |= kAttributeFlipX;
    if (flagged & kFlippedVertically) attribute |= kAttributeFlipY;
    entries[i] = {static_cast<uint16_t>((gid - 1 + base) & 0xFFFFu), attribute};
  }
  return true;
}

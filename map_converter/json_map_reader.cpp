// JSON maps (.tmj, .json), read with nlohmann-json, without exceptions: every
// value is checked for its type before it is taken.
#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>

#include "common/console.h"
#include "common/json_place.h"
#include "map_converter/tiled_layer_data.h"
#include "map_converter/tiled_map.h"

namespace {

using Json = nlohmann::json;

// Gives nullptr both for a missing key and for a value that is no object, so that callers can look
// into any JSON value without checking it first. The pointer is into the document and lasts only
// as long as it does.
const Json* Member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// A missing member, one of another type and an empty string all come back as "". The text belongs
// to the document, so it must be copied to outlive it.
const char* StringMember(const Json& object, const char* key) {
  const Json* value = Member(object, key);
  return value && value->is_string() ? value->get_ref<const std::string&>().c_str() : "";
}

bool IntegerMember(const Json& object, const char* key, const char* what, const char* name, int64_t& value,
                   std::string& refusal) {
  const Json* found = Member(object, key);
  // A number written 32.0 is refused too, since the parser keeps it as floating point. The order
  // matters: the type is checked before get takes the value.
  if (!found || !found->is_number_integer() || found->get<int64_t>() < INT32_MIN || found->get<int64_t>() > INT32_MAX) {
    refusal = FormatText("Map %s: the %s has no whole number for \"%s\".\n", name, what, key);
    return false;
  }
  value = found->get<int64_t>();
  return true;
}

// The first layer of type "tilelayer" in document order, looking into groups
// where they stand.
const Json* FirstTileLayer(const Json& parent) {
  const Json* layers = Member(parent, "layers");
  if (!layers || !layers->is_array()) return nullptr;
  // Depth first: a tile layer inside a group is taken before one that follows the group. A group
  // without tile layers gives nullptr and the search goes on behind it.
  for (const Json& layer : *layers) {
    const char* type = StringMember(layer, "type");
    if (std::strcmp(type, "tilelayer") == 0) return &layer;
    if (std::strcmp(type, "group") == 0) {
      const Json* found = FirstTileLayer(layer);
      if (found) return found;
    }
  }
  return nullptr;
}

// A member that is a whole number from 0 to 2147483647, or -1.
int64_t WholeNumberMember(const Json& object, const char* key) {
  // For members that may be missing: where IntegerMember refuses, this gives -1 and leaves it to
  // the caller to mind. The upper limit lets callers narrow the result to int32_t without loss.
  const Json* found = Member(object, key);
  if (!found || !found->is_number_integer()) return -1;
  const int64_t value = found->get<int64_t>();
  return value >= 0 && value <= INT32_MAX ? value : -1;
}

// The "palette" and "group" properties among a tile's, tileset's or layer's
// "properties" array; a property without a type is a string. A value that
// is not a string is kept as JSON writes it.
TiledAttributeProperties ReadAttributeProperties(const Json& holder) {
  TiledAttributeProperties found;
  const Json* properties = Member(holder, "properties");
  if (!properties || !properties->is_array()) return found;
  for (const Json& property : *properties) {
    const char* property_name = StringMember(property, "name");
    // Other properties are skipped. The names must match exactly, case included, and when one
    // stands twice the later overwrites the earlier.
    TiledProperty* target = std::strcmp(property_name, "palette") == 0 ? &found.palette
                            : std::strcmp(property_name, "group") == 0 ? &found.group
                                                                       : nullptr;
    if (target == nullptr) continue;
    const Json* type = Member(property, "type");
    const Json* value = Member(property, "value");
    // Set even when the value is missing, so that an empty property can be told from one that
    // isn't there.
    target->given = true;
    // Names and values stand in messages, which are one line each.
    target->type = PrintableText(type && type->is_string() ? type->get<std::string>() : "string");
    // A string is taken without its quotes; anything else is dumped, so the number 3 becomes "3"
    // and true becomes "true".
    target->value = PrintableText(!value ? "" : value->is_string() ? value->get<std::string>() : value->dump());
  }
  return found;
}

// A tileset object, in the map or as a JSON tileset file: its name, tile
// size and the properties of the tileset and of its tiles.
void ReadTilesetObject(const Json& object, TiledTileset& tileset) {
  tileset.name = PrintableText(StringMember(object, "name"));
  tileset.tile_width = static_cast<int32_t>(WholeNumberMember(object, "tilewidth"));
  tileset.tile_height = static_cast<int32_t>(WholeNumberMember(object, "tileheight"));
  tileset.properties = ReadAttributeProperties(object);
  // Emptied before the early return, so that a tileset without a tile array doesn't keep tiles
  // from an earlier read.
  tileset.tiles.clear();
  const Json* tiles = Member(object, "tiles");
  if (!tiles || !tiles->is_array()) return;
  for (const Json& tile : *tiles) {
    TiledTileProperties properties;
    properties.id = WholeNumberMember(tile, "id");
    properties.properties = ReadAttributeProperties(tile);
    // Only tiles with one of the two properties are kept, so a tile's place in this list is not
    // its ID; look it up by id, which is -1 when the file gives none.
    if (properties.properties.palette.given || properties.properties.group.given) tileset.tiles.push_back(properties);
  }
}

// The map's tilesets in order; an external one only by its first GID and
// file name, read later by whoever needs its properties.
void ReadMapTilesets(const Json& document, const char* name, TiledMap& map) {
  const Json* tilesets = Member(document, "tilesets");
  if (!tilesets || !tilesets->is_array()) return;
  // Appends to map.tilesets without emptying it, so the map should come in fresh.
  for (const Json& object : *tilesets) {
    TiledTileset tileset;
    tileset.first_gid = WholeNumberMember(object, "firstgid");
    tileset.source = StringMember(object, "source");
    // For an embedded tileset the map is the file it stands in; ReadJsonTileset puts the tileset's
    // own file here instead.
    tileset.file = name;
    if (tileset.source.empty()) ReadTilesetObject(object, tileset);
    map.tilesets.push_back(std::move(tileset));
  }
}

// The GIDs of a layer's or chunk's "data": an array of numbers, or a base64
// string in the layer's encoding and compression.
bool ReadCells(const Json& holder, const char* compression, int64_t cells, const std::string& where,
               std::vector<uint32_t>& gids, std::string& refusal) {
  const Json* data = Member(holder, "data");
  // The type of the data decides how it is read, not the layer's encoding member: a string is
  // taken as base64 and an array as plain numbers.
  if (data && data->is_string()) {
    const std::string& text = data->get_ref<const std::string&>();
    return DecodeLayerText("base64", compression, text.data(), text.size(), cells, where, gids, refusal);
  }
  if (!data || !data->is_array()) {
    refusal = FormatText("The data of %s are neither an array of tile IDs nor a base64 string.\n", where.c_str());
    return false;
  }
  // Checked before the resize, so that the loop below, which writes one GID for each element,
  // stays within gids.
  if (static_cast<int64_t>(data->size()) != cells) {
    refusal = WrongCellCount(where, static_cast<int64_t>(data->size()), cells);
    return false;
  }
  gids.resize(static_cast<size_t>(cells));
  size_t i = 0;
  for (const Json& gid : *data) {
    // The parser stores whole numbers from 0 up as unsigned, so this refuses negative ones and
    // fractions. The full 32 bits are allowed because Tiled keeps flip flags in the top bits:
    // 2147483649 is tile 1 mirrored left to right.
    if (!gid.is_number_unsigned() || gid.get<uint64_t>() > 0xFFFFFFFFu) {
      refusal = FormatText("The data of %s hold something other than tile IDs.\n", where.c_str());
      return false;
    }
    gids[i++] = static_cast<uint32_t>(gid.get<uint64_t>());
  }
  return true;
}

// Goes over the chunks twice: first to check them and find their bounding box, then, with the
// map's size known, to copy each into its place. Cells that no chunk covers stay 0, which is no
// tile.
bool ReadInfiniteLayer(const Json& layer, const char* compression, const char* name, const std::string& where,
                       TiledMap& map, std::string& refusal) {
  const Json* chunks = Member(layer, "chunks");
  if (!chunks || !chunks->is_array()) {
    refusal = FormatText("The %s of an infinite map has no array of chunks.\n", where.c_str());
    return false;
  }
  // The bounding box of the chunks themselves, not startx / starty.
  int64_t left = 0, top = 0, right = 0, bottom = 0;
  // The first chunk sets the box instead of widening it. Otherwise a lone chunk at 32,32 would
  // stretch the map back to 0,0.
  bool first = true;
  for (const Json& chunk : *chunks) {
    int64_t x, y, width, height;
    if (!IntegerMember(chunk, "x", "chunk", name, x, refusal) || !IntegerMember(chunk, "y", "chunk", name, y, refusal) ||
        !IntegerMember(chunk, "width", "chunk", name, width, refusal) ||
        !IntegerMember(chunk, "height", "chunk", name, height, refusal) || !CheckLayerSize(width, height, name, refusal)) {
      return false;
    }
    left = first ? x : std::min(left, x), top = first ? y : std::min(top, y);
    // Right and bottom are one past the last cell. Chunks of 16 x 16 at -16,0 and 0,0 give left
    // -16 and right 16, so a map 32 wide and 16 high. The sums can't overflow, as 32-bit values
    // are added in 64 bits.
    right = first ? x + width : std::max(right, x + width), bottom = first ? y + height : std::max(bottom, y + height);
    first = false;
  }
  if (!CheckLayerSize(right - left, bottom - top, name, refusal)) return false;
  map.left = left, map.top = top, map.width = right - left, map.height = bottom - top;
  map.gids.assign(static_cast<size_t>(map.width * map.height), 0);
  std::vector<uint32_t> cells;
  for (const Json& chunk : *chunks) {
    // Taken without checks, because the first pass has returned already if any chunk lacked one of
    // these four numbers.
    int64_t x = Member(chunk, "x")->get<int64_t>(), y = Member(chunk, "y")->get<int64_t>();
    int64_t width = Member(chunk, "width")->get<int64_t>(), height = Member(chunk, "height")->get<int64_t>();
    std::string chunk_where = FormatText("the chunk at %lld,%lld of %s", static_cast<long long>(x),
                                         static_cast<long long>(y), where.c_str());
    if (!ReadCells(chunk, compression, width * height, chunk_where, cells, refusal)) return false;
    // A chunk of no width has nothing to copy, and its cells may have no memory to point to.
    for (int64_t row = 0; width > 0 && row < height; ++row) {
      // Moves the chunk's row from map coordinates to the box's. With left -16, top 0 and width
      // 32, row 1 of the chunk at 0,0 starts at cell 1 * 32 + 16 = 48. Where chunks overlap, the
      // later one wins.
      std::memcpy(map.gids.data() + (y - top + row) * map.width + (x - left), cells.data() + row * width,
                  static_cast<size_t>(width) * sizeof(uint32_t));
    }
  }
  return true;
}

}  // namespace

// Checks the document from the outside in and stops at the first refusal, which may leave map
// partly filled; use it only on true.
bool ReadJsonMap(const uint8_t* text, size_t size, const char* name, TiledMap& map, std::string& refusal) {
  // The last argument turns exceptions off: text that doesn't parse gives a discarded value,
  // tested next. The length is passed, so text needs no terminator.
  Json document = Json::parse(text, text + size, nullptr, false);
  if (document.is_discarded()) {
    refusal = FormatText("Map %s is not well-formed JSON (%s).\n", name, JsonErrorPlace(text, size).c_str());
    return false;
  }
  if (!document.is_object()) {
    refusal = FormatText("Map %s is not a JSON map: it is not an object.\n", name);
    return false;
  }
  const char* orientation = StringMember(document, "orientation");
  if (std::strcmp(orientation, "orthogonal") != 0) {
    refusal = FormatText("Map %s is %s; only orthogonal maps are converted.\n", name,
                         orientation[0] ? orientation : "of no orientation");
    return false;
  }
  int64_t tile_width, tile_height;
  if (!IntegerMember(document, "tilewidth", "map", name, tile_width, refusal) ||
      !IntegerMember(document, "tileheight", "map", name, tile_height, refusal)) {
    return false;
  }
  // IntegerMember has kept both within 32 bits, so the casts lose nothing.
  map.tile_width = static_cast<int32_t>(tile_width);
  map.tile_height = static_cast<int32_t>(tile_height);
  const Json* layer = FirstTileLayer(document);
  if (!layer) {
    refusal = FormatText("Map %s has no tile layer.\n", name);
    return false;
  }
  ReadMapTilesets(document, name, map);
  map.layer_name = PrintableText(StringMember(*layer, "name"));
  map.layer_properties = ReadAttributeProperties(*layer);
  const std::string where = FormatText("layer \"%s\" of %s", StringMember(*layer, "name"), name);
  const char* encoding = StringMember(*layer, "encoding");
  // No encoding at all is accepted, as for a plain array of numbers.
  if (encoding[0] != '\0' && std::strcmp(encoding, "csv") != 0 && std::strcmp(encoding, "base64") != 0) {
    refusal = FormatText("The data of %s use the encoding \"%s\", which Tiled does not write.\n", where.c_str(), encoding);
    return false;
  }
  const char* compression = StringMember(*layer, "compression");
  const Json* infinite = Member(document, "infinite");
  // Anything but a true boolean, a missing member included, means a map of fixed size.
  if (infinite && infinite->is_boolean() && infinite->get<bool>()) {
    return ReadInfiniteLayer(*layer, compression, name, where, map, refusal);
  }
  int64_t width, height;
  if (!IntegerMember(*layer, "width", "layer", name, width, refusal) ||
      !IntegerMember(*layer, "height", "layer", name, height, refusal) || !CheckLayerSize(width, height, name, refusal)) {
    return false;
  }
  // A map of fixed size starts at 0,0, while an infinite one may start at negative cells.
  map.width = width, map.height = height, map.left = 0, map.top = 0;
  return ReadCells(*layer, compression, width * height, where, map.gids, refusal);
}

bool ReadJsonTileset(const uint8_t* text, size_t size, const char* name, TiledTileset& tileset,
                     std::string& refusal) {
  Json document = Json::parse(text, text + size, nullptr, false);
  if (document.is_discarded()) {
    refusal =
        FormatText("Tileset file %s is not well-formed JSON (%s).\n", name, JsonErrorPlace(text, size).c_str());
    return false;
  }
  const char* type = StringMember(document, "type");
  // A file without a type is accepted; one that names another type, such as a map, is refused.
  // StringMember gives "" for a document that is no object, so type can be read before this test.
  if (!document.is_object() || (type[0] != '\0' && std::strcmp(type, "tileset") != 0)) {
    // The inner text is a temporary that lives to the end of the whole statement, so its c_str()
    // is still good when the outer FormatText reads it.
    refusal = FormatText("Tileset file %s is not a JSON tileset: it is %s.\n", name,
                         document.is_object() ? FormatText("of type \"%s\"", type).c_str() : "not an object");
    return false;
  }
  // Fills in everything but first_gid and source, so an entry made by ReadMapTilesets keeps its
  // place among the map's GIDs.
  ReadTilesetObject(document, tileset);
  tileset.file = name;
  return true;
}

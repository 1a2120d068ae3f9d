// TMX maps, read with pugixml.
#include <algorithm>
#include <cstring>
#include <pugixml.hpp>

#include "common/console.h"
#include "map_converter/tiled_layer_data.h"
#include "map_converter/tiled_map.h"

namespace {

// The first <layer> in document order, looking into <group>s where they stand.
pugi::xml_node FirstTileLayer(const pugi::xml_node& parent) {
  // Goes depth first, so a layer inside an early group comes before a later layer beside that
  // group.
  for (pugi::xml_node child : parent.children()) {
    if (std::strcmp(child.name(), "layer") == 0) return child;
    if (std::strcmp(child.name(), "group") == 0) {
      pugi::xml_node found = FirstTileLayer(child);
      // A group without a tile layer gives a null node, and the search goes on with its next
      // sibling.
      if (found) return found;
    }
  }
  return {};
}

// Refuses a missing attribute, trailing characters such as the ".5" of "12.5", and values outside
// 32 bits. The result is therefore safe to cast to int32_t, and sums of two such values fit easily
// in int64_t.
bool ReadInteger(const pugi::xml_node& node, const char* attribute, const char* name, int64_t& value,
                 std::string& refusal) {
  pugi::xml_attribute found = node.attribute(attribute);
  // pugixml gives an empty string for a missing attribute, so strtoll has valid text to read.
  const char* text = found.value();
  char* end = nullptr;
  long long parsed = std::strtoll(text, &end, 10);
  // Text too long for long long is clamped by strtoll to its limits, which the range test refuses.
  if (!found || end == text || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX) {
    refusal = FormatText("Map %s: <%s> has no whole number for %s.\n", name, node.name(), attribute);
    return false;
  }
  value = parsed;
  return true;
}

// The GIDs of one <data> or <chunk> of width x height cells.
bool ReadCells(const pugi::xml_node& data, const char* encoding, const char* compression, int64_t cells,
               const std::string& where, std::vector<uint32_t>& gids, std::string& refusal) {
  if (encoding[0] == '\0') {
    // No encoding: one <tile gid="..."/> a cell (a missing gid is an empty cell).
    gids.clear();
    for (pugi::xml_node tile : data.children("tile")) {
      // Checked before the push, so gids never holds more than cells entries.
      if (static_cast<int64_t>(gids.size()) == cells) {
        refusal = WrongCellCount(where, cells + 1, cells);
        return false;
      }
      unsigned long long gid = tile.attribute("gid").as_ullong(0);
      if (gid > 0xFFFFFFFFull) {
        refusal = FormatText("The data of %s hold a tile ID past 32 bits.\n", where.c_str());
        return false;
      }
      gids.push_back(static_cast<uint32_t>(gid));
    }
    if (static_cast<int64_t>(gids.size()) != cells) {
      refusal = WrongCellCount(where, static_cast<int64_t>(gids.size()), cells);
      return false;
    }
    return true;
  }
  // A <data> without text gives an empty string, which then fails on the cell count unless no
  // cells are wanted.
  const char* text = data.text().get();
  return DecodeLayerText(encoding, compression, text, std::strlen(text), cells, where, gids, refusal);
}

// An attribute's value as a whole decimal number from 0 to 2147483647, or -1.
int64_t WholeNumber(const char* text) {
  // Unlike ReadInteger this doesn't refuse: a missing or malformed value becomes -1 and is left
  // for later code to judge, so a map can be read even if its tilesets are incomplete.
  char* end = nullptr;
  long long parsed = std::strtoll(text, &end, 10);
  return end != text && *end == '\0' && parsed >= 0 && parsed <= INT32_MAX ? parsed : -1;
}

// The "palette" and "group" properties among the <properties> of a tile,
// tileset or layer. A property without a type attribute is a string, as
// Tiled reads it; a long string value may stand as the element's text.
TiledAttributeProperties ReadAttributeProperties(const pugi::xml_node& holder) {
  TiledAttributeProperties found;
  for (pugi::xml_node property : holder.child("properties").children("property")) {
    const char* property_name = property.attribute("name").value();
    // When a name occurs twice, the later property overwrites the earlier one.
    TiledProperty* target = std::strcmp(property_name, "palette") == 0 ? &found.palette
                            : std::strcmp(property_name, "group") == 0 ? &found.group
                                                                       : nullptr;
    if (target == nullptr) continue;
    pugi::xml_attribute type = property.attribute("type");
    pugi::xml_attribute value = property.attribute("value");
    target->given = true;
    // Names and values stand in messages, which are one line each.
    target->type = PrintableText(type ? type.value() : "string");
    // A value attribute that is present but empty still wins over the element's text.
    target->value = PrintableText(value ? value.value() : property.text().get());
  }
  return found;
}

bool HasAttributeProperty(const TiledAttributeProperties& properties) {
  return properties.palette.given || properties.group.given;
}

// A <tileset>, in the map or as a TSX file's root: its name, tile size and
// the properties of the tileset and of its tiles.
void ReadTilesetElement(const pugi::xml_node& element, TiledTileset& tileset) {
  // Leaves first_gid and source alone, because in a TSX file they are known only from the map that
  // refers to it.
  tileset.name = PrintableText(element.attribute("name").value());
  // WholeNumber stays within -1 to 2147483647, so the casts lose nothing.
  tileset.tile_width = static_cast<int32_t>(WholeNumber(element.attribute("tilewidth").value()));
  tileset.tile_height = static_cast<int32_t>(WholeNumber(element.attribute("tileheight").value()));
  tileset.properties = ReadAttributeProperties(element);
  // The tileset may come from the caller with tiles in it; without this they would mix with the
  // ones read here.
  tileset.tiles.clear();
  for (pugi::xml_node tile : element.children("tile")) {
    TiledTileProperties properties;
    properties.id = WholeNumber(tile.attribute("id").value());
    properties.properties = ReadAttributeProperties(tile);
    // Tiles without either property are dropped, which keeps the list short for large tilesets. A
    // tile with an unreadable id is kept, with id -1.
    if (HasAttributeProperty(properties.properties)) tileset.tiles.push_back(properties);
  }
}

// The map's tilesets in order; an external one only by its first GID and
// file name, read later by whoever needs its properties.
void ReadMapTilesets(const pugi::xml_node& root, const char* name, TiledMap& map) {
  for (pugi::xml_node element : root.children("tileset")) {
    TiledTileset tileset;
    tileset.first_gid = WholeNumber(element.attribute("firstgid").value());
    tileset.source = element.attribute("source").value();
    tileset.file = name;
    // An external tileset keeps an empty name and tile sizes of -1 until its own file is read.
    if (tileset.source.empty()) ReadTilesetElement(element, tileset);
    // Appends without clearing, so map has to arrive with no tilesets.
    map.tilesets.push_back(std::move(tileset));
  }
}

// Position and size are in cells, and x and y may be negative. The node is only a handle into the
// parsed document, which must outlive the chunk.
struct Chunk {
  int64_t x, y, width, height;
  pugi::xml_node node;
};

// Works in two passes: the first collects the chunks and the rectangle around them, the second
// decodes each chunk and copies it row by row into that rectangle. Chunks of 16 x 16 at -16,0 and
// 0,0 give left -16, width 32 and height 16, and the second chunk's first row lands at index 16.
bool ReadInfiniteLayer(const pugi::xml_node& data, const char* encoding, const char* compression, const char* name,
                       const std::string& where, TiledMap& map, std::string& refusal) {
  std::vector<Chunk> chunks;
  int64_t left = 0, top = 0, right = 0, bottom = 0;
  for (pugi::xml_node node : data.children("chunk")) {
    Chunk chunk{0, 0, 0, 0, node};
    if (!ReadInteger(node, "x", name, chunk.x, refusal) || !ReadInteger(node, "y", name, chunk.y, refusal) ||
        !ReadInteger(node, "width", name, chunk.width, refusal) ||
        !ReadInteger(node, "height", name, chunk.height, refusal) ||
        !CheckLayerSize(chunk.width, chunk.height, name, refusal)) {
      return false;
    }
    // The first chunk sets the bounds outright; growing them from 0,0 would add empty cells to a
    // layer that lies away from the origin.
    if (chunks.empty()) {
      left = chunk.x, top = chunk.y, right = chunk.x + chunk.width, bottom = chunk.y + chunk.height;
    } else {
      left = std::min(left, chunk.x), top = std::min(top, chunk.y);
      right = std::max(right, chunk.x + chunk.width), bottom = std::max(bottom, chunk.y + chunk.height);
    }
    chunks.push_back(chunk);
  }
  // Each chunk has passed on its own, but two small ones far apart can span a huge rectangle, so
  // the whole is checked before it is allocated. Without chunks the layer is 0 x 0 and passes.
  if (!CheckLayerSize(right - left, bottom - top, name, refusal)) return false;
  map.left = left, map.top = top, map.width = right - left, map.height = bottom - top;
  // Cells that no chunk covers stay 0, the GID of an empty cell.
  map.gids.assign(static_cast<size_t>(map.width * map.height), 0);
  std::vector<uint32_t> cells;
  for (const Chunk& chunk : chunks) {
    std::string chunk_where = FormatText("the chunk at %lld,%lld of %s", static_cast<long long>(chunk.x),
                                         static_cast<long long>(chunk.y), where.c_str());
    // Success means that cells holds exactly width * height GIDs, which the row copies below rely
    // on. The vector is reused from chunk to chunk.
    if (!ReadCells(chunk.node, encoding, compression, chunk.width * chunk.height, chunk_where, cells, refusal)) {
      return false;
    }
    // The width test skips a chunk without cells, whose data pointer may be null. Where chunks
    // overlap, the later one wins.
    for (int64_t row = 0; chunk.width > 0 && row < chunk.height; ++row) {
      std::memcpy(map.gids.data() + (chunk.y - top + row) * map.width + (chunk.x - left),
                  cells.data() + row * chunk.width, static_cast<size_t>(chunk.width) * sizeof(uint32_t));
    }
  }
  return true;
}

// Parses a whole XML file whose root element must be <root>; what names the
// file in messages ("Map", "Tileset file") and kind what it must be.
bool ParseDocument(const uint8_t* text, size_t size, const char* what, const char* name, const char* kind,
                   const char* root, pugi::xml_document& document, std::string& refusal) {
  // load_buffer parses a copy of its own, so text stays unchanged and the nodes don't depend on
  // it.
  pugi::xml_parse_result parsed = document.load_buffer(text, size, pugi::parse_default, pugi::encoding_auto);
  if (!parsed) {
    refusal = FormatText("%s %s is not well-formed XML: %s at byte %lld.\n", what, name, parsed.description(),
                         static_cast<long long>(parsed.offset));
    return false;
  }
  // The name is compared exactly, so a root with a namespace prefix is refused.
  const char* found = document.document_element().name();
  if (std::strcmp(found, root) != 0) {
    refusal = FormatText("%s %s is not %s: its root element is <%s>, not <%s>.\n", what, name, kind, found, root);
    return false;
  }
  return true;
}

}  // namespace

// Checks the orientation and tile size and finds the layer before it stores tilesets or cells.
// After a refusal map may be partly filled and shouldn't be used.
bool ReadTmxMap(const uint8_t* text, size_t size, const char* name, TiledMap& map, std::string& refusal) {
  pugi::xml_document document;
  if (!ParseDocument(text, size, "Map", name, "a TMX map", "map", document, refusal)) return false;
  pugi::xml_node root = document.document_element();
  const char* orientation = root.attribute("orientation").value();
  if (std::strcmp(orientation, "orthogonal") != 0) {
    refusal = FormatText("Map %s is %s; only orthogonal maps are converted.\n", name,
                         orientation[0] ? orientation : "of no orientation");
    return false;
  }
  int64_t tile_width, tile_height;
  if (!ReadInteger(root, "tilewidth", name, tile_width, refusal) ||
      !ReadInteger(root, "tileheight", name, tile_height, refusal)) {
    return false;
  }
  map.tile_width = static_cast<int32_t>(tile_width);
  map.tile_height = static_cast<int32_t>(tile_height);
  // Only this layer is converted; later ones are not looked at.
  pugi::xml_node layer = FirstTileLayer(root);
  if (!layer) {
    refusal = FormatText("Map %s has no tile layer.\n", name);
    return false;
  }
  ReadMapTilesets(root, name, map);
  map.layer_name = PrintableText(layer.attribute("name").value());
  map.layer_properties = ReadAttributeProperties(layer);
  const std::string where = FormatText("layer \"%s\" of %s", layer.attribute("name").value(), name);
  // A layer without <data> gives a null node, whose attributes read as empty strings. It then
  // counts as a layer with no cells, or with no chunks in an infinite map.
  pugi::xml_node data = layer.child("data");
  // These strings belong to document and stay valid only while it lives, which covers the calls
  // below.
  const char* encoding = data.attribute("encoding").value();
  const char* compression = data.attribute("compression").value();
  // An infinite map's area comes from its chunks, so the layer's own width and height aren't read.
  if (root.attribute("infinite").as_int(0) != 0) {
    return ReadInfiniteLayer(data, encoding, compression, name, where, map, refusal);
  }
  int64_t width, height;
  // CheckLayerSize must come before the product below is used as a cell count.
  if (!ReadInteger(layer, "width", name, width, refusal) || !ReadInteger(layer, "height", name, height, refusal) ||
      !CheckLayerSize(width, height, name, refusal)) {
    return false;
  }
  map.width = width, map.height = height, map.left = 0, map.top = 0;
  return ReadCells(data, encoding, compression, width * height, where, map.gids, refusal);
}

bool ReadTsxTileset(const uint8_t* text, size_t size, const char* name, TiledTileset& tileset, std::string& refusal) {
  pugi::xml_document document;
  if (!ParseDocument(text, size, "Tileset file", name, "a TSX tileset", "tileset", document, refusal)) return false;
  ReadTilesetElement(document.document_element(), tileset);
  // Replaces the map's name, set when the reference was read, so that later messages can point to
  // the file that really holds the properties.
  tileset.file = name;
  return true;
}

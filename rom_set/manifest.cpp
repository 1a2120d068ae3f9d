/*
 * Turns the text of a TOML manifest into a Manifest and stops at the first thing it can't accept,
 * with one message giving path, line and column. ReadManifest parses the text, checks the names at
 * the top level, then hands each table to its Read function, which is built from the small Take
 * helpers. These share one ManifestReading, which keeps the refusal and gathers the files named,
 * and a false from a helper goes straight up to ReadManifest. Checks between tables, of names and
 * of groups, come last because they need the finished lists. CheckManifestFiles is a separate step
 * that goes over the paths gathered by a reading.
 */
#include "rom_set/manifest.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>

#include <toml++/toml.h>

#include "common/console.h"
#include "common/decimal.h"
#include "common/file_input.h"
#include "common/options.h"
#include "cutter/colour_options.h"

namespace {

// What reading one table needs at hand: the manifest's name for messages and
// the first refusal.
struct ManifestReading {
  // Borrowed from ReadManifest's caller. Besides heading the messages, it gives the folder that
  // PathFromManifest starts from.
  const char* path = nullptr;
  std::string refusal;
  // Points at the paths of the manifest being filled; ReadManifest sets it before any table is
  // read, and TakePath relies on that.
  std::vector<ManifestPath>* paths = nullptr;  // every file named, as it is read
};

// toml++ gives a region with a begin and an end; messages need the begin alone.
ManifestPlace PlaceOf(const toml::source_region& region) {
  return {static_cast<uint32_t>(region.begin.line), static_cast<uint32_t>(region.begin.column)};
}

// "game.toml:12:3: WHAT.\n"; false, so that callers can return it.
bool Refuse(ManifestReading& reading, ManifestPlace place, const std::string& what) {
  // The first refusal stays: a later call leaves the text alone and still returns false.
  if (reading.refusal.empty()) {
    // Refusals from the option parsers may bring a line break of their own. Trailing ones are
    // taken off here and a single one is put back below, so that the result is one line wherever
    // the words came from.
    std::string text = what;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // Names and toml++'s words may quote the manifest's own bytes.
    text = PrintableText(text);
    reading.refusal = FormatText("%s:%u:%u: %s\n", reading.path, place.line, place.column, text.c_str());
  }
  // Being always false, the result can stand at the end of a condition, as in "return !required ||
  // Refuse(...)".
  return false;
}

// A key as the tables list it: the options' names, '_' and '-' alike.
std::string KeyName(std::string_view key) {
  // Only '_' changes, to '-', and case is kept: "palette_rows" becomes "palette-rows", while "Fit"
  // stays "Fit" and so is not the key "fit".
  std::string name(key);
  for (char& c : name) {
    if (c == '_') c = '-';
  }
  return name;
}

// The words complete the sentence "KEY must be WANTED, not ...", which is why they carry their
// article.
const char* TypeName(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "a whole number";
    case toml::node_type::floating_point: return "a number";
    case toml::node_type::boolean: return "true or false";
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return "an array";
    // What is left of a parsed value's types is TOML's dates, times and the two together.
    default: return "a date or time";
  }
}

// One table's keys, each looked up once: an unknown key is refused.
struct TableKeys {
  const toml::table* table = nullptr;
  // Borrowed words for the messages, as the table is written in the manifest.
  const char* what = nullptr;           // "[[scene]]"
  // CheckKeys compares these with the result of KeyName, so they must be spelled with '-': an
  // entry holding '_' would match no key.
  const char* const* known = nullptr;   // names, ending in nullptr
};

// Runs before a table's values are read, so that a misspelt optional key is refused instead of
// being passed over as absent. The message lists the known keys, in the order of the array.
bool CheckKeys(ManifestReading& reading, const TableKeys& keys) {
  for (auto&& [key, node] : *keys.table) {
    const std::string name = KeyName(key.str());
    bool found = false;
    for (const char* const* known = keys.known; *known != nullptr; ++known) found = found || name == *known;
    if (!found) {
      std::string list;
      for (const char* const* known = keys.known; *known != nullptr; ++known) {
        list += list.empty() ? "" : ", ";
        list += *known;
      }
      // The place is that of the key itself, not of its value, since the key is what is wrong.
      return Refuse(reading, PlaceOf(key.source()),
                    FormatText("unknown key \"%s\" in %s; it takes %s", std::string(key.str()).c_str(), keys.what,
                               list.c_str()));
    }
  }
  return true;
}

// The node of a key written either way, or nullptr.
const toml::node* FindKey(const toml::table& table, const char* name) {
  // Goes through the table instead of asking toml++ for the key, because the manifest may write
  // "no_flip" for "no-flip". The name asked for must therefore be in the '-' form. The node
  // returned belongs to the table and lives no longer than it.
  for (auto&& [key, node] : table) {
    if (KeyName(key.str()) == name) return &node;
  }
  return nullptr;
}

// For a message about a value: this is where the value stands, not its key.
ManifestPlace PlaceOfNode(const toml::node& node) { return PlaceOf(node.source()); }

bool WrongType(ManifestReading& reading, const toml::node& node, const char* key, const char* wanted) {
  return Refuse(reading, PlaceOfNode(node), FormatText("%s must be %s, not %s", key, wanted, TypeName(node)));
}

// A string key: false after a refusal; an absent key leaves value as it was
// (required: refused, at the table's place).
bool TakeString(ManifestReading& reading, const toml::table& table, const char* key, bool required,
                ManifestPlace table_place, const char* what, std::string& value) {
  const toml::node* node = FindKey(table, key);
  if (node == nullptr) {
    // Refuse returns false, so this is true exactly when the key is optional. A missing key has no
    // place of its own, hence the table's.
    return !required || Refuse(reading, table_place, FormatText("%s needs %s", what, key));
  }
  if (!node->is_string()) return WrongType(reading, *node, key, "a string");
  value = node->as_string()->get();
  // Since an empty string is refused, a value that was empty before the call and still is after a
  // success means that the key was absent; TakePath and the background of [set] count on it. A
  // zero byte is refused because values are passed on as C strings, which would end there.
  if (value.empty() || value.find('\0') != std::string::npos) {
    return Refuse(reading, PlaceOfNode(*node), FormatText("%s must not be empty", key));
  }
  return true;
}

// An absent key leaves value as it was, so the default in the manifest's structs holds.
bool TakeFlag(ManifestReading& reading, const toml::table& table, const char* key, bool& value) {
  const toml::node* node = FindKey(table, key);
  if (node == nullptr) return true;
  if (!node->is_boolean()) return WrongType(reading, *node, key, "true or false");
  value = node->as_boolean()->get();
  return true;
}

// A key as the option's value text ("16", "ordered", "" for a flag that is
// true), for the programs' own checks; text stays nullptr when absent or
// false. place gets where it stands.
struct OptionText {
  // Empty for a flag that is true; given, not the text, tells whether there is an option.
  std::string text;
  bool given = false;
  // Set whenever the key is present, even for a flag that is false; 0:0 when it is absent.
  ManifestPlace place;
  // The pointer is into text, so it is good only while this OptionText lives unchanged.
  const char* value() const { return given ? text.c_str() : nullptr; }
};

// Brings the ways to write a value to the one form a command line would have. The number 16 and
// the string "16" both give "16", and a number written 0x10 gives "16" too, as toml++ hands over
// its value and not its spelling. A flag that is true gives "", and one that is false counts as
// absent. Fractions, dates, arrays and tables are refused.
bool TakeOptionText(ManifestReading& reading, const toml::table& table, const char* key, OptionText& option) {
  const toml::node* node = FindKey(table, key);
  if (node == nullptr) return true;
  // Recorded before the type is looked at, since the refusals below, and those of the callers
  // later, point here.
  option.place = PlaceOfNode(*node);
  if (node->is_string()) {
    option.text = node->as_string()->get();
    // The parsers get the text through c_str(), which a zero byte would cut short without notice.
    option.given = option.text.find('\0') == std::string::npos;
    return option.given || Refuse(reading, option.place, FormatText("%s must not hold a zero byte", key));
  }
  if (node->is_integer()) {
    option.text = std::to_string(node->as_integer()->get());
    option.given = true;
    return true;
  }
  if (node->is_boolean()) {
    option.given = node->as_boolean()->get();
    return true;
  }
  return WrongType(reading, *node, key, "a string, a whole number or true");
}

// A refusal of one of the programs' own checks, at the key's place.
bool RefuseOption(ManifestReading& reading, const OptionText& option, const std::string& refusal) {
  return Refuse(reading, option.place, refusal);
}

// Stricter than SymbolPrefixOf, which would turn other characters into '_': here "hero-1" and
// "2nd" are refused, while "hero_1" and "_2nd" pass.
bool TakeName(ManifestReading& reading, const toml::table& table, ManifestPlace place, const char* what,
              std::string& name) {
  if (!TakeString(reading, table, "name", true, place, what, name)) return false;
  // There is a first character, as TakeString has refused an empty name. The cast matters: the
  // character functions are undefined for negative values, which a plain char from UTF-8 text may
  // have.
  const unsigned char first = static_cast<unsigned char>(name.front());
  bool plain = std::isalpha(first) || first == '_';
  for (char c : name) plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
  if (!plain) {
    // FindKey can't return nullptr here, because name was required and has been read.
    return Refuse(reading, PlaceOfNode(*FindKey(table, "name")),
                  FormatText("name \"%s\" must be letters, digits and '_', beginning with a letter or '_': it "
                             "names the symbols",
                             name.c_str()));
  }
  return true;
}

// The words are compared exactly, case included, and layer changes only when one of the three
// matches.
bool TakeLayer(ManifestReading& reading, const toml::table& table, ManifestPlace place, const char* what,
               BoardLayer& layer) {
  std::string text;
  if (!TakeString(reading, table, "layer", true, place, what, text)) return false;
  if (text == "scroll1") layer = BoardLayer::kScroll1;
  else if (text == "scroll2") layer = BoardLayer::kScroll2;
  else if (text == "scroll3") layer = BoardLayer::kScroll3;
  else {
    return Refuse(reading, PlaceOfNode(*FindKey(table, "layer")),
                  FormatText("layer must be scroll1 (8 x 8), scroll2 (16 x 16) or scroll3 (32 x 32), not \"%s\"",
                             text.c_str()));
  }
  return true;
}

// Scroll2 is the case that falls through to 16. The sizes must agree with those in TakeLayer's
// message.
int32_t TileSizeOfLayer(BoardLayer layer) {
  return layer == BoardLayer::kScroll1 ? 8 : layer == BoardLayer::kScroll3 ? 32 : 16;
}

// A path from the manifest's folder.
std::string PathFromManifest(const char* manifest_path, const std::string& name) {
  return PathInFolderOf(manifest_path, name);
}

// Does two things with one key: sets path, already joined to the manifest's folder, and records
// the file in reading.paths for CheckManifestFiles. Entries are added in the order the tables are
// read, not necessarily that of the manifest's text.
bool TakePath(ManifestReading& reading, const toml::table& table, const char* key, bool required, ManifestPlace place,
              const char* what, std::string& path) {
  std::string name;
  if (!TakeString(reading, table, key, required, place, what, name)) return false;
  // Only an optional key that is absent gets here with an empty name; path then stays as it was
  // and nothing is recorded.
  if (name.empty()) return true;
  path = PathFromManifest(reading.path, name);
  // These two keys of [set] name program images, which CheckManifestFiles passes over when it is
  // called without with_programs.
  const bool program = std::strcmp(key, "program") == 0 || std::strcmp(key, "sound-program") == 0;
  reading.paths->push_back({path, key, PlaceOfNode(*FindKey(table, key)), program});
  return true;
}

// --no-flip, --transparent, --palette-rows, --fit and --dither as the
// cutters take them; the palette base is the set's, so the fit is checked
// against all 32 palettes here and against what is left when placed.
bool TakeColourKeys(ManifestReading& reading, const toml::table& table, const char* redrawn, const char* owner,
                    ColourOptions& colours, FitOptions& fit) {
  // Each key is first taken as text and judged afterwards, because the options depend on one
  // another.
  OptionText no_flip, transparent, palette_rows, fit_text, dither;
  if (!TakeOptionText(reading, table, "no-flip", no_flip) ||
      !TakeOptionText(reading, table, "transparent", transparent) ||
      !TakeOptionText(reading, table, "palette-rows", palette_rows) ||
      !TakeOptionText(reading, table, "fit", fit_text) || !TakeOptionText(reading, table, "dither", dither)) {
    return false;
  }
  std::string refusal;
  // The colour options go first, since the fit below needs the palette_rows they leave in colours.
  if (!TakeColourOptions(nullptr, no_flip.value(), transparent.value(), palette_rows.value(), colours, refusal)) {
    return RefuseOption(reading, transparent.given ? transparent : no_flip, refusal);
  }
  if (!TakeFitOptions(fit_text.value(), dither.value(), colours.palette_rows, 0, redrawn, owner, fit, refusal)) {
    return RefuseOption(reading, fit_text.given ? fit_text : dither, refusal);
  }
  return true;
}

// These lists are in the '-' form and end in nullptr, as CheckKeys needs. A key added to a table
// must go both here and into its Read function: without the entry here it is refused, and without
// the reading it is accepted and has no effect.
constexpr const char* kSceneKeys[] = {"name", "picture", "layer", "format", "group", "no-flip", "transparent",
                                      "palette-rows", "fit", "dither", nullptr};
constexpr const char* kMapKeys[] = {"name", "tiles", "map", "layer", "format", "palette", nullptr};
constexpr const char* kSpriteKeys[] = {"name", "sheet", "picture", "frame", "frames", "origin", "layout", "no-flip",
                                       "transparent", "palette-rows", "fit", "dither", nullptr};
constexpr const char* kSoundKeys[] = {"name", "file", "normalize", "gain", "trim", nullptr};
constexpr const char* kSongKeys[] = {"name", "file", nullptr};
constexpr const char* kSetKeys[] = {"board", "program", "sound-program", "background", nullptr};
constexpr const char* kSoundsKeys[] = {"rate", nullptr};
// The names allowed at the top level of the manifest, checked like the keys of a table.
constexpr const char* kTables[] = {"set", "scene", "map", "sprite", "sounds", "sound", "song", nullptr};

bool TakeMapFormat(ManifestReading& reading, const toml::table& table, MapFormat& format) {
  OptionText text;
  if (!TakeOptionText(reading, table, "format", text)) return false;
  // Without the key, format keeps the default of the struct it belongs to.
  if (!text.given) return true;
  // The order is tied to the test on index below: 0 is pages, anything else entries.
  constexpr const char* kFormats[] = {"pages", "entries", nullptr};
  size_t index = 0;
  std::string refusal;
  if (!ParseOptionChoice("format", text.value(), kFormats, index, refusal)) return RefuseOption(reading, text, refusal);
  format = index == 0 ? MapFormat::kPages : MapFormat::kEntries;
  return true;
}

bool ReadScene(ManifestReading& reading, const toml::table& table, ManifestScene& scene) {
  // Set before the checks, since a required key that is missing is reported at the table's place.
  scene.place = PlaceOf(table.source());
  const TableKeys keys = {&table, "[[scene]]", kSceneKeys};
  ColourOptions colours;
  FitOptions fit;
  // The chain stops at the first helper that returns false, so a refused scene may be partly
  // filled. CheckKeys must stay first, before any value is taken.
  if (!CheckKeys(reading, keys) || !TakeName(reading, table, scene.place, "[[scene]]", scene.name) ||
      !TakePath(reading, table, "picture", true, scene.place, "[[scene]]", scene.picture) ||
      !TakeLayer(reading, table, scene.place, "[[scene]]", scene.layer) ||
      !TakeString(reading, table, "group", false, scene.place, "[[scene]]", scene.group) ||
      !TakeMapFormat(reading, table, scene.settings.format) ||
      !TakeColourKeys(reading, table, "picture", "the layer has", colours, fit)) {
    return false;
  }
  // The manifest has no key for the tile size: a scene on scroll3 gets 32 from its layer, one on
  // scroll1 gets 8.
  scene.settings.tile_size = TileSizeOfLayer(scene.layer);
  scene.settings.colours = colours;
  scene.settings.fit = fit;
  return true;
}

bool ReadMap(ManifestReading& reading, const toml::table& table, ManifestMap& map) {
  map.place = PlaceOf(table.source());
  const TableKeys keys = {&table, "[[map]]", kMapKeys};
  OptionText palette;
  if (!CheckKeys(reading, keys) || !TakeName(reading, table, map.place, "[[map]]", map.name) ||
      !TakePath(reading, table, "tiles", true, map.place, "[[map]]", map.tiles) ||
      !TakePath(reading, table, "map", true, map.place, "[[map]]", map.map) ||
      !TakeLayer(reading, table, map.place, "[[map]]", map.layer) || !TakeMapFormat(reading, table, map.format) ||
      !TakeOptionText(reading, table, "palette", palette)) {
    return false;
  }
  if (palette.given) {
    int32_t value = 0;
    std::string refusal;
    // The bounds 0 and 31 keep the number within the 32 palettes and make the cast to unsigned
    // below exact.
    if (!ParseOptionNumber("palette", palette.value(), 0, 31, value, refusal)) {
      return RefuseOption(reading, palette, refusal);
    }
    map.palette = static_cast<uint32_t>(value);
  }
  return true;
}

// "32x48" or "16,48": two whole numbers around one character.
bool ParsePairText(const std::string& text, char separator, int32_t& first, int32_t& second) {
  // Splits at the first separator: "32x48" has it at index 2, giving "32" and "48". The first part
  // needs a copy to end at the separator, while the second already ends with the text.
  const size_t split = text.find(separator);
  if (split == std::string::npos) return false;
  return ParseNumber(text.substr(0, split).c_str(), first) && ParseNumber(text.c_str() + split + 1, second);
}

// Reads sprite.aseprite, so ReadSprite must have settled it from the sheet's name before this is
// called. Keys that are absent leave the defaults in sprite.settings.
bool TakeSpriteGrid(ManifestReading& reading, const toml::table& table, ManifestSprite& sprite) {
  OptionText frame, frames, origin, layout;
  if (!TakeOptionText(reading, table, "frame", frame) || !TakeOptionText(reading, table, "frames", frames) ||
      !TakeOptionText(reading, table, "origin", origin) || !TakeOptionText(reading, table, "layout", layout)) {
    return false;
  }
  SpriteSettings& settings = sprite.settings;
  // The message points at whichever of the two keys is there, and at frame when both are.
  if (sprite.aseprite && (frame.given || frames.given)) {
    return Refuse(reading, frame.given ? frame.place : frames.place,
                  "frame and frames don't go with an Aseprite sheet: its JSON names the frames");
  }
  // The parsing stands first in the condition, so that the range is tested on numbers really read.
  // Both sides are held to kMaxSheetWidth: "32x48" passes, "0x48" is refused.
  if (frame.given && (!ParsePairText(frame.text, 'x', settings.frame_width, settings.frame_height) ||
                      settings.frame_width < 1 || settings.frame_height < 1 ||
                      settings.frame_width > kMaxSheetWidth || settings.frame_height > kMaxSheetWidth)) {
    return Refuse(reading, frame.place,
                  FormatText("frame must be a width and a height in pixels, \"WxH\" such as \"32x48\" (1 to 32768 "
                             "each), not \"%s\"",
                             frame.text.c_str()));
  }
  if (frames.given) {
    // Asked before the number is parsed: a count has no meaning without the size of the grid's
    // cells.
    if (!frame.given) return Refuse(reading, frames.place, "frames needs frame: it counts the frames of a grid");
    std::string refusal;
    if (!ParseOptionNumber("frames", frames.value(), 1, INT32_MAX, settings.frame_count, refusal)) {
      return RefuseOption(reading, frames, refusal);
    }
  }
  // Unlike a frame's size, the origin gets no range check here.
  if (origin.given && !ParsePairText(origin.text, ',', settings.origin_x, settings.origin_y)) {
    return Refuse(reading, origin.place,
                  FormatText("origin must be two whole numbers \"X,Y\" in pixels such as \"16,32\", not \"%s\"",
                             origin.text.c_str()));
  }
  if (layout.given) {
    constexpr const char* kLayouts[] = {"blocks", "tiles", nullptr};
    size_t index = 0;
    std::string refusal;
    if (!ParseOptionChoice("layout", layout.value(), kLayouts, index, refusal)) {
      return RefuseOption(reading, layout, refusal);
    }
    // Follows the order of kLayouts: 0 is blocks, 1 is tiles.
    settings.layout = index == 0 ? SpriteLayout::kBlocks : SpriteLayout::kTiles;
  }
  return true;
}

bool EndsWith(const std::string& text, const char* end) {
  const size_t length = std::strlen(end);
  // The length is compared first, as otherwise the unsigned subtraction would wrap round for a
  // text shorter than the ending.
  return text.size() >= length && text.compare(text.size() - length, length, end) == 0;
}

bool ReadSprite(ManifestReading& reading, const toml::table& table, ManifestSprite& sprite) {
  sprite.place = PlaceOf(table.source());
  const TableKeys keys = {&table, "[[sprite]]", kSpriteKeys};
  FitOptions fit;
  if (!CheckKeys(reading, keys) || !TakeName(reading, table, sprite.place, "[[sprite]]", sprite.name) ||
      !TakePath(reading, table, "sheet", true, sprite.place, "[[sprite]]", sprite.sheet) ||
      !TakePath(reading, table, "picture", false, sprite.place, "[[sprite]]", sprite.picture)) {
    return false;
  }
  // The ending alone decides, and case counts; the file isn't opened here. It must be settled
  // before the check of picture and before TakeSpriteGrid, which both use it.
  sprite.aseprite = EndsWith(sprite.sheet, ".json");
  // An Aseprite sheet without picture is accepted, and sprite.picture then stays "".
  if (!sprite.aseprite && !sprite.picture.empty()) {
    return Refuse(reading, PlaceOfNode(*FindKey(table, "picture")),
                  "picture names the picture of an Aseprite sheet; this sheet is itself a picture");
  }
  if (!TakeSpriteGrid(reading, table, sprite) ||
      !TakeColourKeys(reading, table, "sheet", "the objects have", sprite.settings.colours, fit)) {
    return false;
  }
  sprite.settings.fit = fit;
  return true;
}

bool ReadSoundEntry(ManifestReading& reading, const toml::table& table, ManifestSound& sound) {
  sound.place = PlaceOf(table.source());
  const TableKeys keys = {&table, "[[sound]]", kSoundKeys};
  // normalize is read here, ahead of gain, because the check of the two together below needs it.
  if (!CheckKeys(reading, keys) || !TakeName(reading, table, sound.place, "[[sound]]", sound.name) ||
      !TakePath(reading, table, "file", true, sound.place, "[[sound]]", sound.file) ||
      !TakeFlag(reading, table, "normalize", sound.normalize) || !TakeFlag(reading, table, "trim", sound.trim)) {
    return false;
  }
  const toml::node* gain = FindKey(table, "gain");
  if (gain != nullptr) {
    // Whole numbers and fractions both count as numbers, so 6 and 6.0 are the same gain.
    if (!gain->is_number()) return WrongType(reading, *gain, "gain", "a number of dB");
    const double decibels = gain->value<double>().value_or(0.0);
    // Written as a negated range so that nan, which TOML can express, is refused: a comparison
    // with nan is false.
    if (!(decibels >= -96.0 && decibels <= 96.0)) {
      return Refuse(reading, PlaceOfNode(*gain), FormatText("gain must be a number of dB from -96 to 96, not %g",
                                                            decibels));
    }
    // Only normalize = true clashes with gain, but then even a gain of 0 is refused.
    if (sound.normalize) {
      return Refuse(reading, PlaceOfNode(*gain),
                    "gain and normalize don't go together: normalize sets the sound's level itself");
    }
    // Decibels of amplitude become a factor: 0 gives 1, 20 gives 10, -20 gives 0.1 and 6 gives
    // about 2.
    sound.gain = std::pow(10.0, decibels / 20.0);
  }
  return true;
}

// A song has no options, just a name and a file, so the chain of checks is its whole reading.
bool ReadSongEntry(ManifestReading& reading, const toml::table& table, ManifestSong& song) {
  song.place = PlaceOf(table.source());
  const TableKeys keys = {&table, "[[song]]", kSongKeys};
  return CheckKeys(reading, keys) && TakeName(reading, table, song.place, "[[song]]", song.name) &&
         TakePath(reading, table, "file", true, song.place, "[[song]]", song.file);
}

bool ReadSetTable(ManifestReading& reading, const toml::table& table, Manifest& manifest) {
  const ManifestPlace place = PlaceOf(table.source());
  const TableKeys keys = {&table, "[set]", kSetKeys};
  std::string board;
  // board is the one key [set] must have; without either program key, the manifest's strings stay
  // "".
  if (!CheckKeys(reading, keys) || !TakeString(reading, table, "board", true, place, "[set]", board) ||
      !TakePath(reading, table, "program", false, place, "[set]", manifest.program) ||
      !TakePath(reading, table, "sound-program", false, place, "[set]", manifest.sound_program)) {
    return false;
  }
  // What the manifest keeps is the board's description, not its name, so an unknown name has to be
  // refused here.
  manifest.board = FindBoard(board.c_str());
  if (manifest.board == nullptr) {
    return Refuse(reading, PlaceOfNode(*FindKey(table, "board")),
                  FormatText("board \"%s\" is not one RomSet knows; it knows ffight", board.c_str()));
  }
  std::string background;
  if (!TakeString(reading, table, "background", false, place, "[set]", background)) return false;
  if (!background.empty()) {
    // Exactly four hex digits always fit in 16 bits, and they leave no room for a sign, a "0x" or
    // spaces, which strtoul would take. "F123" becomes 0xF123, that is 61731.
    bool hex = background.size() == 4;
    for (char c : background) hex = hex && std::isxdigit(static_cast<unsigned char>(c));
    if (!hex) {
      return Refuse(reading, PlaceOfNode(*FindKey(table, "background")),
                    FormatText("background must be a palette word of four hex digits such as \"F123\", not \"%s\"",
                               background.c_str()));
    }
    // Needed beside the value because "0000" is a background too and couldn't be told from none.
    manifest.has_background = true;
    manifest.background = static_cast<uint16_t>(std::strtoul(background.c_str(), nullptr, 16));
  }
  return true;
}

// The table is optional: without it, or without rate, the manifest keeps its defaults of
// kRatePin7High and 7575.
bool ReadSoundsTable(ManifestReading& reading, const toml::table& table, Manifest& manifest) {
  const TableKeys keys = {&table, "[sounds]", kSoundsKeys};
  OptionText rate;
  if (!CheckKeys(reading, keys) || !TakeOptionText(reading, table, "rate", rate)) return false;
  if (rate.given) {
    // Comparing text lets the number 7575 and the string "7575" both pass. chip_rate and rate_name
    // describe one choice, so they are set together in each branch.
    if (rate.text == "7575") {
      manifest.chip_rate = kRatePin7High;
      manifest.rate_name = 7575;
    } else if (rate.text == "6060") {
      manifest.chip_rate = kRatePin7Low;
      manifest.rate_name = 6060;
    } else {
      return Refuse(reading, rate.place, FormatText("rate must be 7575 or 6060, not %s", rate.text.c_str()));
    }
  }
  return true;
}

// An array of tables, each read by read into a new element of list.
template <typename Entry, typename Reader>
bool ReadTableArray(ManifestReading& reading, const toml::node& node, const char* name, std::vector<Entry>& list,
                    Reader read) {
  const toml::array* array = node.as_array();
  // Once this holds, as_table() below can't return nullptr for an element.
  if (array == nullptr || !array->is_array_of_tables()) {
    return Refuse(reading, PlaceOfNode(node), FormatText("%s must be tables written [[%s]]", name, name));
  }
  for (const toml::node& element : *array) {
    // The entry is made in the list first and filled in place, so a refusal leaves the unfinished
    // one there. The reference from back() must not outlive this turn, as the next emplace_back
    // may move the entries.
    list.emplace_back();
    if (!read(reading, *element.as_table(), list.back())) return false;
  }
  return true;
}

// For tables that may stand only once: written [[set]], the node is an array and is refused here.
bool ReadOneTable(ManifestReading& reading, const toml::node& node, const char* name, Manifest& manifest,
                  bool (*read)(ManifestReading&, const toml::table&, Manifest&)) {
  if (!node.is_table()) {
    return Refuse(reading, PlaceOfNode(node), FormatText("%s must be one table written [%s]", name, name));
  }
  return read(reading, *node.as_table(), manifest);
}

// No two assets of one name: their symbols would be one.
bool CheckNames(ManifestReading& reading, const Manifest& manifest) {
  // The five kinds go into one list, since a scene and a sound of the same name would clash just
  // as two scenes would.
  std::vector<std::pair<std::string, ManifestPlace>> names;
  for (const ManifestScene& scene : manifest.scenes) names.push_back({scene.name, scene.place});
  for (const ManifestMap& map : manifest.maps) names.push_back({map.name, map.place});
  for (const ManifestSprite& sprite : manifest.sprites) names.push_back({sprite.name, sprite.place});
  for (const ManifestSound& sound : manifest.sounds) names.push_back({sound.name, sound.place});
  for (const ManifestSong& song : manifest.songs) names.push_back({song.name, song.place});
  for (size_t i = 0; i < names.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      // Compares the prefixes, not the names as written: "hero" and "Hero" both become HERO and
      // are refused. The later entry of the list gets the message, which gives the line of the
      // earlier one.
      if (SymbolPrefixOf(names[i].first) == SymbolPrefixOf(names[j].first)) {
        return Refuse(reading, names[i].second,
                      FormatText("the name \"%s\" is taken already, at line %u: each asset's symbols need a name "
                                 "of their own",
                                 names[i].first.c_str(), names[j].second.line));
      }
    }
  }
  return true;
}

// The scenes of a group on a layer are cut as one picture: their colour keys
// are the group's, given alike on each (or on the first alone).
bool SameColourKeys(const SceneSettings& a, const SceneSettings& b) {
  return a.colours.allow_flips == b.colours.allow_flips &&
         a.colours.has_transparent_colour == b.colours.has_transparent_colour &&
         a.colours.transparent_colour == b.colours.transparent_colour && a.fit.palettes == b.fit.palettes &&
         a.fit.dither == b.fit.dither;
}

bool CheckGroups(ManifestReading& reading, const Manifest& manifest) {
  // Settings nobody has touched, to recognize a scene that leaves these keys out.
  const SceneSettings plain;
  for (size_t i = 0; i < manifest.scenes.size(); ++i) {
    const ManifestScene& scene = manifest.scenes[i];
    // j rises from 0, so the first match is the earliest scene of the group on this layer, the one
    // whose keys count. A scene without a group never enters the loop.
    for (size_t j = 0; j < i && !scene.group.empty(); ++j) {
      const ManifestScene& first = manifest.scenes[j];
      if (first.group != scene.group || first.layer != scene.layer) continue;
      // With a first scene that sets dither, a later one passes if it has the same settings or
      // none at all, but not if it sets only a different fit.
      if (!SameColourKeys(scene.settings, first.settings) && !SameColourKeys(scene.settings, plain)) {
        return Refuse(reading, scene.place,
                      FormatText("scene \"%s\" sets no-flip, transparent, fit or dither unlike \"%s\" (line %u), "
                                 "the first of group \"%s\": a group is cut as one picture, as its first scene says",
                                 scene.name.c_str(), first.name.c_str(), first.place.line, scene.group.c_str()));
      }
      // Only the first scene of the group matters; comparing with the ones between would refuse a
      // scene that repeats its keys after one that left them out.
      break;
    }
  }
  return true;
}

}  // namespace

// Tries each file by opening it and stops at the first that fails. The places kept with the paths
// let it point into the manifest, though the TOML tree is gone by then.
bool CheckManifestFiles(const Manifest& manifest, bool with_programs, std::string& refusal) {
  for (const ManifestPath& file : manifest.paths) {
    if (file.program && !with_programs) continue;
    ByteSource source;
    if (OpenFileSource(file.path.c_str(), source) == OpenResult::kOpened) continue;
    // Built here and not by Refuse, which needs a ManifestReading. The path is made printable
    // because it comes from the manifest. When the source reports no error number, the message
    // falls back to that of ENOENT.
    refusal = FormatText("%s:%u:%u: %s %s can't be opened: %s.\n", manifest.path.c_str(), file.place.line,
                         file.place.column, file.key.c_str(), PrintableText(file.path).c_str(),
                         std::strerror(source.error != 0 ? source.error : ENOENT));
    return false;
  }
  return true;
}

// Different names can give the same prefix, "hero-1" and "Hero_1" both giving HERO_1; CheckNames
// uses this function to find such pairs.
std::string SymbolPrefixOf(const std::string& name) {
  std::string prefix = name;
  for (char& c : prefix) {
    const unsigned char u = static_cast<unsigned char>(c);
    c = std::isalnum(u) ? static_cast<char>(std::toupper(u)) : '_';
  }
  return prefix;
}

// size gives the length, so text needs no zero at its end. After a false, manifest may hold the
// tables read up to the refusal; refusal is written only on failure.
bool ReadManifest(const char* text, size_t size, const char* path, Manifest& manifest, std::string& refusal) {
  ManifestReading reading;
  reading.path = path;
  // Empties what an earlier reading left, so that lists and paths don't pile up when the same
  // Manifest is used again.
  manifest = Manifest{};
  manifest.path = path;
  reading.paths = &manifest.paths;
  // Owns the nodes the pointers below lead to, so it must outlive the reading of all the tables.
  toml::table root;
  try {
    root = toml::parse(std::string_view(text, size), std::string_view(path));
  } catch (const toml::parse_error& error) {
    // A syntax error goes through Refuse as well, and so has the same form as the other messages.
    Refuse(reading, PlaceOf(error.source()), std::string(error.description()));
    refusal = reading.refusal;
    return false;
  }
  // From here on read carries the outcome: once it is false, the later steps are skipped and the
  // refusal already made stands.
  bool read = CheckKeys(reading, {&root, "the manifest", kTables});
  const toml::node* set = read ? FindKey(root, "set") : nullptr;
  // With no table to point at, the message names the start of the file.
  if (read && set == nullptr) read = Refuse(reading, {1, 1}, "the manifest needs a [set] table naming the board");
  if (read) read = ReadOneTable(reading, *set, "set", manifest, ReadSetTable);
  if (const toml::node* sounds = FindKey(root, "sounds"); read && sounds != nullptr) {
    read = ReadOneTable(reading, *sounds, "sounds", manifest, ReadSoundsTable);
  }
  if (const toml::node* node = FindKey(root, "scene"); read && node != nullptr) {
    read = ReadTableArray(reading, *node, "scene", manifest.scenes, ReadScene);
  }
  if (const toml::node* node = FindKey(root, "map"); read && node != nullptr) {
    read = ReadTableArray(reading, *node, "map", manifest.maps, ReadMap);
  }
  if (const toml::node* node = FindKey(root, "sprite"); read && node != nullptr) {
    read = ReadTableArray(reading, *node, "sprite", manifest.sprites, ReadSprite);
  }
  if (const toml::node* node = FindKey(root, "sound"); read && node != nullptr) {
    read = ReadTableArray(reading, *node, "sound", manifest.sounds, ReadSoundEntry);
  }
  if (const toml::node* node = FindKey(root, "song"); read && node != nullptr) {
    read = ReadTableArray(reading, *node, "song", manifest.songs, ReadSongEntry);
  }
  // Names come before groups, so that CheckGroups can speak of scenes by names known to differ.
  if (read) read = CheckNames(reading, manifest) && CheckGroups(reading, manifest);
  if (!read) refusal = reading.refusal;
  return read;
}

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "board/ffight_board.h"
#include "board/scroll_layout.h"
#include "sample_bank/sample_bank.h"
#include "scene_cutter/scene_cut.h"
#include "sprite_cutter/sprite_cut.h"

// A game's ROM set as one TOML file describes it: the board and the program
// images ([set]), the scenes, maps, sprite sheets and sounds, each a table
// whose keys are the options of the program that makes that material alone
// (SceneCut, Kelvane and Osmarek, SpriteCut, SampleBank), without those the
// set decides itself (Offsets, palette bases, names of outputs). Paths are
// relative to the manifest's folder; names are the symbols' prefixes.

// Where a table or value stands in the manifest, for messages.
struct ManifestPlace {
  uint32_t line = 0;
  uint32_t column = 0;
};

struct ManifestScene {
  std::string name;     // as written; symbols use it upper-cased
  std::string picture;  // path from the current folder
  BoardLayer layer = BoardLayer::kScroll2;
  std::string group;    // "" for a scene with palettes of its own
  SceneSettings settings;  // tile size from the layer; offset and palette base the set's
  ManifestPlace place;
};

struct ManifestMap {
  std::string name;
  std::string tiles;  // the tileset picture (Kelvane)
  std::string map;    // the Tiled or Zorvant map (Osmarek)
  BoardLayer layer = BoardLayer::kScroll3;
  MapFormat format = MapFormat::kPages;
  uint32_t palette = 0;  // of cells that name none, counted from the map's palette base
  ManifestPlace place;
};

struct ManifestSprite {
  std::string name;
  std::string sheet;     // the picture, or the Aseprite JSON
  std::string picture;   // the picture an Aseprite JSON's frames lie in ("" for a plain sheet)
  bool aseprite = false;
  SpriteSettings settings;  // offset and palette base the set's
  ManifestPlace place;
};

struct ManifestSound {
  std::string name;
  std::string file;
  bool normalize = false;
  double gain = 1.0;  // a factor, from gain in dB
  bool trim = false;
  ManifestPlace place;
};

// A file the manifest names, where it names it.
struct ManifestPath {
  std::string path;  // from the current folder
  std::string key;   // "picture"
  ManifestPlace place;
  bool program = false;  // a program image: needed only by a run that writes the set
};

// A song for SongBank's driver: a VGM file of the board's chips.
struct ManifestSong {
  std::string name;
  std::string file;
  ManifestPlace place;
};

struct Manifest {
  std::string path;  // as given
  std::vector<ManifestPath> paths;  // every file it names, in its order
  const BoardDescription* board = nullptr;
  std::string program;        // "" when absent
  std::string sound_program;  // "" for the example's sound program
  bool has_background = false;
  uint16_t background = 0;  // a palette word
  double chip_rate = kRatePin7High;
  int rate_name = 7575;
  std::vector<ManifestScene> scenes;
  std::vector<ManifestMap> maps;
  std::vector<ManifestSprite> sprites;
  std::vector<ManifestSound> sounds;
  std::vector<ManifestSong> songs;  // with songs, SongBank's driver is the sound program
};

// The largest manifest read.
constexpr size_t kMaxManifestBytes = 1048576;

// Reads the manifest from text (path names it in messages and gives the
// folder its paths are relative to). false with one line in refusal:
// "game.toml:12:3: WHAT.", naming the line and column.
bool ReadManifest(const char* text, size_t size, const char* path, Manifest& manifest, std::string& refusal);

// Every file the manifest names can be opened (the program images only
// with with_programs): false with one line naming the manifest, line and
// column of the first that can't.
bool CheckManifestFiles(const Manifest& manifest, bool with_programs, std::string& refusal);

// Every asset's name upper-cased as the symbols use it: letters and digits,
// every other character '_'.
std::string SymbolPrefixOf(const std::string& name);

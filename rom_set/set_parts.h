#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/build_files.h"
#include "rom_set/manifest.h"
#include "rom_set/rom_set.h"
#include "sprite_cutter/sprite_cut.h"

// The parts of a set beside its graphics: what each asset tells in the
// symbols, the sounds, the assets' data in the program's space and the
// program images.

struct SceneFacts {
  std::string name;
  int32_t tile_size = 16;
  uint32_t first_offset = 0, next_offset = 0, first_code = 0;
  uint32_t tiles = 0, codes = 0, palettes = 0;
  int32_t columns = 0, rows = 0;
  bool pages = true;
  size_t map_bytes = 0, palette_bytes = 0;
};

struct MapFacts {
  std::string name;
  int32_t tile_size = 16;
  uint32_t first_offset = 0, next_offset = 0, first_code = 0;
  uint32_t tiles = 0, codes = 0;
  uint64_t width = 0, height = 0;
  bool pages = true;
  size_t map_bytes = 0, palette_bytes = 0;
};

struct SpriteFacts {
  std::string name;
  uint32_t offset = 0, next_offset = 0;
  uint32_t codes = 0, frames = 0, entries = 0, most_entries = 0, palettes = 0, palette_base = 0;
  size_t frames_bytes = 0, palette_bytes = 0;
  std::vector<SpriteTag> tags;
};

// The symbols of one asset, each field NAME_FIELD under its upper-cased name.
void AddSceneSymbols(const SceneFacts& facts, std::vector<Symbol>& symbols);
void AddMapSymbols(const MapFacts& facts, std::vector<Symbol>& symbols);
void AddSpriteSymbols(const SpriteFacts& facts, std::vector<Symbol>& symbols);

// Entries in rows (4 bytes a cell, width x height) as the layer's pages,
// the cells past the map holding empty.
void MakePagesOfRows(const std::vector<uint8_t>& rows, int64_t width, int64_t height, int32_t tile_size,
                     ScrollEntry empty, std::vector<uint8_t>& pages);

// The sounds into the sample bank as SampleBank places them, phrase 1 on, each
// with its own normalize, gain and trim.
bool BankSounds(const Manifest& manifest, RomSetResult& result, std::string& refusal);

// The assets' data one after another in the program's space from the
// board's upper program start (0x80000), each at an even address.
bool PlaceData(const Manifest& manifest, RomSetResult& result, std::string& refusal);

// The program split into the four program images, and the sound program.
bool PlacePrograms(const Manifest& manifest, RomSetResult& result, std::string& refusal);

// The data's addresses and the free space of every range, after the assets'
// own symbols.
void AddSetSymbols(const Manifest& manifest, RomSetResult& result);

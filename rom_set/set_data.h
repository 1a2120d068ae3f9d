#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/build_files.h"
#include "rom_set/manifest.h"
#include "rom_set/rom_set.h"
#include "sprite_cutter/sprite_cut.h"

// What a set holds beside its graphics: what each asset tells in the
// symbols, the sounds, the assets' data in the program's space and the
// program images.

// What a scene or a map placed in its layer. A scene's size is told in
// cells (CELLS_ACROSS, CELLS_DOWN), a map's as its WIDTH and HEIGHT.
struct LayerFacts {
  std::string name;
  bool scene = true;
  int32_t tile_size = 16;
  uint32_t first_code = 0, end_code = 0;  // the lowest code shown, and one past the highest
  uint32_t tiles = 0, codes = 0, palettes = 1;
  uint64_t across = 0, down = 0;  // cells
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
void AddLayerSymbols(const LayerFacts& facts, std::vector<Symbol>& symbols);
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

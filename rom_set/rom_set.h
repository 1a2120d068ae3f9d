#pragma once

#include <cstddef>
#include <cstdint>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "board/ffight_board.h"
#include "board/rom_image_set.h"
#include "common/build_files.h"
#include "common/work_memory.h"
#include "rom_set/manifest.h"
#include "sample_bank/phrase_table.h"

// The whole ROM set of a manifest, built in memory: every scene, map and
// sheet cut into the layers' code ranges (tiles shared across scenes), the
// sounds into the sample bank, the program split, the assets' data in the
// 68000's space from 0x80000, and the symbols of it all.

constexpr uint32_t kProgramRomBytes = 131072;
constexpr uint32_t kUpperProgramBytes = 524288;
constexpr uint32_t kSoundProgramBytes = 65536;

struct SetImages {
  RomImageSet graphics;
  RomImageSet scratch;  // one cut's own images, before its tiles join the layer's
  uint8_t program[4][kProgramRomBytes];
  uint8_t upper_program[kUpperProgramBytes];  // as the 68000 reads it (not yet byte-swapped)
  uint8_t sound_program[kSoundProgramBytes];
  uint8_t bank[kBankSize];  // both sample ROM images
};

// An asset's data that the program copies at run time: NAME.pages,
// NAME.entries, NAME.pal, NAME.frames.
struct AssetData {
  std::string asset;      // as the manifest names it
  std::string field;      // "PAGES", "ENTRIES", "PALETTE", "FRAMES", "MAP"
  std::string extension;  // "pages", "entries", "pal", "frames"
  std::vector<uint8_t> bytes;
  uint32_t address = 0;   // in the 68000's space
  size_t same_as = SIZE_MAX;  // the index of data with the same bytes, placed once (a group's palettes)
};

// Where an asset's codes went, for the report and the map of the set.
struct PlacedAsset {
  std::string name;
  BoardLayer layer = BoardLayer::kObjects;
  uint32_t first_offset = 0;  // lowest Offset of a code it shows
  uint32_t next_offset = 0;   // one past the highest
  uint32_t new_bytes = 0;     // bytes of the codes it added (each image)
};

// A scene or map as the board shows it, for the report: its layer, its
// entries row by row and its palettes.
struct ShownLayer {
  std::string name;
  int32_t tile_size = 16;
  MapFormat format = MapFormat::kEntries;  // of map_file
  int32_t columns = 0, rows = 0;
  std::vector<uint8_t> map_file;  // 4 bytes a cell, in rows or in pages
  std::vector<uint8_t> palettes;
};

struct ShownSprite {
  std::string name;
  std::vector<uint8_t> frames_file;
  std::vector<uint8_t> palettes;
  uint32_t palette_base = 0;
  std::vector<SpriteTag> tags;
};

struct ShownSound {
  std::string name;
  size_t phrase = 0;
  size_t bytes = 0;
  double seconds = 0;
};

struct RomSetResult {
  WorkspacePointer<SetImages> images;
  std::vector<Symbol> symbols;
  std::vector<std::string> read_files;  // the manifest first
  std::vector<AssetData> data;
  std::vector<PlacedAsset> placed;
  uint32_t used_end[kBoardLayers] = {};  // per layer: one past the last Offset taken
  std::vector<ShownLayer> shown_layers;
  std::vector<ShownSprite> shown_sprites;
  std::vector<ShownSound> shown_sounds;
  uint32_t data_bytes = 0;
};

const char* LayerName(BoardLayer layer);

// Builds the set. with_programs: the program and sound program images are
// read and placed (a run that writes the set); without, they need not exist
// yet. false with one line in refusal.
bool BuildRomSet(const Manifest& manifest, bool with_programs, RomSetResult& result, std::string& refusal);

// The graphics images and the rest of the set's files, each at its name in
// folder, in the board's order: fills names (paths) and files.
void ListSetFiles(const Manifest& manifest, const RomSetResult& result, const std::string& folder,
                  std::vector<std::string>& paths, std::vector<std::vector<uint8_t>>& contents);

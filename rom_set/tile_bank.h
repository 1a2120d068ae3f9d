#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "board/rom_image_set.h"

// One layer's tiles as the whole set stores them: every tile a scene or map
// brings is looked up among those stored already, up to flips, and stored
// only when it is new. A tile is what one code holds: a 16 x 16 or 32 x 32
// tile, or for 8 x 8 codes both halves (shown in the even and odd columns),
// each flipped on its own as the board flips them.

struct TileBank {
  int32_t tile_size = 16;
  uint32_t next_code = 0;   // where the next new tile goes
  uint32_t end_code = 0;    // one past the layer's last code
  bool allow_flips = true;
  std::vector<uint8_t> pens;       // each stored tile's pixels, a byte each
  std::vector<uint32_t> codes;     // the code of each stored tile
  std::unordered_multimap<uint64_t, uint32_t> by_hash;  // pixel hash to index in codes
};

// Where a code of a cut went: the code that shows it and the flips that
// make it so.
struct TileMove {
  uint32_t code = 0;
  bool flip_x = false;
  bool flip_y = false;
};

void StartTileBank(int32_t tile_size, uint32_t first_code, uint32_t end_code, TileBank& bank);

// Pixels of one code read from the images (tile_size x tile_size bytes,
// for 8 x 8 the left half's 64 then the right half's), each 0 to 15.
size_t PixelsPerCode(int32_t tile_size);
void ReadCodePixels(const RomImageSet& roms, int32_t tile_size, uint32_t code, uint8_t* pixels);

// Codes first to first + count of source (a cut's own images) into the bank:
// each found among the stored ones (flips only when allow_flips) or copied
// into target at the bank's next code. moves[i] gets where code first + i
// went. Returns false when a new tile finds no code left in the layer
// (then needed counts every code the cut's new tiles would have taken).
bool AddCodesToBank(const RomImageSet& source, uint32_t first, uint32_t count, bool allow_flips, TileBank& bank,
                    RomImageSet& target, std::vector<TileMove>& moves, uint32_t& needed);

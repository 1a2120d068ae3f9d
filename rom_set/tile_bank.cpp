/*
 * Stores tiles without repeats by comparing decoded pixels instead of planar bytes. StartTileBank
 * must set the code range first; AddCodesToBank then decodes each source code, looks its
 * orientations up by hash and either records a move to a stored tile or copies the planar bytes to
 * the next code. The bank's pens, codes and by_hash share one index per stored tile, so they have
 * to grow together.
 */
#include "rom_set/tile_bank.h"

#include <cstring>

#include "board/tile_layout.h"

namespace {

// Plane bytes of pixel group `group` of row `row` of a code, low planes
// (0, 1) and high planes (2, 3), as board/tile_layout.h lays them.
uint8_t PixelOfGroup(const RomImageSet& roms, size_t slot, size_t group, bool odd_group, int bit) {
  // Groups 0 and 1 share an offset and differ only in the image they are read from; groups 2 and 3
  // lie two bytes further on.
  const size_t at = slot + 2 * (group / 2);
  const uint8_t* low = roms.rom[LowPlanesImage(odd_group)] + at;
  const uint8_t* high = roms.rom[HighPlanesImage(odd_group)] + at;
  return static_cast<uint8_t>((low[0] >> bit & 1) | (low[1] >> bit & 1) << 1 | (high[0] >> bit & 1) << 2 |
                              (high[1] >> bit & 1) << 3);
}

// The pixels as one orientation shows them: each square of side `side`
// (the whole tile, or each 8 x 8 half) flipped on its own.
void Orient(const uint8_t* pixels, int32_t tile_size, bool flip_x, bool flip_y, uint8_t* oriented) {
  const int32_t side = tile_size;
  // A code of 8 x 8 tiles flips within each half, and the halves never trade places.
  const int32_t squares = tile_size == 8 ? 2 : 1;
  for (int32_t s = 0; s < squares; ++s) {
    const uint8_t* from = pixels + s * side * side;
    uint8_t* to = oriented + s * side * side;
    for (int32_t y = 0; y < side; ++y) {
      const int32_t sy = flip_y ? side - 1 - y : y;
      for (int32_t x = 0; x < side; ++x) {
        const int32_t sx = flip_x ? side - 1 - x : x;
        to[y * side + x] = from[sy * side + sx];
      }
    }
  }
}

// The hash depends on pixel order, so a tile and its mirror image normally differ; a match only
// nominates a candidate for the full comparison.
uint64_t HashPixels(const uint8_t* pixels, size_t count) {
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (size_t i = 0; i < count; ++i) hash = (hash ^ pixels[i]) * 1099511628211ull;
  return hash;
}

// A code takes the same stride in all four images, so one offset serves for each of them.
void CopyCode(const RomImageSet& source, uint32_t from, int32_t tile_size, uint32_t to, RomImageSet& target) {
  const size_t stride = static_cast<size_t>(TileStride(tile_size));
  for (int i = 0; i < 4; ++i) std::memcpy(target.rom[i] + to * stride, source.rom[i] + from * stride, stride);
}

}  // namespace

// Assigning a new TileBank also drops the tiles and hashes of any earlier use.
void StartTileBank(int32_t tile_size, uint32_t first_code, uint32_t end_code, TileBank& bank) {
  bank = TileBank{};
  bank.tile_size = tile_size;
  bank.next_code = first_code;
  bank.end_code = end_code;
}

// Gives 128 for size 8, 256 for 16 and 1024 for 32.
size_t PixelsPerCode(int32_t tile_size) {
  const size_t side = static_cast<size_t>(tile_size);
  return tile_size == 8 ? 2 * side * side : side * side;
}

void ReadCodePixels(const RomImageSet& roms, int32_t tile_size, uint32_t code, uint8_t* pixels) {
  const size_t base = static_cast<size_t>(code) * static_cast<size_t>(TileStride(tile_size));
  const size_t slot_bytes = RowSlotBytes(tile_size);
  const size_t side = static_cast<size_t>(tile_size);
  if (tile_size == 8) {
    // One group a row; the left half in the even group's images.
    for (size_t half = 0; half < 2; ++half) {
      for (size_t y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          pixels[half * 64 + y * 8 + static_cast<size_t>(x)] =
              PixelOfGroup(roms, base + y * slot_bytes, 0, half == 1, 7 - x);
        }
      }
    }
    return;
  }
  for (size_t y = 0; y < side; ++y) {
    for (size_t x = 0; x < side; ++x) {
      const size_t group = x / 8;
      // Bit 7 is the leftmost pixel. For x = 19 the group is 2, so the even group's images are
      // read two bytes into the slot, at bit 7 - 3 = 4.
      pixels[y * side + x] =
          PixelOfGroup(roms, base + y * slot_bytes, group, group % 2 == 1, 7 - static_cast<int>(x % 8));
    }
  }
}

bool AddCodesToBank(const RomImageSet& source, uint32_t first, uint32_t count, bool allow_flips, TileBank& bank,
                    RomImageSet& target, std::vector<TileMove>& moves, uint32_t& needed) {
  const size_t pixel_count = PixelsPerCode(bank.tile_size);
  std::vector<uint8_t> pixels(pixel_count), oriented(pixel_count);
  moves.assign(count, TileMove{});
  needed = 0;
  bool fits = true;
  for (uint32_t i = 0; i < count; ++i) {
    ReadCodePixels(source, bank.tile_size, first + i, pixels.data());
    bool found = false;
    // The unflipped orientation comes first, so a tile that matches both plainly and mirrored gets
    // no flips.
    for (int orientation = 0; orientation < (allow_flips ? 4 : 1) && !found; ++orientation) {
      const bool flip_x = (orientation & 1) != 0, flip_y = (orientation & 2) != 0;
      Orient(pixels.data(), bank.tile_size, flip_x, flip_y, oriented.data());
      auto [from, to] = bank.by_hash.equal_range(HashPixels(oriented.data(), pixel_count));
      for (auto it = from; it != to && !found; ++it) {
        // Different pixels can share a hash, so only equal pens count as a match.
        if (std::memcmp(bank.pens.data() + it->second * pixel_count, oriented.data(), pixel_count) != 0) continue;
        // Stored = flip(this), so this shows as the stored one flipped back.
        moves[i] = {bank.codes[it->second], flip_x, flip_y};
        found = true;
      }
    }
    if (found) continue;
    // Counted before the check for room, so needed also covers tiles that can't be placed.
    ++needed;
    if (bank.next_code >= bank.end_code) {
      // The loop goes on when the bank is full, as later codes may still match stored tiles. The
      // move of an unplaced tile keeps its default code 0, so moves are complete only when the
      // result is true.
      fits = false;
      continue;
    }
    // Taken before the push below, this is the position the new tile gets in codes and pens.
    const uint32_t index = static_cast<uint32_t>(bank.codes.size());
    CopyCode(source, first + i, bank.tile_size, bank.next_code, target);
    bank.pens.insert(bank.pens.end(), pixels.begin(), pixels.end());
    bank.codes.push_back(bank.next_code);
    // Only the unflipped hash is stored, which is why the lookup has to try the flips. Adding it
    // now lets later codes of the same cut match this tile.
    bank.by_hash.emplace(HashPixels(pixels.data(), pixel_count), index);
    moves[i] = {bank.next_code, false, false};
    ++bank.next_code;
  }
  return fits;
}

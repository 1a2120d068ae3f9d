#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Reads tiles back the way the board does, from its own description: the four
// images interleaved, a 16-bit word of each per 8-byte group, in the order
// Rom2, Rom4, Rom1, Rom3. A group is one 16-pixel row: its bytes 0 to 3 are
// planes 0 to 3 of the left eight pixels, bytes 4 to 7 those of the right
// eight, the leftmost pixel in bit 7.
struct RomFiles {
  std::vector<uint8_t> rom1, rom2, rom3, rom4;
};

// Pixel x (0 to 15) of the 16-pixel row at word index `word` of each image.
uint8_t BoardRowPixel(const RomFiles& roms, size_t word, int x);

// The pixels of tile `code` of a layer: 16 x 16 tiles take 16 words a tile,
// 32 x 32 tiles 64 words (two a row); an 8 x 8 tile takes 8 words and the
// left (even code column) or right half of each row.
std::vector<uint8_t> BoardTile16(const RomFiles& roms, size_t code);
std::vector<uint8_t> BoardTile32(const RomFiles& roms, size_t code);
std::vector<uint8_t> BoardTile8(const RomFiles& roms, size_t code, bool right_half);

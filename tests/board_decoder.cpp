/*
 * Decodes tiles from the four images to one byte a pixel, 0 to 15, row by row: the tile functions
 * turn a code and row into a word index, and BoardRowPixel gathers that word's group and picks out
 * the pixel.
 */
#include "tests/board_decoder.h"

uint8_t BoardRowPixel(const RomFiles& roms, size_t word, int x) {
  const std::vector<uint8_t>* order[4] = {&roms.rom2, &roms.rom4, &roms.rom1, &roms.rom3};
  uint8_t group[8];
  for (int i = 0; i < 4; ++i) {
    group[2 * i] = (*order[i])[2 * word];
    group[2 * i + 1] = (*order[i])[2 * word + 1];
  }
  const uint8_t* planes = group + (x < 8 ? 0 : 4);
  int bit = 7 - x % 8;
  uint8_t value = 0;
  // Plane p gives bit p of the value: bits 1, 0, 1, 0 from planes 0 to 3 make 5.
  for (int p = 0; p < 4; ++p) value = static_cast<uint8_t>(value | ((planes[p] >> bit) & 1) << p);
  return value;
}

std::vector<uint8_t> BoardTile16(const RomFiles& roms, size_t code) {
  std::vector<uint8_t> pixels;
  for (size_t r = 0; r < 16; ++r)
    for (int x = 0; x < 16; ++x) pixels.push_back(BoardRowPixel(roms, code * 16 + r, x));
  return pixels;
}

// Tile 1, row 1, x 16 is word 64 + 2 + 1 = 67, pixel 0.
std::vector<uint8_t> BoardTile32(const RomFiles& roms, size_t code) {
  std::vector<uint8_t> pixels;
  for (size_t r = 0; r < 32; ++r)
    for (int x = 0; x < 32; ++x)
      pixels.push_back(BoardRowPixel(roms, code * 64 + r * 2 + (x < 16 ? 0 : 1), x % 16));
  return pixels;
}

std::vector<uint8_t> BoardTile8(const RomFiles& roms, size_t code, bool right_half) {
  std::vector<uint8_t> pixels;
  for (size_t r = 0; r < 8; ++r)
    for (int x = 0; x < 8; ++x) pixels.push_back(BoardRowPixel(roms, code * 8 + r, x + (right_half ? 8 : 0)));
  return pixels;
}

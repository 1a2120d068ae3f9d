#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Large inputs for the benchmarks, made the same way every time.

enum class PixelMix { kLiteralHeavy, kRunHeavy };

// A PCX file: 256-colour (8 bits, 1 plane), or 16-colour planar (1 bit, 4
// planes) or packed (4 bits, 1 plane). Literal-heavy data are noise (a
// quarter of the bytes are 0xC0 or more and take a run of 1); run-heavy data
// are runs of 8 to 63.
std::vector<uint8_t> MakeBenchPcx(int width, int height, int bits_per_pixel, int planes, PixelMix mix);

// A map file of width x height cells naming tile file tile_file.
std::vector<uint8_t> MakeBenchMap(int width, int height, const char* tile_file);

std::vector<uint8_t> MakeBenchBytes(size_t size, uint32_t seed);

// Writes an RGBA picture of width x height pixels as PNG; false when libpng
// could not.
bool WriteBenchRgbaPng(const std::string& path, const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height);

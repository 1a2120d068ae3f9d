/*
 * Builds PCX files, map files and plain noise in memory from a seeded xorshift generator, so equal
 * arguments give equal bytes on each run. The PCX maker writes a 128-byte header, then fills each
 * row with raw bytes and appends it run-length encoded, with a trailing palette for 8-bit
 * pictures. These makers return the bytes and leave saving to the caller; the PNG writer alone
 * touches the disk.
 */
#include "bench/bench_data.h"

#include <cstring>
#include <png.h>

#include "common/xorshift_random.h"

namespace {

// The state must start nonzero: xorshift maps zero to zero, and the noise would be constant.
struct Noise {
  uint32_t state;
  uint8_t Next() { return static_cast<uint8_t>(NextXorShift(state) >> 24); }
};

void Put16(std::vector<uint8_t>& file, size_t at, unsigned value) {
  file[at] = static_cast<uint8_t>(value);
  file[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Run-length encodes one scan line.
void EncodeLine(const uint8_t* line, size_t length, std::vector<uint8_t>& out) {
  for (size_t x = 0; x < length;) {
    size_t run = 1;
    while (x + run < length && run < 63 && line[x + run] == line[x]) ++run;
    // A count byte has its top two bits set and the run in the low six, hence the limit of 63.
    // Three bytes of 05 become C3 05. A lone C5 would read as a count, so it becomes C1 C5, while
    // a lone 05 is written as it is.
    if (run > 1 || line[x] >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | run));
    out.push_back(line[x]);
    x += run;
  }
}

}  // namespace

std::vector<uint8_t> MakeBenchPcx(int width, int height, int bits_per_pixel, int planes, PixelMix mix) {
  // Bytes of one plane's row, rounded up: 10 pixels take 10 bytes at 8 bits, 5 at 4 bits and 2 at
  // 1 bit.
  size_t line_bytes = bits_per_pixel == 8 ? static_cast<size_t>(width)
                      : bits_per_pixel == 4 ? static_cast<size_t>(width + 1) / 2
                                            : static_cast<size_t>(width + 7) / 8;
  std::vector<uint8_t> file(128, 0);
  file[0] = 0x0A;
  file[1] = 5;
  file[2] = 1;
  file[3] = static_cast<uint8_t>(bits_per_pixel);
  Put16(file, 8, static_cast<unsigned>(width - 1));
  Put16(file, 10, static_cast<unsigned>(height - 1));
  for (int i = 0; i < 48; ++i) file[16 + static_cast<size_t>(i)] = static_cast<uint8_t>(i * 5);
  file[65] = static_cast<uint8_t>(planes);
  Put16(file, 66, static_cast<unsigned>(line_bytes));
  Noise noise{12345};
  std::vector<uint8_t> line(line_bytes * static_cast<size_t>(planes));
  for (int y = 0; y < height; ++y) {
    if (mix == PixelMix::kLiteralHeavy) {
      for (auto& byte : line) byte = noise.Next();
    } else {
      for (size_t x = 0; x < line.size();) {
        size_t run = 8 + noise.Next() % 56;
        uint8_t value = noise.Next();
        for (size_t i = 0; i < run && x < line.size(); ++i) line[x++] = value;
      }
    }
    EncodeLine(line.data(), line.size(), file);
  }
  if (bits_per_pixel == 8) {
    file.push_back(0x0C);
    for (int i = 0; i < 768; ++i) file.push_back(static_cast<uint8_t>(i * 7));
  }
  return file;
}

std::vector<uint8_t> MakeBenchMap(int width, int height, const char* tile_file) {
  std::vector<uint8_t> file(308, 0);
  std::memcpy(file.data() + 12, &width, 4);
  std::memcpy(file.data() + 16, &height, 4);
  // At most 287 characters fill bytes 20 to 306, so byte 307 stays zero and ends the name.
  std::strncpy(reinterpret_cast<char*>(file.data() + 20), tile_file, 287);
  Noise noise{777};
  for (int64_t i = 0; i < static_cast<int64_t>(width) * height; ++i) {
    uint8_t cell[20] = {};
    cell[0] = noise.Next();
    cell[1] = noise.Next() & 0x0F;
    file.insert(file.end(), cell, cell + 20);
  }
  return file;
}

std::vector<uint8_t> MakeBenchBytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  // Setting the low bit keeps the state nonzero; seeds 12 and 13 therefore give the same bytes.
  Noise noise{seed | 1};
  for (auto& byte : bytes) byte = noise.Next();
  return bytes;
}

bool WriteBenchRgbaPng(const std::string& path, const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

// Writes the whole-run benchmark's inputs into a folder.
//   bench_inputs FOLDER
#include <csetjmp>
#include <cstdio>
#include <png.h>
#include <string>
#include <zlib.h>

#include "bench/bench_data.h"

namespace {

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

// An 8-bit indexed PNG of noise, written with libpng's default settings.
bool WriteNoisePng(const std::string& path, png_uint_32 width, png_uint_32 height) {
  std::vector<uint8_t> pixels = MakeBenchBytes(static_cast<size_t>(width) * height, 11);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[256];
  for (int i = 0; i < 256; ++i) palette[i] = {static_cast<png_byte>(i), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 7)};
  png_set_PLTE(png, info, palette, 256);
  png_write_info(png, info);
  for (png_uint_32 y = 0; y < height; ++y) png_write_row(png, pixels.data() + static_cast<size_t>(y) * width);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

// A tile map of random codes of 16 x 16 tiles (below 16384), for TileView.
std::vector<uint8_t> MakeViewMap(size_t width, size_t height) {
  std::vector<uint8_t> codes = MakeBenchBytes(2 * width * height, 13);
  for (size_t i = 0; i < codes.size(); i += 2) codes[i] &= 0x3F;
  return codes;
}

// Scroll layer entries for TileView's layer modes: codes below max_code,
// palettes 0 to palettes - 1, random flips and priority groups.
std::vector<uint8_t> MakeLayerEntries(size_t entries, unsigned max_code, unsigned palettes, uint32_t seed) {
  std::vector<uint8_t> bytes = MakeBenchBytes(4 * entries, seed);
  for (size_t i = 0; i < bytes.size(); i += 4) {
    const unsigned code = (static_cast<unsigned>(bytes[i]) << 8 | bytes[i + 1]) % max_code;
    const unsigned attribute = (bytes[i + 3] & 0xE0u) | (bytes[i + 3] % palettes) | (bytes[i + 2] & 1u) << 8;
    bytes[i] = static_cast<uint8_t>(code >> 8);
    bytes[i + 1] = static_cast<uint8_t>(code);
    bytes[i + 2] = static_cast<uint8_t>(attribute >> 8);
    bytes[i + 3] = static_cast<uint8_t>(attribute);
  }
  return bytes;
}

// A 1024 x 1024 Tiled map of 16 x 16 tiles, its layer data base64 with zlib
// as Tiled writes them, and beside it the raw zlib stream for the floor. With
// flips, one cell in eight is flipped one way or both.
bool WriteTiledMap(const std::string& folder, const std::string& name, bool flips) {
  const size_t side = 1024;
  std::vector<uint8_t> gids(4 * side * side);
  std::vector<uint8_t> noise = MakeBenchBytes(side * side, 17);
  for (size_t i = 0; i < side * side; ++i) {
    size_t x = i % side, y = i / side;
    uint32_t gid = static_cast<uint32_t>((x / 8 + y / 4) % 40 + 1);
    if (noise[i] < 40) gid = noise[i] % 200 + 1;  // scattered detail
    if (flips && noise[i] % 8 == 1) gid |= static_cast<uint32_t>(noise[i] & 0xC0) << 24;
    for (int b = 0; b < 4; ++b) gids[4 * i + static_cast<size_t>(b)] = static_cast<uint8_t>(gid >> (8 * b));
  }
  uLongf packed_size = compressBound(static_cast<uLong>(gids.size()));
  std::vector<uint8_t> packed(packed_size);
  if (compress(packed.data(), &packed_size, gids.data(), static_cast<uLong>(gids.size())) != Z_OK) return false;
  packed.resize(packed_size);
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.8\" tiledversion=\"1.8.2\" "
      "orientation=\"orthogonal\" renderorder=\"right-down\" width=\"1024\" height=\"1024\" tilewidth=\"16\" "
      "tileheight=\"16\" infinite=\"0\" nextlayerid=\"2\" nextobjectid=\"1\">\n <tileset firstgid=\"1\" "
      "source=\"tiles.tsx\"/>\n <layer id=\"1\" name=\"level\" width=\"1024\" height=\"1024\">\n  <data "
      "encoding=\"base64\" compression=\"zlib\">\n   ";
  for (size_t i = 0; i < packed.size(); i += 3) {
    uint32_t group = static_cast<uint32_t>(packed[i]) << 16;
    if (i + 1 < packed.size()) group |= static_cast<uint32_t>(packed[i + 1]) << 8;
    if (i + 2 < packed.size()) group |= packed[i + 2];
    text += kAlphabet[group >> 18 & 63];
    text += kAlphabet[group >> 12 & 63];
    text += i + 1 < packed.size() ? kAlphabet[group >> 6 & 63] : '=';
    text += i + 2 < packed.size() ? kAlphabet[group & 63] : '=';
  }
  text += "\n  </data>\n </layer>\n</map>\n";
  return Write(folder + "/" + name + ".tmx", std::vector<uint8_t>(text.begin(), text.end())) &&
         Write(folder + "/" + name + "_layer.zlib", packed);
}

// The external tileset that the Tiled maps name: 200 tiles, a palette for
// the whole set, and palettes and groups of their own on one tile in four.
bool WriteTileset(const std::string& folder) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tileset version=\"1.8\" tiledversion=\"1.8.2\" name=\"tiles\" "
      "tilewidth=\"16\" tileheight=\"16\" tilecount=\"200\" columns=\"20\">\n <properties>\n  <property "
      "name=\"palette\" type=\"int\" value=\"3\"/>\n </properties>\n <image source=\"tiles.png\" width=\"320\" "
      "height=\"160\"/>\n";
  for (int id = 0; id < 200; id += 4) {
    text += " <tile id=\"" + std::to_string(id) + "\">\n  <properties>\n   <property name=\"group\" type=\"int\" value=\"" +
            std::to_string(id % 3) + "\"/>\n   <property name=\"palette\" type=\"int\" value=\"" +
            std::to_string(id % 32) + "\"/>\n  </properties>\n </tile>\n";
  }
  text += "</tileset>\n";
  return Write(folder + "/tiles.tsx", std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_inputs FOLDER\n");
    return 1;
  }
  std::string folder = argv[1];
  bool ok = Write(folder + "/big.pcx", MakeBenchPcx(2048, 2048, 8, 1, PixelMix::kLiteralHeavy)) &&
            Write(folder + "/big_runs.pcx", MakeBenchPcx(2048, 2048, 8, 1, PixelMix::kRunHeavy)) &&
            WriteNoisePng(folder + "/big.png", 2048, 2048) &&
            Write(folder + "/screen.pcx", MakeBenchPcx(320, 200, 8, 1, PixelMix::kLiteralHeavy)) &&
            Write(folder + "/big.map", MakeBenchMap(1024, 1024, "t.til")) &&
            Write(folder + "/t.til", {0, 0, 16, 0, 16, 0}) &&
            Write(folder + "/program.bin", MakeBenchBytes(524288, 3)) &&
            Write(folder + "/view.bin", MakeViewMap(256, 256)) && WriteTiledMap(folder, "big", false) &&
            WriteTiledMap(folder, "big_flips", true) && WriteTileset(folder) &&
            // 4 x 4 pages of 16 x 16 cells (4096 x 4096 pixels), 512 x 256
            // entries of 8 x 8 cells, 16 palettes; and the widest layer of
            // 8 x 8 cells, 1953 pages across (999936 x 512 pixels), all of
            // tile 0, for its peak memory.
            Write(folder + "/layer.scr", MakeLayerEntries(16 * 4096, 16384, 16, 19)) &&
            Write(folder + "/layer_entries.scr", MakeLayerEntries(512 * 256, 32768, 16, 23)) &&
            Write(folder + "/layer.pal", MakeBenchBytes(16 * 32, 29)) &&
            Write(folder + "/layer_wide.scr", MakeLayerEntries(1953 * 4096, 1, 1, 31));
  for (const char* rom : {"gfx1", "gfx2", "gfx3", "gfx4"}) {
    ok = ok && Write(folder + "/" + rom, MakeBenchBytes(524288, static_cast<uint32_t>(rom[3])));
  }
  if (!ok) std::fprintf(stderr, "bench_inputs: cannot write into %s\n", folder.c_str());
  return ok ? 0 : 1;
}

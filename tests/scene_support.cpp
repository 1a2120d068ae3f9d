/*
 * Reads and writes test pictures, and draws a scene back from its ROM, palette and map files so
 * that it can be compared with the picture it was cut from. BoardView and RebuildScene both give
 * one twelve-bit colour word per pixel, with kSeeThrough for clear ones, so CellsUnlike can
 * compare their results directly. RunSceneCut passes the names in kSceneOutputs to the program,
 * and ReadSceneFiles takes names in that same order. Bad input is reported as a gtest failure and
 * the helper still returns, so a caller may go on with an empty or partial result.
 */
#include "tests/scene_support.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>

RgbaPicture ReadPam(const std::string& path) {
  Bytes bytes = ReadBytes(path);
  std::string text(bytes.begin(), bytes.end());
  const size_t end = text.find("ENDHDR\n");
  RgbaPicture picture;
  if (end == std::string::npos) {
    ADD_FAILURE() << path << " is not a PAM file";
    return picture;
  }
  std::istringstream header(text.substr(0, end));
  std::string word;
  // Keywords not wanted here, and their values, simply pass by as words. The depth is never read;
  // a file without four bytes a pixel fails the size check below.
  while (header >> word) {
    if (word == "WIDTH") header >> picture.width;
    if (word == "HEIGHT") header >> picture.height;
  }
  // The pixels start right after the seven bytes of "ENDHDR\n".
  picture.pixels.assign(bytes.begin() + static_cast<long>(end + 7), bytes.end());
  EXPECT_EQ(picture.pixels.size(), static_cast<size_t>(picture.width * picture.height * 4)) << path;
  return picture;
}

namespace {

// ASSERT_NE needs a function returning void, and it leaves only this helper: the caller goes on
// after a failed write. The zero row stride tells libpng that the rows are packed without gaps.
void WriteImage(const std::string& path, png_image& image, const void* buffer, const void* colormap) {
  ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, buffer, 0, colormap), 0) << image.message;
}

}  // namespace

// Channels the kind lacks are dropped, not blended: a pixel 10,20,30,255 becomes 10,20,30 as kRgb,
// 10 as kGrey and 10,255 as kGreyAlpha. Grey is the red channel alone, so the picture should
// already be grey.
void WritePng(const std::string& path, const RgbaPicture& picture, PngKind kind) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  Bytes samples;
  for (size_t i = 0; i < picture.pixels.size(); i += 4) {
    const uint8_t* p = picture.pixels.data() + i;
    switch (kind) {
      case PngKind::kRgba:
        samples.insert(samples.end(), p, p + 4);
        break;
      case PngKind::kRgb:
        samples.insert(samples.end(), p, p + 3);
        break;
      case PngKind::kGrey:
        samples.push_back(p[0]);
        break;
      case PngKind::kGreyAlpha:
        samples.push_back(p[0]);
        samples.push_back(p[3]);
        break;
    }
  }
  // libpng works out the row length from this format, so it must match the bytes pushed per pixel
  // above.
  image.format = kind == PngKind::kRgba ? PNG_FORMAT_RGBA
                 : kind == PngKind::kRgb ? PNG_FORMAT_RGB
                 : kind == PngKind::kGrey ? PNG_FORMAT_GRAY
                                          : PNG_FORMAT_GA;
  WriteImage(path, image, samples.data(), nullptr);
}

// Takes one index byte per pixel and three bytes, red, green and blue, per palette entry. Sizes
// aren't checked: indices must hold width * height bytes and palette 3 * entries, or libpng reads
// past their ends.
void WriteIndexedPng(const std::string& path, int width, int height, const Bytes& indices, const Bytes& palette,
                     int entries) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = static_cast<png_uint_32>(entries);
  WriteImage(path, image, indices.data(), palette.data());
}

std::vector<uint16_t> BoardView(const RgbaPicture& picture, bool has_key, uint32_t key_colour) {
  std::vector<uint16_t> view;
  for (size_t i = 0; i < picture.pixels.size(); i += 4) {
    const uint8_t* p = picture.pixels.data() + i;
    const uint32_t rgb = static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
    // The key is compared with the full 24-bit colour, before rounding, so a near colour that
    // rounds to the same word stays opaque.
    if (p[3] < 128 || (has_key && rgb == key_colour)) {
      view.push_back(kSeeThrough);
    } else {
      // Rounds each channel to the nearest of 16 levels 17 apart: 8 gives 0, 9 gives 1 and 255
      // gives 15.
      view.push_back(static_cast<uint16_t>((p[0] + 8) / 17 << 8 | (p[1] + 8) / 17 << 4 | (p[2] + 8) / 17));
    }
  }
  return view;
}

// Goes by position: four ROMs, the palettes, then the map, so names needs at least six entries.
SceneFiles ReadSceneFiles(const TempFolder& folder, const std::vector<std::string>& names) {
  SceneFiles files;
  files.roms = {ReadBytes(folder / names[0]), ReadBytes(folder / names[1]), ReadBytes(folder / names[2]),
                ReadBytes(folder / names[3])};
  files.palettes = ReadBytes(folder / names[4]);
  files.map = ReadBytes(folder / names[5]);
  return files;
}

namespace {

// Where the board looks for the entry of cell (column, row) of a page.
size_t ScanIndex(int tile_size, unsigned column, unsigned row) {
  // Only the place within a 64 by 64 page counts here; RebuildScene adds the page's own offset.
  column &= 0x3f;
  row &= 0x3f;
  // Entries run down a strip of 32, 16 or 8 rows, then on to the next column; the row's higher
  // bits choose the strip. Column 3, row 33 is entry 1 + 96 + 2048 = 2145 with 8-pixel tiles.
  if (tile_size == 8) return (row & 0x1f) + (column << 5) + ((row & 0x20) << 6);
  if (tile_size == 16) return (row & 0x0f) + (column << 4) + ((row & 0x30) << 6);
  return (row & 0x07) + (column << 3) + ((row & 0x38) << 6);
}

std::vector<uint8_t> TileOfCode(const RomFiles& roms, int tile_size, uint32_t code, bool odd_column) {
  if (tile_size == 8) return BoardTile8(roms, code, odd_column);
  if (tile_size == 16) return BoardTile16(roms, code);
  return BoardTile32(roms, code);
}

}  // namespace

BoardScene RebuildScene(const SceneFiles& files, int tile_size, bool pages, int columns, int rows,
                        uint32_t palette_base, uint32_t first_code) {
  BoardScene scene;
  const int width = columns * tile_size;
  // Cells skipped below stay see-through.
  scene.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(rows * tile_size), kSeeThrough);
  // Rounds up to whole pages: 65 columns take two.
  const int pages_across = (columns + 63) / 64, pages_down = (rows + 63) / 64;
  const int map_columns = pages ? pages_across * 64 : columns;
  const int map_rows = pages ? pages_down * 64 : rows;
  const size_t expected_size = pages ? static_cast<size_t>(pages_across * pages_down) * 16384
                                     : static_cast<size_t>(columns * rows) * 4;
  EXPECT_EQ(files.map.size(), expected_size);
  // A map of the wrong size would be read past its end.
  if (files.map.size() != expected_size) return scene;
  const size_t palettes = files.palettes.size() / 32;
  EXPECT_EQ(files.palettes.size() % 32, 0u);
  std::set<uint32_t> codes;
  for (int row = 0; row < map_rows; ++row) {
    for (int column = 0; column < map_columns; ++column) {
      size_t at = static_cast<size_t>(row * columns + column) * 4;
      if (pages) {
        // Pages lie row by row, 64 * 64 entries of 4 bytes each. With 100 columns, cell 70,65 is
        // on page 1 * 2 + 1 = 3, at column 6, row 1 of it.
        const size_t page = static_cast<size_t>(row / 64 * pages_across + column / 64);
        at = page * 16384 + 4 * ScanIndex(tile_size, static_cast<unsigned>(column), static_cast<unsigned>(row));
      }
      const uint32_t code = static_cast<uint32_t>(files.map[at] << 8 | files.map[at + 1]);
      const uint32_t attribute = static_cast<uint32_t>(files.map[at + 2] << 8 | files.map[at + 3]);
      // Recorded before the palette check and for padding cells too, so codes_used covers the
      // whole map.
      codes.insert(code);
      EXPECT_EQ(attribute & 0xFF80u, 0u) << "priority or unused bits at cell " << column << "," << row;
      EXPECT_GE(code, first_code) << "cell " << column << "," << row;
      const uint32_t palette = attribute & 0x1F;
      const bool flip_x = (attribute & 0x20) != 0, flip_y = (attribute & 0x40) != 0;
      const bool inside = column < columns && row < rows;
      // Palette numbers count from palette_base, and one outside the file would index past its
      // bytes.
      if (palette < palette_base || palette - palette_base >= palettes) {
        ADD_FAILURE() << "cell " << column << "," << row << " names palette " << palette << " of " << palettes
                      << " from " << palette_base;
        continue;
      }
      const std::vector<uint8_t> tile = TileOfCode(files.roms, tile_size, code, (column & 1) != 0);
      for (int y = 0; y < tile_size; ++y) {
        for (int x = 0; x < tile_size; ++x) {
          const int from_x = flip_x ? tile_size - 1 - x : x, from_y = flip_y ? tile_size - 1 - y : y;
          const uint8_t pen = tile[static_cast<size_t>(from_y * tile_size + from_x)];
          uint16_t seen = kSeeThrough;
          if (pen != 15) {
            // With base 16, palette 18 and pen 3 the colour is at byte 2 * 32 + 6 = 70, high byte
            // first. The mask keeps the twelve bits BoardView makes.
            const size_t word = (palette - palette_base) * 32 + pen * 2u;
            seen = static_cast<uint16_t>((files.palettes[word] << 8 | files.palettes[word + 1]) & 0x0FFF);
          }
          if (inside) {
            scene.pixels[static_cast<size_t>((row * tile_size + y) * width + column * tile_size + x)] = seen;
          } else if (seen != kSeeThrough) {
            scene.padding_see_through = false;
          }
        }
      }
    }
  }
  scene.codes_used.assign(codes.begin(), codes.end());
  return scene;
}

// Counts cells, not pixels: a cell is left at its first differing pixel, and only the first five
// are reported. Returns -1 if the sizes differ.
int CellsUnlike(const std::vector<uint16_t>& seen, const std::vector<uint16_t>& expected, int width, int height,
                int tile_size) {
  EXPECT_EQ(seen.size(), expected.size());
  if (seen.size() != expected.size()) return -1;
  int unlike = 0;
  for (int cy = 0; cy < height / tile_size; ++cy) {
    for (int cx = 0; cx < width / tile_size; ++cx) {
      for (int y = 0; y < tile_size; ++y) {
        bool differs = false;
        for (int x = 0; x < tile_size && !differs; ++x) {
          const size_t i = static_cast<size_t>((cy * tile_size + y) * width + cx * tile_size + x);
          if (seen[i] != expected[i]) {
            differs = true;
            if (++unlike <= 5) {
              ADD_FAILURE() << "pixel " << cx * tile_size + x << "," << cy * tile_size + y << " shows " << std::hex
                            << seen[i] << ", drawn " << expected[i];
            }
          }
        }
        if (differs) break;
      }
    }
  }
  return unlike;
}

// Storing each tile unflipped is enough, because a flip undoes itself: if a new tile mirrors a
// stored one, one of its own variants equals it. Without flips only exact repeats are merged.
size_t DistinctTilesUpToFlips(const std::vector<uint16_t>& view, int width, int height, int tile_size,
                              bool flips) {
  std::set<std::vector<uint16_t>> seen[2];
  size_t distinct = 0;
  for (int cy = 0; cy < height / tile_size; ++cy) {
    for (int cx = 0; cx < width / tile_size; ++cx) {
      std::vector<uint16_t> variants[4];
      for (int f = 0; f < 4; ++f) {
        for (int y = 0; y < tile_size; ++y) {
          for (int x = 0; x < tile_size; ++x) {
            const int from_x = (f & 1) ? tile_size - 1 - x : x, from_y = (f & 2) ? tile_size - 1 - y : y;
            variants[f].push_back(view[static_cast<size_t>((cy * tile_size + from_y) * width + cx * tile_size + from_x)]);
          }
        }
      }
      // 8-pixel tiles are fetched by column parity, as in TileOfCode, so the same tile in an even
      // and an odd column counts twice.
      auto& parity = seen[tile_size == 8 ? cx & 1 : 0];
      bool known = parity.count(variants[0]) != 0;
      for (int f = 1; f < 4 && flips && !known; ++f) known = parity.count(variants[f]) != 0;
      if (!known) {
        parity.insert(variants[0]);
        ++distinct;
      }
    }
  }
  return distinct;
}

RgbaPicture ReadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  RgbaPicture picture;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    ADD_FAILURE() << path << ": " << image.message;
    return picture;
  }
  // Set after the header is read, which fills in the file's own format, and before PNG_IMAGE_SIZE,
  // which depends on it.
  image.format = PNG_FORMAT_RGBA;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.pixels.resize(PNG_IMAGE_SIZE(image));
  EXPECT_NE(png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr), 0) << path;
  return picture;
}

// The order matters: it is the program's argument order, ReadSceneFiles relies on it, and
// WriteOldSceneRoms takes the first four as ROMs.
const std::vector<std::string> kSceneOutputs = {"gfx1", "gfx2", "gfx3", "gfx4", "scene.pal", "scene.map"};

RunResult RunSceneCut(const TempFolder& folder, const std::vector<std::string>& options, int tile_size, int offset,
                      const std::string& picture) {
  std::vector<std::string> arguments = options;
  arguments.push_back(std::to_string(tile_size));
  arguments.push_back(std::to_string(offset));
  arguments.push_back(picture);
  arguments.insert(arguments.end(), kSceneOutputs.begin(), kSceneOutputs.end());
  return RunProgram(SCENECUT_PATH, arguments, folder.path);
}

// Fills only the four ROMs, 512 KiB each with its own seed; the palette and map files are not
// made.
void WriteOldSceneRoms(const TempFolder& folder) {
  for (size_t i = 0; i < 4; ++i) {
    WriteBytes(folder / kSceneOutputs[i], PatternBytes(524288, 40u + static_cast<uint32_t>(i)));
  }
}

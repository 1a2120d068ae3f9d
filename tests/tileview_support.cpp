/*
 * Helpers that check a program run from the outside. A PNG is read back through libpng into plain
 * bytes, patterned ROM images are written as input, and a folder's state is captured as a map from
 * name to content. The refusal check takes that map before and after a run and compares the two,
 * so the old files must be in place before the first one.
 */
#include "tests/tileview_support.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <stdexcept>
#include <sys/stat.h>

namespace {
constexpr size_t kRomImageBytes = 524288;
}  // namespace

DecodedPng DecodePng(const std::string& path) {
  DecodedPng decoded;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) throw std::runtime_error("cannot open " + path);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, so this must be set before the first read; the
  // jump then becomes an exception.
  if (setjmp(png_jmpbuf(png))) {
    std::fclose(file);
    throw std::runtime_error("not a PNG: " + path);
  }
  png_init_io(png, file);
  png_read_info(png, info);
  decoded.width = png_get_image_width(png, info);
  decoded.height = png_get_image_height(png, info);
  decoded.bit_depth = png_get_bit_depth(png, info);
  decoded.colour_type = png_get_color_type(png, info);
  png_colorp palette;
  int entries = 0;
  // Copied, because the entries belong to info, which is destroyed below.
  if (png_get_PLTE(png, info, &palette, &entries)) decoded.palette.assign(palette, palette + entries);
  if (decoded.bit_depth < 8) png_set_packing(png);
  png_read_update_info(png, info);
  // Asked only after the update, since unpacking changes it: a 4-bit row of 10 pixels is 5 bytes
  // in the file but 10 here.
  const size_t row_bytes = png_get_rowbytes(png, info);
  decoded.indices.resize(row_bytes * decoded.height);
  for (uint32_t y = 0; y < decoded.height; ++y) png_read_row(png, decoded.indices.data() + y * row_bytes, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return decoded;
}

RomFiles FillRoms(const TempFolder& folder) {
  RomFiles roms;
  std::vector<uint8_t>* images[4] = {&roms.rom1, &roms.rom2, &roms.rom3, &roms.rom4};
  for (int r = 0; r < 4; ++r) {
    *images[r] = PatternBytes(kRomImageBytes, static_cast<uint32_t>(r + 50));
    WriteBytes(folder / ("rom" + std::to_string(r + 1)), *images[r]);
  }
  return roms;
}

std::map<std::string, Bytes> Snapshot(const std::string& path) {
  std::map<std::string, Bytes> files;
  for (const auto& name : FolderEntries(path)) {
    struct stat status;
    if (stat((path + "/" + name).c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
      // The slash keeps a folder distinct from an empty file of the same name; what the folder
      // holds isn't looked at.
      files[name + "/"] = {};
    } else {
      files[name] = ReadBytes(path + "/" + name);
    }
  }
  return files;
}

void ExpectTileViewRefuses(const TempFolder& folder, const std::vector<std::string>& arguments,
                           const std::string& message) {
  WriteBytes(folder / "out.png", {1, 2, 3});
  mkdir((folder / "sub").c_str(), 0755);
  auto before = Snapshot(folder.path);
  RunResult run = RunProgram(TILEVIEW_PATH, arguments, folder.path);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, message);
  EXPECT_TRUE(Snapshot(folder.path) == before) << "a file changed or appeared";
}

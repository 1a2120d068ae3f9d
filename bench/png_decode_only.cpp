// What libpng alone takes to decode a PNG picture: every row, one byte a
// pixel, into one row buffer, and nothing else. The whole-run benchmark adds
// it to the I/O floor to get the least a PNG conversion can cost. Given a
// second name, it writes the rows there as the file stores them (packed, for
// png_write_floor to write again) instead of one byte a pixel.
//   png_decode_only PICTURE [ROWS]
#include <csetjmp>
#include <cstdio>
#include <png.h>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) return 2;
  const bool keep_rows = argc == 3;
  static std::FILE* file = nullptr;  // static: setjmp may not keep a local
  file = std::fopen(argv[1], "rb");
  if (!file) return 1;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  static std::vector<png_byte> rows;
  if (setjmp(png_jmpbuf(png))) return 1;
  png_init_io(png, file);
  png_read_info(png, info);
  if (!keep_rows && png_get_bit_depth(png, info) < 8) png_set_packing(png);
  png_read_update_info(png, info);
  const size_t row_bytes = png_get_rowbytes(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  rows.resize(keep_rows ? row_bytes * height : row_bytes);
  for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, rows.data() + (keep_rows ? y * row_bytes : 0), nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  if (std::fclose(file) != 0) return 1;
  if (!keep_rows) return 0;
  std::FILE* out = std::fopen(argv[2], "wb");
  return out && std::fwrite(rows.data(), 1, rows.size(), out) == rows.size() && std::fclose(out) == 0 ? 0 : 1;
}

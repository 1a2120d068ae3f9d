// What libpng alone takes to decode a PNG picture: every row, one byte a
// pixel, into one row buffer, and nothing else. The whole-run benchmark adds
// it to the I/O floor to get the least a PNG conversion can cost.
//   png_decode_only PICTURE
#include <csetjmp>
#include <cstdio>
#include <png.h>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::FILE* file = std::fopen(argv[1], "rb");
  if (!file) return 1;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> row;
  if (setjmp(png_jmpbuf(png))) return 1;
  png_init_io(png, file);
  png_read_info(png, info);
  if (png_get_bit_depth(png, info) < 8) png_set_packing(png);
  png_read_update_info(png, info);
  row.resize(png_get_rowbytes(png, info));
  png_uint_32 height = png_get_image_height(png, info);
  for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, row.data(), nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return std::fclose(file) == 0 ? 0 : 1;
}

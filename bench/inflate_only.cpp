// What zlib alone takes to inflate a stream: the whole file into one buffer
// of the size given, and nothing else. The whole-run benchmark adds it to the
// I/O floor to get the least a Tiled map conversion can cost.
//   inflate_only STREAM SIZE
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <zlib.h>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::FILE* file = std::fopen(argv[1], "rb");
  if (!file) return 1;
  std::vector<unsigned char> packed;
  unsigned char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) packed.insert(packed.end(), chunk, chunk + got);
  std::fclose(file);
  uLongf size = std::strtoul(argv[2], nullptr, 10);
  std::vector<unsigned char> out(size);
  return uncompress(out.data(), &size, packed.data(), static_cast<uLong>(packed.size())) == Z_OK ? 0 : 1;
}

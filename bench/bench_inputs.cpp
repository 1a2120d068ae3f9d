// Writes the whole-run benchmark's inputs into a folder.
//   bench_inputs FOLDER
#include <cstdio>
#include <string>

#include "bench_data.h"

namespace {

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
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
            Write(folder + "/screen.pcx", MakeBenchPcx(320, 200, 8, 1, PixelMix::kLiteralHeavy)) &&
            Write(folder + "/big.map", MakeBenchMap(1024, 1024, "t.til")) &&
            Write(folder + "/t.til", {0, 0, 16, 0, 16, 0}) &&
            Write(folder + "/program.bin", MakeBenchBytes(524288, 3));
  for (const char* rom : {"gfx1", "gfx2", "gfx3", "gfx4"}) {
    ok = ok && Write(folder + "/" + rom, MakeBenchBytes(524288, static_cast<uint32_t>(rom[3])));
  }
  if (!ok) std::fprintf(stderr, "bench_inputs: cannot write into %s\n", folder.c_str());
  return ok ? 0 : 1;
}

// The least that a tool's run costs: read the same input files whole, then
// durably replace the same output files with as many bytes (temporary file,
// write, fsync, close, rename, through the same routine the tools use), and
// nothing else.
//   io_floor INPUT... -- OUTPUT:SIZE...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/file_input.h"
#include "common/file_output.h"

int main(int argc, char** argv) {
  int i = 1;
  static uint8_t chunk[kSourceChunkSize];
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    ByteSource source;
    if (OpenFileSource(argv[i], source) != OpenResult::kOpened) return 1;
    for (uint64_t at = 0; at < source.size; at += kSourceChunkSize) {
      if (ReadSourceAt(source, at, chunk, kSourceChunkSize) == 0) return 1;
    }
  }
  std::vector<std::string> paths;
  std::vector<size_t> sizes;
  size_t largest = 0;
  for (++i; i < argc; ++i) {
    const char* colon = std::strrchr(argv[i], ':');
    if (!colon) return 1;
    paths.emplace_back(argv[i], static_cast<size_t>(colon - argv[i]));
    sizes.push_back(std::strtoul(colon + 1, nullptr, 10));
    if (sizes.back() > largest) largest = sizes.back();
  }
  std::vector<uint8_t> data(largest, 0x5A);
  std::vector<OutputFile> files;
  for (size_t k = 0; k < paths.size(); ++k) files.push_back({paths[k].c_str(), data.data(), sizes[k]});
  OutputFailure failure;
  return ReplaceFiles(files.data(), files.size(), failure) ? 0 : 1;
}

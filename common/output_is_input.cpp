#include "common/output_is_input.h"

#include <sys/stat.h>

#include <vector>

#include "common/console.h"

namespace {

bool IsWritten(FileRole role) { return role != FileRole::kInput; }
bool IsRead(FileRole role) { return role != FileRole::kOutput; }

}  // namespace

std::string FindOutputThatIsAnInput(const RunFile* files, size_t count) {
  std::vector<struct stat> found(count);
  std::vector<bool> exists(count);
  for (size_t i = 0; i < count; ++i) {
    exists[i] = files[i].path[0] != '\0' && stat(files[i].path, &found[i]) == 0;
  }
  for (size_t out = 0; out < count; ++out) {
    if (!exists[out] || !IsWritten(files[out].role)) continue;
    for (size_t in = 0; in < count; ++in) {
      if (in == out || !exists[in] || !IsRead(files[in].role)) continue;
      if (files[out].role == FileRole::kRewritten && files[in].role == FileRole::kRewritten) continue;
      if (found[out].st_dev != found[in].st_dev || found[out].st_ino != found[in].st_ino) continue;
      return FormatText("%s %s is the same file as %s %s; an output must not overwrite an input.\n", files[out].word,
                        PrintableText(files[out].path).c_str(), files[in].word, PrintableText(files[in].path).c_str());
    }
  }
  return "";
}

std::string EmptyFileNameRefusal(const char* const* names, const char* const* words, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (names[i][0] == '\0') return std::string(words[i]) + " has an empty file name.\n";
  }
  return "";
}

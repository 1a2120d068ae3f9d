/*
 * Looks up each named path with stat once, then compares every written file with every read one;
 * the first pair that shares device and inode fills refusal and ends the check.
 */
#include "common/output_is_input.h"

#include <sys/stat.h>

#include <vector>

#include "common/console.h"

namespace {

bool IsWritten(FileRole role) { return role != FileRole::kInput; }
bool IsRead(FileRole role) { return role != FileRole::kOutput; }

}  // namespace

bool CheckNoOutputIsAnInput(const RunFile* files, size_t count, std::string& refusal) {
  std::vector<struct stat> found(count);
  std::vector<bool> exists(count);
  for (size_t i = 0; i < count; ++i) {
    // An empty path or a failed stat leaves exists false, and the loops below then pass the file
    // over.
    exists[i] = files[i].path[0] != '\0' && stat(files[i].path, &found[i]) == 0;
  }
  for (size_t out = 0; out < count; ++out) {
    if (!exists[out] || !IsWritten(files[out].role)) continue;
    for (size_t in = 0; in < count; ++in) {
      // A kRewritten file is both written and read, so without in == out it would be refused as
      // its own input.
      if (in == out || !exists[in] || !IsRead(files[in].role)) continue;
      if (files[out].role == FileRole::kRewritten && files[in].role == FileRole::kRewritten) continue;
      if (found[out].st_dev != found[in].st_dev || found[out].st_ino != found[in].st_ino) continue;
      refusal = FormatText("%s %s is the same file as %s %s; an output must not overwrite an input.\n",
                           files[out].word, PrintableText(files[out].path).c_str(), files[in].word,
                           PrintableText(files[in].path).c_str());
      return false;
    }
  }
  return true;
}

#pragma once

#include <cstddef>
#include <cstdint>

// One file that a run replaces whole.
struct OutputFile {
  const char* path;
  const uint8_t* data;
  size_t size;
};

enum class OutputStep { kCreate, kWrite, kSync, kClose, kRename };

struct OutputFailure {
  size_t index = 0;  // which of the files
  OutputStep step = OutputStep::kCreate;
  int error = 0;     // errno
};

// Replaces every file or none: each is written to a temporary file in its
// target's folder (every write, the fsync and the close checked) and only when
// all of them are written are they renamed over their targets, in the order
// given. A replaced file keeps its permission bits; a new one gets 0666 less
// the umask. On failure the temporary files are removed, failure says which
// file and step failed, and the targets keep their content (a rename can fail
// only after the earlier ones in the list have landed).
bool ReplaceFiles(const OutputFile* files, size_t count, OutputFailure& failure);

// A short text for a failure, such as "No such file or directory".
const char* DescribeOutputError(const OutputFailure& failure);

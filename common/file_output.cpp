#include "file_output.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kMaxOutputFiles = 8;
// Keeps a temporary name within the usual 255-byte limit of a name in a folder.
constexpr size_t kMaxBaseInTemporaryName = 200;

mode_t ModeForNewFile() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

std::string TemporaryPattern(const char* path) {
  const char* slash = std::strrchr(path, '/');
  std::string folder = slash ? std::string(path, static_cast<size_t>(slash - path + 1)) : std::string();
  std::string base = slash ? std::string(slash + 1) : std::string(path);
  if (base.size() > kMaxBaseInTemporaryName) base.resize(kMaxBaseInTemporaryName);
  return folder + "." + base + ".XXXXXX";
}

bool WriteAll(int descriptor, const uint8_t* data, size_t size, int& error) {
  while (size > 0) {
    ssize_t written = write(descriptor, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    if (written == 0) {
      error = EIO;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Writes one file's bytes to a new temporary file beside it.
bool StageFile(const OutputFile& file, std::string& temporary, OutputStep& step, int& error) {
  step = OutputStep::kCreate;
  if (file.path[0] == '\0') {
    error = ENOENT;
    return false;
  }
  mode_t mode;
  struct stat target;
  if (stat(file.path, &target) == 0) {
    if (S_ISDIR(target.st_mode)) {
      error = EISDIR;
      return false;
    }
    mode = target.st_mode & 07777;
  } else {
    mode = ModeForNewFile();
  }
  temporary = TemporaryPattern(file.path);
  int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
  if (descriptor < 0) {
    error = errno;
    temporary.clear();
    return false;
  }
  if (fchmod(descriptor, mode) != 0) {
    error = errno;
    close(descriptor);
    return false;
  }
  step = OutputStep::kWrite;
  if (!WriteAll(descriptor, file.data, file.size, error)) {
    close(descriptor);
    return false;
  }
  step = OutputStep::kSync;
  if (fsync(descriptor) != 0) {
    error = errno;
    close(descriptor);
    return false;
  }
  step = OutputStep::kClose;
  if (close(descriptor) != 0) {
    error = errno;
    return false;
  }
  return true;
}

void RemoveTemporaries(std::string* temporaries, size_t from, size_t count) {
  for (size_t i = from; i < count; ++i) {
    if (!temporaries[i].empty()) unlink(temporaries[i].c_str());
  }
}

}  // namespace

bool ReplaceFiles(const OutputFile* files, size_t count, OutputFailure& failure) {
  if (count > kMaxOutputFiles) {
    failure = {0, OutputStep::kCreate, EINVAL};
    return false;
  }
  std::string temporaries[kMaxOutputFiles];
  for (size_t i = 0; i < count; ++i) {
    OutputStep step;
    int error = 0;
    if (!StageFile(files[i], temporaries[i], step, error)) {
      failure = {i, step, error};
      RemoveTemporaries(temporaries, 0, i + 1);
      return false;
    }
  }
  for (size_t i = 0; i < count; ++i) {
    if (rename(temporaries[i].c_str(), files[i].path) != 0) {
      failure = {i, OutputStep::kRename, errno};
      RemoveTemporaries(temporaries, i, count);
      return false;
    }
  }
  return true;
}

const char* DescribeOutputError(const OutputFailure& failure) {
  return std::strerror(failure.error);
}

#include "common/file_input.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ByteSource::~ByteSource() {
  if (descriptor >= 0) close(descriptor);
}

OpenResult OpenFileSource(const char* path, ByteSource& source) {
  int descriptor;
  do {
    descriptor = open(path, O_RDONLY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    source.error = errno;
    return errno == ENOENT ? OpenResult::kMissing : OpenResult::kFailed;
  }
  struct stat status;
  if (fstat(descriptor, &status) != 0) {
    source.error = errno;
    close(descriptor);
    return OpenResult::kFailed;
  }
  // Opening a folder for reading succeeds on Linux and only reading it fails, so it is turned away
  // here with the error a read would give.
  if (S_ISDIR(status.st_mode)) {
    source.error = EISDIR;
    close(descriptor);
    return OpenResult::kFailed;
  }
  // From here the source owns the descriptor and its destructor closes it; the failures above had
  // to close it themselves.
  source.descriptor = descriptor;
  source.memory = nullptr;
  // What is not a regular file, such as a pipe, gets length 0 and so reads as empty.
  source.size = S_ISREG(status.st_mode) ? static_cast<uint64_t>(status.st_size) : 0;
  source.error = 0;
  return OpenResult::kOpened;
}

void OpenMemorySource(const uint8_t* data, size_t size, ByteSource& source) {
  source.descriptor = -1;
  source.memory = data;
  source.size = size;
  source.error = 0;
}

size_t ReadSourceAt(ByteSource& source, uint64_t offset, uint8_t* destination, size_t count) {
  // This comes first so that the subtraction below can't wrap round. With size 12 and offset 10, a
  // count of 5 is then cut to 2.
  if (offset >= source.size) return 0;
  if (count > source.size - offset) count = static_cast<size_t>(source.size - offset);
  if (source.descriptor < 0) {
    if (count > 0) std::memcpy(destination, source.memory + offset, count);
    return count;
  }
  size_t got = 0;
  // pread may deliver less than asked, so the loop goes on from what has arrived. Bytes read
  // before an error still count in the result.
  while (got < count) {
    ssize_t result = pread(source.descriptor, destination + got, count - got,
                           static_cast<off_t>(offset + got));
    if (result < 0) {
      if (errno == EINTR) continue;
      source.error = errno;
      break;
    }
    if (result == 0) break;  // the file shrank since it was measured
    got += static_cast<size_t>(result);
  }
  return got;
}

void StartSourceStream(ByteSource& source, uint64_t begin, uint64_t end) {
  if (end > source.size) end = source.size;
  if (begin > end) begin = end;
  if (source.descriptor < 0) {
    // In memory the whole range is at hand at once, and the refill has nothing to add.
    source.next = source.memory + begin;
    source.end = source.memory + end;
    source.stream_position = end;
  } else {
    // An empty range makes the first read fetch a chunk; nothing is read from the file yet.
    source.next = source.chunk;
    source.end = source.chunk;
    source.stream_position = begin;
  }
  source.stream_end = end;
}

bool RefillSourceStream(ByteSource& source) {
  if (source.descriptor < 0 || source.stream_position >= source.stream_end) return false;
  uint64_t left = source.stream_end - source.stream_position;
  size_t wanted = left < kSourceChunkSize ? static_cast<size_t>(left) : kSourceChunkSize;
  size_t got = ReadSourceAt(source, source.stream_position, source.chunk, wanted);
  if (got == 0) {
    // The stream ends here for good: later calls return false at once instead of trying a failed
    // read again.
    source.stream_end = source.stream_position;
    return false;
  }
  source.stream_position += got;
  source.next = source.chunk;
  source.end = source.chunk + got;
  return true;
}

size_t ReadSourceStream(ByteSource& source, uint8_t* destination, size_t count) {
  size_t got = 0;
  while (got < count) {
    // After this test at least one byte is at hand, so each round makes progress.
    if (source.next == source.end && !RefillSourceStream(source)) break;
    size_t at_hand = static_cast<size_t>(source.end - source.next);
    size_t take = at_hand < count - got ? at_hand : count - got;
    std::memcpy(destination + got, source.next, take);
    source.next += take;
    got += take;
  }
  return got;
}

LoadResult LoadFile(const char* path, uint8_t* buffer, size_t capacity, size_t& size, int& error) {
  ByteSource source;
  size = 0;
  error = 0;
  switch (OpenFileSource(path, source)) {
    case OpenResult::kOpened:
      break;
    case OpenResult::kMissing:
      return LoadResult::kMissing;
    case OpenResult::kFailed:
      error = source.error;
      return LoadResult::kFailed;
  }
  // Compared in 64 bits before the length is narrowed to size_t, and before buffer is touched.
  if (source.size > capacity) return LoadResult::kTooLarge;
  size_t length = static_cast<size_t>(source.size);
  size_t got = ReadSourceAt(source, 0, buffer, length);
  if (got != length) {
    // A file that shrank after it was opened gives a short read without an errno; EIO stands in,
    // so a failure always carries a reason.
    error = source.error != 0 ? source.error : EIO;
    return LoadResult::kFailed;
  }
  // Set only after a complete read; on failure size stays 0, though buffer may hold part of the
  // file.
  size = length;
  return LoadResult::kLoaded;
}

std::string PathInFolderOf(const char* file_path, const std::string& name) {
  const char* slash = std::strrchr(file_path, '/');
  if (name.empty() || name[0] == '/' || slash == nullptr) return name;
  // The + 1 keeps the slash: "maps/a.map" with "tiles.bin" gives "maps/tiles.bin".
  return std::string(file_path, static_cast<size_t>(slash - file_path + 1)) + name;
}

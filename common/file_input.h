#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Input bytes from a file or from memory, read through one set of routines so
// that every reader works the same on both. A file is read with pread in
// chunks; nothing is read one byte at a time from the system.
constexpr size_t kSourceChunkSize = 65536;

struct ByteSource {
  int descriptor = -1;              // the open file, or -1 for bytes in memory
  const uint8_t* memory = nullptr;  // the bytes, for a source in memory
  uint64_t size = 0;                // the whole input's length
  int error = 0;                    // errno of the first failed read, 0 if none

  // The sequential stream: bytes next..end are at hand, and the stream goes on
  // from file offset stream_position up to stream_end.
  const uint8_t* next = nullptr;
  const uint8_t* end = nullptr;
  uint64_t stream_position = 0;
  uint64_t stream_end = 0;

  uint8_t chunk[kSourceChunkSize];

  ByteSource() = default;
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;
  ~ByteSource();
};

enum class OpenResult { kOpened, kMissing, kFailed };

// Opens a file for reading. kMissing: no file of that name (ENOENT). kFailed:
// it exists but can't be read (a folder, no permission); source.error says why.
OpenResult OpenFileSource(const char* path, ByteSource& source);
void OpenMemorySource(const uint8_t* data, size_t size, ByteSource& source);

// Copies up to count bytes from offset on; returns how many it got, fewer at
// the end of the input or on a read error (then source.error is set).
size_t ReadSourceAt(ByteSource& source, uint64_t offset, uint8_t* destination, size_t count);

// Starts a sequential stream over the bytes begin..end (end clipped to size).
void StartSourceStream(ByteSource& source, uint64_t begin, uint64_t end);

// Brings the next bytes of the stream to hand; false at its end or on a read
// error (then source.error is set).
bool RefillSourceStream(ByteSource& source);

// Copies the next count bytes of the stream to destination; returns how many
// it got, fewer at the stream's end or on a read error (then source.error is
// set).
size_t ReadSourceStream(ByteSource& source, uint8_t* destination, size_t count);

// The next byte of the stream, or -1 at its end or on a read error.
inline int NextSourceByte(ByteSource& source) {
  if (source.next == source.end && !RefillSourceStream(source)) return -1;
  return *source.next++;
}

enum class LoadResult { kLoaded, kMissing, kTooLarge, kFailed };

// Reads a whole file of at most capacity bytes into buffer; size gets its
// length. error gets errno for kFailed.
LoadResult LoadFile(const char* path, uint8_t* buffer, size_t capacity, size_t& size, int& error);

// A relative file name as seen from the folder of file_path, where map
// editors keep the files a map names (a Zorvant map's tile file, a Tiled
// map's tilesets); an absolute name, or one beside a file_path without a
// folder, as it is.
std::string PathInFolderOf(const char* file_path, const std::string& name);

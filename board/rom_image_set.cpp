#include "board/rom_image_set.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "common/console.h"
#include "common/file_input.h"
#include "common/huge_pages.h"

namespace {

std::string LongerThanAnImage(const char* name) {
  return FormatText("%s is longer than the %zu bytes of a ROM image.\n", name, kRomImageSize);
}

}  // namespace

bool LoadRomImageFile(const char* name, uint8_t* image, bool missing_ok, std::string& refusal) {
  size_t size;
  int error;
  switch (LoadFile(name, image, kRomImageSize, size, error)) {
    case LoadResult::kLoaded:
      return true;
    case LoadResult::kMissing:
      if (missing_ok) return true;
      refusal = FormatText("Unable to read %s: %s.\n", name, std::strerror(ENOENT));
      return false;
    case LoadResult::kTooLarge:
      refusal = LongerThanAnImage(name);
      return false;
    case LoadResult::kFailed:
      refusal = FormatText("Unable to read %s: %s.\n", name, std::strerror(error));
      return false;
  }
  return false;
}

bool LoadRomImageFiles(const char* const* names, RomImageSet& roms, bool missing_ok, std::string& refusal) {
  for (int i = 0; i < 4; ++i) {
    if (!LoadRomImageFile(names[i], roms.rom[i], missing_ok, refusal)) return false;
  }
  return true;
}

namespace {

// A change of at least this many bytes an image is made in fresh memory.
constexpr size_t kLargeChange = kRomImageSize / 4;

// What a failed madvise populate means for the file: EFAULT is the kernel
// saying that reading a page would have failed.
int ReadErrorOf(int error) { return error == EFAULT ? EIO : error; }

std::string ReadRefusal(const char* name, int error) {
  return FormatText("Unable to read %s: %s.\n", name, std::strerror(error));
}

// Opens an image's file: false after a refusal; a missing file is opened
// with size 0.
bool OpenRomImageFile(const char* name, ByteSource& source, std::string& refusal) {
  switch (OpenFileSource(name, source)) {
    case OpenResult::kOpened:
      break;
    case OpenResult::kMissing:
      source.size = 0;
      return true;
    case OpenResult::kFailed:
      refusal = ReadRefusal(name, source.error);
      return false;
  }
  if (source.size > kRomImageSize) {
    refusal = LongerThanAnImage(name);
    return false;
  }
  return true;
}

bool ReadRomImageRange(const char* name, ByteSource& source, uint8_t* image, size_t from, size_t to,
                       std::string& refusal) {
  if (to > source.size) to = static_cast<size_t>(source.size);
  if (from >= to) return true;
  if (ReadSourceAt(source, from, image + from, to - from) == to - from) return true;
  refusal = ReadRefusal(name, source.error != 0 ? source.error : EIO);
  return false;
}

// The large change: image is fresh zeroed memory.
bool ReadRomImageAround(const char* name, uint8_t* image, size_t begin, size_t end, std::string& refusal) {
  ByteSource source;
  if (!OpenRomImageFile(name, source, refusal)) return false;
  return ReadRomImageRange(name, source, image, 0, begin, refusal) &&
         ReadRomImageRange(name, source, image, end, kRomImageSize, refusal);
}

// The small change: image is anonymous memory, where the file is mapped
// over what it holds. Only its length is mapped: a page past the end of a
// file would fault; the tail of the last page reads as zeros.
bool MapRomImage(const char* name, uint8_t* image, size_t begin, size_t end, std::string& refusal) {
  ByteSource source;
  if (!OpenRomImageFile(name, source, refusal)) return false;
  const size_t length = static_cast<size_t>(source.size);
  if (length == 0) return true;
  if (mmap(image, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, source.descriptor, 0) == MAP_FAILED) {
    refusal = ReadRefusal(name, errno);
    return false;
  }
  // EINVAL: a kernel without populating (before Linux 5.14); the pages then
  // come as they are touched.
  if (madvise(image, length, MADV_POPULATE_READ) != 0 && errno != EINVAL) {
    refusal = ReadRefusal(name, ReadErrorOf(errno));
    return false;
  }
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  size_t first = begin / page * page;
  size_t last = end < length ? end : length;
  if (first < last && madvise(image + first, last - first, MADV_POPULATE_WRITE) != 0 && errno != EINVAL) {
    refusal = ReadRefusal(name, ReadErrorOf(errno));
    return false;
  }
  return true;
}

// 2 MiB of zeroed memory at a 2 MiB boundary, so that it can be one huge page.
void* MapFreshBlock() {
  constexpr size_t kBlock = sizeof(RomImageSet);
  void* area = mmap(nullptr, 2 * kBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) return nullptr;
  uintptr_t start = (reinterpret_cast<uintptr_t>(area) + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
  void* block = reinterpret_cast<void*>(start);
  PreferHugePages(block, kBlock);
  return block;
}

}  // namespace

RomImageSet* LoadRomImagesForChange(const char* const* names, const RomImageChange& change, std::string& refusal) {
  const bool large = change.end > change.begin && change.end - change.begin >= kLargeChange;
  void* area = large ? MapFreshBlock()
                     : mmap(nullptr, sizeof(RomImageSet), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == nullptr || area == MAP_FAILED) {
    refusal = ReadRefusal(names[0], ENOMEM);
    return nullptr;
  }
  RomImageSet* set = static_cast<RomImageSet*>(area);
  for (int i = 0; i < 4; ++i) {
    size_t begin = change.written[i] ? change.begin : 0;
    size_t end = change.written[i] ? change.end : 0;
    bool loaded = large ? ReadRomImageAround(names[i], set->rom[i], begin, end, refusal)
                        : MapRomImage(names[i], set->rom[i], begin, end, refusal);
    if (!loaded) return nullptr;
  }
  return set;
}

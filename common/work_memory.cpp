/*
 * Maps private zeroed pages with mmap and gives them back; a large block is trimmed to start on a
 * huge page boundary.
 */
#include "common/work_memory.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

#include "common/huge_pages.h"

void* MapZeroedPages(size_t bytes) {
  if (bytes < kHugePageSize) {
    void* area = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return area == MAP_FAILED ? nullptr : area;
  }
  // 2 MiB more than asked for, and only the aligned part kept: what lies
  // before and after it is given back.
  const size_t length = bytes + kHugePageSize;
  void* area = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(area);
  // Rounds up to the next multiple: a start at 5 MiB gives 6 MiB, and the 1 MiB in front is
  // unmapped.
  const uintptr_t aligned = (start + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // munmap needs a page-aligned address, so the kept end is rounded up to a whole page.
  const uintptr_t kept_end = (aligned + bytes + page - 1) / page * page;
  if (aligned > start) munmap(area, aligned - start);
  if (start + length > kept_end) munmap(reinterpret_cast<void*>(kept_end), start + length - kept_end);
  return reinterpret_cast<void*>(aligned);
}

void UnmapZeroedPages(void* start, size_t bytes) { munmap(start, bytes); }

/*
 * Does nothing where the system headers lack MADV_HUGEPAGE; madvise's result is ignored.
 */
#include "common/huge_pages.h"

#include <sys/mman.h>

void PreferHugePages(void* start, size_t size) {
#ifdef MADV_HUGEPAGE
  madvise(start, size, MADV_HUGEPAGE);
#else
  (void)start;
  (void)size;
#endif
}

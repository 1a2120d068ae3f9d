#pragma once

#include <cstddef>

// Alignment for a large static buffer that should take huge pages.
constexpr size_t kHugePageSize = 2097152;

// Asks the kernel to back a large buffer with 2 MiB pages where it can: a
// run touches its static buffers once, and first-touch faults on 4 KiB pages
// (over a thousand of them for the tile converter) cost more than the work
// itself. A hint only; nothing changes if it is refused.
void PreferHugePages(void* start, size_t size);

/*
 * Turns bare tile numbers into scroll entries that all share one attribute word.
 */
#include "map_converter/scroll_entries.h"

void MakePlainEntries(const uint16_t* tile_numbers, int64_t cell_count, int32_t tile_base, uint16_t attribute,
                      ScrollEntry* entries) {
  // Unsigned, so a negative base wraps cleanly: tile 3 with base -1 gives code 2.
  const uint32_t base = static_cast<uint32_t>(tile_base);
  for (int64_t i = 0; i < cell_count; ++i) {
    entries[i] = {static_cast<uint16_t>((tile_numbers[i] + base) & 0xFFFFu), attribute};
  }
}

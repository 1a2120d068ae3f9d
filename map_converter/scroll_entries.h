#pragma once

#include <cstdint>

#include "board/scroll_layout.h"

// A map's cells as scroll layer entries; they are written row by row or as
// pages by the writers of scroll_layout.h.

// Entry i: code (tile number i + tile base) mod 65536 and the one attribute
// word, for maps that carry nothing but tile numbers.
void MakePlainEntries(const uint16_t* tile_numbers, int64_t cell_count, int32_t tile_base, uint16_t attribute,
                      ScrollEntry* entries);

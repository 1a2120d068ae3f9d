#pragma once

#include <cstddef>
#include <cstdint>

// The assembled sound driver (song_driver.s), which starts the sound ROM.
extern const uint8_t kSongDriver[];
extern const size_t kSongDriverSize;
// Where the driver keeps the data table's address (a little-endian word
// that SongBank writes).
constexpr size_t kSongDriverDataSlot = 0x0004;

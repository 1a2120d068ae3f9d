#pragma once

#include <cstdint>

// Marsaglia's xorshift32: the same numbers from the same seed on every
// machine, for the palette search's random moves and for drawn test and
// benchmark inputs. state must not be 0.
inline uint32_t NextXorShift(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

struct XorShiftRandom {
  uint32_t state;
  uint32_t Next(uint32_t bound) { return NextXorShift(state) % bound; }
};

#pragma once

// What the processor offers beyond the baseline, asked once: the hot loops
// pick their SSSE3 form where it is there and plain code elsewhere.
#if defined(__x86_64__)
inline bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

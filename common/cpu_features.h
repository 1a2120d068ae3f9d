#pragma once

// What the processor offers beyond the baseline, asked once: the hot loops
// pick their SSSE3 form where it is there and plain code elsewhere. A build
// with -DCPS1_PLAIN=ON uses the plain code alone, as a processor without
// them would.
#if defined(__x86_64__)
inline bool HasSsse3() {
#if defined(CPS1_PLAIN)
  return false;
#else
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
#endif
}

// SSSE3 with POPCNT and BMI1, for the PCX run-length decoder.
inline bool HasSsse3PopcntBmi() {
#if defined(CPS1_PLAIN)
  return false;
#else
  static const bool has =
      __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi");
  return has;
#endif
}
#endif

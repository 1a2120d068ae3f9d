// One libFuzzer target; FUZZ_ENTRY names what it runs.
#include "tests/fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FUZZ_ENTRY(data, size);
  return 0;
}

#!/usr/bin/env bash
# Builds the tools and runs every test: the suite in an ordinary build, the
# suite again with AddressSanitizer and UndefinedBehaviorSanitizer, then the
# fuzz targets for FUZZ_SECONDS each (default 60; 0 skips them).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

passed=0
# Runs ctest in a build folder and adds its count of passed tests.
run_suite() {
  local log
  log=$(mktemp)
  ctest --test-dir "$1" --output-on-failure -j "$jobs" | tee "$log"
  passed=$((passed + $(sed -n 's/^.*tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$log")))
  rm -f "$log"
}

echo "== ordinary build"
cmake -S . -B build -G Ninja
cmake --build build
run_suite build

echo "== sanitizer build"
cmake -S . -B build-sanitize -G Ninja -DCPS1_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-sanitize
run_suite build-sanitize

fuzz_seconds=${FUZZ_SECONDS:-60}
if [ "$fuzz_seconds" -gt 0 ]; then
  echo "== fuzzing, $fuzz_seconds s a target"
  bash tests/run_fuzzers.sh "$fuzz_seconds"
  passed=$((passed + 7))
fi
echo "all: $passed passed, 0 failed"

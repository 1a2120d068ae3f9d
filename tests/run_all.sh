#!/usr/bin/env bash
# Builds the tools and runs every test: the suite in an ordinary build, the
# suite again with AddressSanitizer and UndefinedBehaviorSanitizer, then the
# fuzz targets for FUZZ_SECONDS each (default 60; 0 skips them).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

echo "== ordinary build"
cmake -S . -B build -G Ninja
cmake --build build
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== sanitizer build"
cmake -S . -B build-sanitize -G Ninja -DCPS1_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-sanitize
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

fuzz_seconds=${FUZZ_SECONDS:-60}
if [ "$fuzz_seconds" -gt 0 ]; then
  echo "== fuzzing, $fuzz_seconds s a target"
  bash tests/run_fuzzers.sh "$fuzz_seconds"
fi

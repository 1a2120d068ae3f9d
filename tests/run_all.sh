#!/usr/bin/env bash
# Builds the tools and runs every test: the suite in an ordinary build, the
# Debian package built and checked, the suite on a build of the plain code
# alone (-DCPS1_PLAIN=ON), the suite again with AddressSanitizer and
# UndefinedBehaviorSanitizer, then the fuzz targets for FUZZ_SECONDS each
# (default 60; 0 skips them). The last line counts what passed, failed and
# was skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

passed=0
failed=0
skipped=0
# Runs ctest in a build folder and adds up its counts; a test that was
# skipped (strace or root missing, say) counts as skipped, not passed.
run_suite() {
  local log status=0
  log=$(mktemp)
  ctest --test-dir "$1" --output-on-failure -j "$jobs" | tee "$log" || status=$?
  local total failures skips
  total=$(sed -n 's/^.*tests passed, [0-9]* tests\{0,1\} failed out of \([0-9]*\)$/\1/p' "$log")
  failures=$(sed -n 's/^.*tests passed, \([0-9]*\) tests\{0,1\} failed out of [0-9]*$/\1/p' "$log")
  skips=$(grep -c '(Skipped)$' "$log" || true)
  rm -f "$log"
  passed=$((passed + ${total:-0} - ${failures:-0} - skips))
  failed=$((failed + ${failures:-0}))
  skipped=$((skipped + skips))
  [ "$status" -eq 0 ] || { echo "all: $passed passed, $failed failed, $skipped skipped"; exit 1; }
}

echo "== ordinary build"
cmake -S . -B build -G Ninja -DCPS1_BUILD_TESTS=ON
cmake --build build
run_suite build

echo "== Debian package"
status=0
bash tests/check_package.sh build || status=$?
case $status in
  0) passed=$((passed + 2)) ;;              # the package, and lintian
  77) passed=$((passed + 1)); skipped=$((skipped + 1)) ;;
  *) echo "all: $passed passed, $((failed + 1)) failed, $skipped skipped"; exit 1 ;;
esac

echo "== plain build"
# The suite once more with the plain code alone (no SSSE3 forms), so that
# the code a processor without them runs is tested on its own; no
# benchmarks, sanitizers or fuzzers, to keep the run short.
cmake -S . -B build-plain -G Ninja -DCPS1_BUILD_TESTS=ON -DCPS1_PLAIN=ON -DCPS1_BUILD_BENCHMARKS=OFF
cmake --build build-plain
run_suite build-plain

echo "== sanitizer build"
cmake -S . -B build-sanitize -G Ninja -DCPS1_BUILD_TESTS=ON -DCPS1_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-sanitize
run_suite build-sanitize

fuzz_seconds=${FUZZ_SECONDS:-60}
if [ "$fuzz_seconds" -gt 0 ]; then
  echo "== fuzzing, $fuzz_seconds s a target"
  log=$(mktemp)
  status=0
  bash tests/run_fuzzers.sh "$fuzz_seconds" | tee "$log" || status=$?
  # Only the targets that ran count.
  ran=$(grep -c ' executions, no finding$' "$log" || true)
  findings=$(grep -c ': FINDING' "$log" || true)
  rm -f "$log"
  passed=$((passed + ran))
  failed=$((failed + findings))
  if [ "$status" -ne 0 ]; then
    echo "all: $passed passed, $((failed > 0 ? failed : 1)) failed, $skipped skipped"
    exit 1
  fi
fi
echo "all: $passed passed, $failed failed, $skipped skipped"

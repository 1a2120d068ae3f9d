#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default
# 60), all at once, on a copy of the seed corpus. Fails on any finding; a
# finding's input is left in build-fuzz/findings/ (keep it as a regression
# case in tests/fuzz/regressions/TARGET/ once it is fixed).
#   tests/run_fuzzers.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
targets=(fuzz_pcx_any fuzz_pcx_planar16 fuzz_pcx_packed16 fuzz_pcx_indexed256
         fuzz_png fuzz_tile_conversion fuzz_map_conversion fuzz_tmx_map fuzz_json_map fuzz_rom_split
         fuzz_tile_map_view
         fuzz_layer_view fuzz_scene_cut fuzz_scene_fit)
# Osmarek's external tileset readers.
targets+=(fuzz_tsx_tileset fuzz_json_tileset)
# SampleBank's sound reader.
targets+=(fuzz_sound_reader)
# SpriteCut's cut and its Aseprite reader.
targets+=(fuzz_sprite_cut fuzz_aseprite_sheet)
# SongBank's VGM reader and its streams.
targets+=(fuzz_vgm_reader)
# RomSet's manifest reader.
targets+=(fuzz_manifest)

CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCPS1_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz

work=build-fuzz/run
rm -rf "$work"
mkdir -p "$work" build-fuzz/findings
pids=()
# Leaks inside the sound libraries are not the project's (see the file).
export LSAN_OPTIONS=suppressions=$PWD/tests/fuzz/lsan_suppressions.txt
for target in "${targets[@]}"; do
  mkdir -p "$work/$target"
  cp tests/fuzz/corpus/"$target"/* "$work/$target/"
  build-fuzz/tests/fuzz/"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$target-" \
    "$work/$target" > "$work/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log")
    echo "$target: ${runs:-?} executions, no finding"
  else
    echo "$target: FINDING, see $work/$target.log"
    tail -n 30 "$work/$target.log"
    failed=1
  fi
done
exit $failed

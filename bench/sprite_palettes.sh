#!/usr/bin/env bash
# SpriteCut's palettes on sheets drawn from two palettes of 15 colours
# (docs/sprites.md, Palettes; bench/sprite_palette_inputs draws them). For
# each sheet: the palettes its blocks take on the grid at each frame's
# opaque pixels' top left, by first fit decreasing and as the cut packs its
# sets (what SpriteCut gives when no frame's grid moves: "before"); then
# SpriteCut's run, its grids chosen ("after"): palettes, codes and its time
# (the median of RUNS runs, default 5). Given BEFORE, a revision of this
# repository whose SpriteCut keeps every frame on that grid (e973cc9, the
# last before the grids were chosen), its palettes, codes and time are
# "before" (timed in turn with the other).
#   bash bench/sprite_palettes.sh [RUNS [BEFORE]]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
before=${2:-}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target SpriteCut sprite_palette_inputs run_timer >/dev/null
bin=$PWD/build
work=$PWD/build/bench-sprite-palettes
rm -rf "$work"
mkdir -p "$work/before"
if [ -n "$before" ]; then
  git archive "$before" | tar -x -C "$work/before"
  cmake -S "$work/before" -B "$work/before/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$work/before/build" --target SpriteCut >/dev/null
fi
cd "$work"
"$bin/bench/sprite_palette_inputs" . > top_left.txt
for rom in g1 g2 g3 g4; do head -c 524288 /dev/zero > "$rom"; done

# The options each sheet is cut with.
options() {
  case $1 in
    offset_*) echo "--frame 64x48 --frames ${1#offset_}" ;;
    aseprite_*) echo "--aseprite $1.json" ;;
    keyed_*) echo "--frame 64x48 --transparent FF00FF" ;;
    random_*) echo "--frame 64x64" ;;
  esac
}
# "codes palettes" from a SpriteCut run's first line.
codes_and_palettes() {
  local summary
  summary=$("$@")
  sed -E '1!d; s/.* ([0-9]+) codes?, ([0-9]+) palettes?.*/\1 \2/' <<<"$summary"
}

echo "| sheet | frames | palettes: first fit decreasing, top left | before | after | codes before | after | ms before | after |"
echo "| --- | --- | --- | --- | --- | --- | --- | --- | --- |"
while read -r name frames ffd cut; do
  # shellcheck disable=SC2046
  set -- $(options "$name") 0 "$name.png" g1 g2 g3 g4 "$name.pal" "$name.frames"
  read -r codes palettes < <(codes_and_palettes "$bin/sprite_cutter/SpriteCut" "$@")
  codes_before=- time_before=-
  if [ -n "$before" ]; then
    read -r codes_before cut < <(codes_and_palettes "$work/before/build/sprite_cutter/SpriteCut" "$@")
    { read -r time; read -r time_before; } < <("$bin/bench/run_timer" "$runs" "$bin/sprite_cutter/SpriteCut" "$@" :: \
      "$work/before/build/sprite_cutter/SpriteCut" "$@" | awk '{ print $1 }')
  else
    time=$("$bin/bench/run_timer" "$runs" "$bin/sprite_cutter/SpriteCut" "$@" | awk '{ print $1 }')
  fi
  echo "| $name | $frames | $ffd | $cut | $palettes | $codes_before | $codes | $time_before | $time |"
done < top_left.txt

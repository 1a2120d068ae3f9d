#!/usr/bin/env bash
# Whole-run benchmark: makes large inputs, times each tool over RUNS runs
# (default 21; medians) beside the floor, a program that only reads the same
# inputs and durably replaces the same outputs, and prints the ratio and the
# peak memory. Where ImageMagick's convert and SRecord's srec_cat are
# installed, it times them on the same inputs too.
#   bash bench/run_whole.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-21}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build >/dev/null
bin=$PWD/build
work=$PWD/build/bench-run
rm -rf "$work"
mkdir -p "$work"
cd "$work"
"$bin/bench/bench_inputs" .

timer() { "$bin/bench/run_timer" "$runs" "$@"; }

rom_outputs="pal:32 gfx1:524288 gfx2:524288 gfx3:524288 gfx4:524288"
# row NAME TOOL... :: FLOOR-ARGUMENTS...: the tool and the floor take turns.
row() {
  local name=$1
  shift
  local times
  times=$(timer "$@")
  awk -v n="$name" 'NR == 1 { t = $1; m = $2 } NR == 2 { f = $1; fm = $2 }
    END { printf "| %s | %.2f | %.2f | %.2f | %.1f | %.1f |\n", n, t, f, t / f, m / 1024, fm / 1024 }' <<< "$times"
}
floor=$bin/bench/io_floor
# row3 NAME TOOL... :: FLOOR-ARGUMENTS... :: DECODER-ARGUMENTS...: the ratio is
# the tool's time over the floor's and the decoder's added.
row3() {
  local name=$1
  shift
  local times
  times=$(timer "$@")
  awk -v n="$name" 'NR == 1 { t = $1; m = $2 } NR == 2 { f = $1; fm = $2 } NR == 3 { d = $1 }
    END { printf "| %s | %.2f | %.2f + %.2f | %.2f | %.1f | %.1f |\n", n, t, f, d, t / (f + d), m / 1024, fm / 1024 }' <<< "$times"
}

echo "| run | tool median (ms) | floor median (ms) | tool / floor | tool peak memory (MiB) | floor peak memory (MiB) |"
echo "|---|---|---|---|---|---|"
row "Kelvane 16 0 big.pcx (2048 x 2048, 256 colours, literal-heavy)" \
  "$bin/tile_converter/Kelvane" 16 0 big.pcx gfx1 gfx2 gfx3 gfx4 pal :: "$floor" gfx1 gfx2 gfx3 gfx4 big.pcx -- $rom_outputs
row "Kelvane 16 0 big_runs.pcx (2048 x 2048, 256 colours, run-heavy)" \
  "$bin/tile_converter/Kelvane" 16 0 big_runs.pcx gfx1 gfx2 gfx3 gfx4 pal :: "$floor" gfx1 gfx2 gfx3 gfx4 big_runs.pcx -- $rom_outputs
row3 "Kelvane 16 0 big.png (2048 x 2048, 8-bit indexed PNG of noise; floor + libpng decoding alone)" \
  "$bin/tile_converter/Kelvane" 16 0 big.png gfx1 gfx2 gfx3 gfx4 pal :: "$floor" gfx1 gfx2 gfx3 gfx4 big.png -- $rom_outputs \
  :: "$bin/bench/png_decode_only" big.png
row "Kelvane 8 0 screen.pcx (320 x 200, 256 colours, literal-heavy)" \
  "$bin/tile_converter/Kelvane" 8 0 screen.pcx gfx1 gfx2 gfx3 gfx4 pal :: "$floor" gfx1 gfx2 gfx3 gfx4 screen.pcx -- $rom_outputs
row "Osmarek 0 big.map (1024 x 1024 cells)" \
  "$bin/map_converter/Osmarek" 0 big.map big.bin :: "$floor" big.map t.til -- big.bin:2097152
row3 "Osmarek 0 big.tmx (1024 x 1024 cells, Tiled base64 + zlib; floor + zlib inflating alone)" \
  "$bin/map_converter/Osmarek" 0 big.tmx big.bin :: "$floor" big.tmx -- big.bin:2097152 \
  :: "$bin/bench/inflate_only" big_layer.zlib 4194304
# Osmarek's scroll layer pages: the map has flips, its external tileset
# palettes and groups; the floor reads both files and writes the 256 pages.
row3 "Osmarek --format pages 0 big_flips.tmx (1024 x 1024 cells, Tiled base64 + zlib, tiles.tsx; floor + zlib inflating alone)" \
  "$bin/map_converter/Osmarek" --format pages 0 big_flips.tmx big.pages :: "$floor" big_flips.tmx tiles.tsx -- big.pages:4194304 \
  :: "$bin/bench/inflate_only" big_flips_layer.zlib 4194304
row "Wendrel program.bin (524288 bytes)" \
  "$bin/rom_splitter/Wendrel" program.bin odd1 even1 odd2 even2 :: "$floor" program.bin -- odd1:131072 odd2:131072 even1:131072 even2:131072
# TileView beside libpng writing the same pixels at the same settings.
"$bin/tile_viewer/TileView" map 16 256 view.bin gfx1 gfx2 gfx3 gfx4 pal view.png
"$bin/bench/png_decode_only" view.png view.raw
times=$(timer "$bin/tile_viewer/TileView" map 16 256 view.bin gfx1 gfx2 gfx3 gfx4 pal view.png :: \
  "$bin/bench/png_write_floor" view.raw 4096 4096 floor.png)
awk -v n="TileView map 16 256 (256 x 256 cells, 4096 x 4096 pixels; floor: libpng writing the same pixels)" \
  'NR == 1 { t = $1; m = $2 } NR == 2 { f = $1; fm = $2 }
   END { printf "| %s | %.2f | %.2f | %.2f | %.1f | %.1f |\n", n, t, f, t / f, m / 1024, fm / 1024 }' <<< "$times"

# TileView's layer modes beside libpng writing the same RGBA pixels at the
# same settings, and the peak memory of the widest layer.
layers="gfx1 gfx2 gfx3 gfx4 layer.pal"
# shellcheck disable=SC2086  # the names are meant to split
"$bin/tile_viewer/TileView" pages 16 4 layer.scr $layers layer.png
"$bin/bench/png_decode_only" layer.png layer.raw
# shellcheck disable=SC2086
row "TileView pages 16 4 (4 x 4 pages, 4096 x 4096 pixels; floor: libpng writing the same RGBA pixels)" \
  "$bin/tile_viewer/TileView" pages 16 4 layer.scr $layers layer.png :: \
  "$bin/bench/png_write_floor" layer.raw 4096 4096 floor.png rgba
# shellcheck disable=SC2086
"$bin/tile_viewer/TileView" entries 8 512 layer_entries.scr $layers layer.png
"$bin/bench/png_decode_only" layer.png layer.raw
# shellcheck disable=SC2086
row "TileView entries 8 512 (512 x 256 cells, 4096 x 2048 pixels; floor: libpng writing the same RGBA pixels)" \
  "$bin/tile_viewer/TileView" entries 8 512 layer_entries.scr $layers layer.png :: \
  "$bin/bench/png_write_floor" layer.raw 4096 2048 floor.png rgba
rm -f layer.raw
# shellcheck disable=SC2086
read -r wide_ms wide_kib <<< "$("$bin/bench/run_timer" 3 "$bin/tile_viewer/TileView" pages 8 1953 layer_wide.scr $layers wide.png)"
awk -v t="$wide_ms" -v m="$wide_kib" 'BEGIN { printf "| TileView pages 8 1953 (the widest layer, 999936 x 512 pixels; 3 runs) | %.2f | | | %.1f | |\n", t, m / 1024 }'
rm -f wide.png

# SceneCut: the 4096 x 2048 RGBA scene of 16 x 16 cells from 1024 tiles in 16
# palettes, beside the floor plus libpng decoding the same file to RGBA.
"$bin/bench/scene_inputs" .
row3 "SceneCut 16 0 scene.png (4096 x 2048 RGBA, 1024 tiles in 16 palettes; floor + libpng decoding alone)" \
  "$bin/scene_cutter/SceneCut" 16 0 scene.png gfx1 gfx2 gfx3 gfx4 scene.pal scene.map :: \
  "$floor" gfx1 gfx2 gfx3 gfx4 scene.png -- gfx1:524288 gfx2:524288 gfx3:524288 gfx4:524288 scene.pal:512 scene.map:131072 \
  :: "$bin/bench/png_decode_only" scene.png

# SpriteCut: the 4096 x 4096 RGBA sheet of 64 x 64 frames (4096 frames from 64
# designs, mirrored or not, in 8 palettes), beside the floor plus libpng
# decoding the same file to RGBA.
"$bin/bench/sprite_inputs" .
row3 "SpriteCut --frame 64x64 0 sprites.png (4096 x 4096 RGBA, 4096 frames; floor + libpng decoding alone)" \
  "$bin/sprite_cutter/SpriteCut" --frame 64x64 0 sprites.png gfx1 gfx2 gfx3 gfx4 sprites.pal sprites.frames :: \
  "$floor" gfx1 gfx2 gfx3 gfx4 sprites.png -- gfx1:524288 gfx2:524288 gfx3:524288 gfx4:524288 sprites.pal:256 sprites.frames:77000 \
  :: "$bin/bench/png_decode_only" sprites.png

echo
echo "| what a user would otherwise run | median (ms) | peak memory (MiB) |"
echo "|---|---|---|"
other() {
  read -r ms kib <<< "$2"
  awk -v n="$1" -v t="$ms" -v m="$kib" 'BEGIN { printf "| %s | %.2f | %.1f |\n", n, t, m / 1024 }'
}
# ImageMagick itself, not a wrapper that some machines put before it on PATH.
convert=$(command -v /usr/bin/convert || command -v convert || true)
if [ -n "$convert" ]; then
  other "ImageMagick: convert big.pcx gray:/dev/null" "$(timer "$convert" big.pcx gray:/dev/null)"
  other "ImageMagick: convert big_runs.pcx gray:/dev/null" "$(timer "$convert" big_runs.pcx gray:/dev/null)"
  other "ImageMagick: convert screen.pcx gray:/dev/null" "$(timer "$convert" screen.pcx gray:/dev/null)"
  other "ImageMagick: convert big.png gray:/dev/null" "$(timer "$convert" big.png gray:/dev/null)"
else
  echo "| ImageMagick's convert is not installed | | |"
fi
if command -v srec_cat >/dev/null; then
  split='srec_cat program.bin -binary -crop 0 0x40000 -split 2 1 -o odd1 -binary &&
    srec_cat program.bin -binary -crop 0x40000 0x80000 -offset -0x40000 -split 2 1 -o odd2 -binary &&
    srec_cat program.bin -binary -crop 0 0x40000 -split 2 0 -o even1 -binary &&
    srec_cat program.bin -binary -crop 0x40000 0x80000 -offset -0x40000 -split 2 0 -o even2 -binary'
  other "SRecord: four srec_cat runs splitting program.bin" "$(timer sh -c "$split")"
else
  echo "| SRecord's srec_cat is not installed | | |"
fi

#!/usr/bin/env bash
# RomSet's speed (docs/romset.md): the example manifest in one run beside
# the single programs' runs on the same material (SceneCut, Kelvane and
# Osmarek, SpriteCut, SampleBank, Wendrel: the sum of their medians), and a
# manifest of 20 scenes of 512 x 256 and 10 sheets (bench/romset_inputs),
# with the bytes its shared tiles take beside cutting each scene alone.
# Medians of RUNS runs (default 11).
#   bash bench/romset.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-11}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build >/dev/null
bin=$PWD/build
work=$PWD/build/bench-romset
rm -rf "$work"
mkdir -p "$work/example" "$work/big"
examples=$PWD/examples
cd "$work/example"
cp "$examples"/{scene.png,frame_tiles.png,frame.tmx,sprite.json,sprite.png,fight.wav,game.toml} .
mkdir build
head -c 65536 /dev/urandom > build/program.bin
median() { "$bin/bench/run_timer" "$runs" "$@" | awk '{ print $1 }'; }

romset=$(median "$bin/rom_set/RomSet" game.toml set)
scene=$(median "$bin/scene_cutter/SceneCut" 16 0x60000 scene.png g1 g2 g3 g4 s.pal s.pages)
tiles=$(median "$bin/tile_converter/Kelvane" 32 311296 frame_tiles.png g1 g2 g3 g4 f.pal)
map=$(median "$bin/map_converter/Osmarek" --format pages 311296 frame.tmx f.pages)
sheet=$(median "$bin/sprite_cutter/SpriteCut" --aseprite sprite.json 0 sprite.png g1 g2 g3 g4 h.pal h.frames)
sound=$(median "$bin/sample_bank/SampleBank" --normalize r1 r2 fight.wav)
split=$(median "$bin/rom_splitter/Wendrel" build/program.bin o1 e1 o2 e2)
echo "| run | median (ms) |"
echo "|---|---|"
echo "| RomSet game.toml set (the example: a scene, a map, a sheet, a sound, the program) | $romset |"
awk -v s="$scene" -v t="$tiles" -v m="$map" -v h="$sheet" -v b="$sound" -v w="$split" -v r="$romset" 'BEGIN {
  sum = s + t + m + h + b + w
  printf "| SceneCut %s + Kelvane %s + Osmarek %s + SpriteCut %s + SampleBank %s + Wendrel %s | %.2f |\n", s, t, m, h, b, w, sum
  printf "| RomSet / the sum | %.2f |\n", r / sum }'

cd "$work/big"
"$bin/bench/romset_inputs" .
big=$(median "$bin/rom_set/RomSet" big.toml set)
echo "| RomSet big.toml set (20 scenes of 512 x 256 on scroll2, 10 sheets of 16 frames) | $big |"
"$bin/rom_set/RomSet" --symbols big.h big.toml > /dev/null
shared=$(sed -n 's/^#define SCROLL2_FREE_BYTES //p' big.h)
alone=0
for i in $(seq 0 19); do
  next=$("$bin/scene_cutter/SceneCut" 16 0x60000 "scene$i.png" g1 g2 g3 g4 p.pal p.pages | sed -n 's/^Next Offset = //p')
  alone=$((alone + next - 393216))
done
echo
echo "scroll2 bytes of each image the 20 scenes take: $((131072 - shared)) shared, $alone cut alone"

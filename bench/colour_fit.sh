#!/usr/bin/env bash
# The colour fit on real pictures: downloads four Debian game data packages
# (apt-get download, into build/bench-fit, once), crops the four pictures the
# fit is measured on, prints the fit's error at K = 4, 8, 16 beside other
# tools' figures on the same pictures (bench/colour_fit_peers.tsv), and times
# SceneCut --fit 16 (RUNS runs, default 5; median and peak memory) on the
# 1024 x 512 tileset and on pictures of the most pixels fitted, 2048 x 1024:
# the tileset four times, and one where every pixel has a colour of its own.
#   bash bench/colour_fit.sh [RUNS]
# Needs apt-get and python3-pil.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build >/dev/null
bin=$PWD/build
peers=$PWD/bench/colour_fit_peers.tsv
work=$PWD/build/bench-fit
mkdir -p "$work"
cd "$work"

# name, package=version, path in the package, crop x0,y0,x1,y1
pictures=(
  "st_title_old supertux-data=0.6.3-2 usr/share/games/supertux2/images/decal/retro/title_old.png 0,0,640,480"
  "pingus_layer2 pingus-data=0.7.6-5.1 usr/share/games/pingus/data/images/core/menu/layer2.png 0,5,800,357"
  "lb2_back1 lbreakout2-data=2.6.5-2 usr/share/games/lbreakout2/gfx/back1.png 0,0,256,256"
  "flare_grassland flare-game=1.14-1 usr/share/games/flare/mods/fantasycore/images/tilesets/tileset_grassland.png 0,0,1024,512"
)
names=()
for picture in "${pictures[@]}"; do
  read -r name package path box <<<"$picture"
  names+=("$name.png")
  [ -f "$name.png" ] && continue
  folder="${package%%=*}"
  if [ ! -d "$folder" ]; then
    apt-get download "$package" >/dev/null 2>&1
    dpkg-deb -x "${package%%=*}"_*.deb "$folder"
  fi
  /usr/bin/python3 - "$folder/$path" "$name.png" "$box" <<'PY'
import sys
from PIL import Image
source, target, box = sys.argv[1], sys.argv[2], [int(v) for v in sys.argv[3].split(",")]
picture = Image.open(source).convert("RGBA").crop(tuple(box))
picture.putdata([(r, g, b, 255) if a >= 128 else (0, 0, 0, 0) for (r, g, b, a) in picture.getdata()])
picture.save(target)
PY
done

if [ ! -f flare_2x2.png ] || [ ! -f distinct_2048x1024.png ]; then
  /usr/bin/python3 - <<'PY'
from PIL import Image
tile = Image.open("flare_grassland.png")
big = Image.new("RGBA", (2 * tile.width, 2 * tile.height))
for x in range(2):
    for y in range(2):
        big.paste(tile, (x * tile.width, y * tile.height))
big.save("flare_2x2.png")
pixels = bytearray()
for i in range(2048 * 1024):
    c = (i * 2654435761 & 0xFFFFFFFF) >> 8
    pixels += bytes((c >> 16 & 255, c >> 8 & 255, c & 255))
Image.frombytes("RGB", (2048, 1024), bytes(pixels)).save("distinct_2048x1024.png")
PY
fi

"$bin/bench/colour_fit_error" "$peers" "${names[@]}"
echo
echo "| run | median (ms) | peak memory (MiB) |"
echo "|---|---|---|"
read -r ms kib <<< "$("$bin/bench/run_timer" "$runs" "$bin/scene_cutter/SceneCut" --fit 16 16 0 flare_grassland.png gfx1 gfx2 gfx3 gfx4 fit.pal fit.map)"
awk -v t="$ms" -v m="$kib" 'BEGIN { printf "| SceneCut --fit 16 16 0 flare_grassland.png (1024 x 512, iso tileset, alpha; %d runs) | %.0f | %.1f |\n", '"$runs"', t, m / 1024 }'
for picture in "flare_2x2.png 2048 x 1024, the tileset four times" "distinct_2048x1024.png 2048 x 1024, every pixel its own colour"; do
  read -r file about <<<"$picture"
  read -r ms kib <<< "$("$bin/bench/run_timer" "$runs" "$bin/scene_cutter/SceneCut" --fit 16 16 0 "$file" gfx1 gfx2 gfx3 gfx4 fit.pal fit.map)"
  awk -v t="$ms" -v m="$kib" -v f="$file" -v a="$about" 'BEGIN { printf "| SceneCut --fit 16 16 0 %s (%s; %d runs) | %.0f | %.1f |\n", f, a, '"$runs"', t, m / 1024 }'
done

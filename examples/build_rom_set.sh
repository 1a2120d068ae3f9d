#!/usr/bin/env bash
# Builds a small CPS-1 ROM set from the pictures, map and program image in
# this folder: the ship's 16 x 16 tiles from Offset 0, the 8 x 8 tiles chained
# after them at the Next Offset, the map's tile codes counted from where those
# tiles went, and the program image split into its four ROM images; then
# TileView renders the two tile sheets and the map as the board shows them;
# last, SceneCut cuts the scene into the scroll2 part of the same images and
# TileView draws the page of entries it wrote.
#   examples/build_rom_set.sh BUILD_FOLDER OUTPUT_FOLDER
# BUILD_FOLDER is a CMake build folder, or a folder holding the programs
# (such as /usr/bin, or usr/bin of the unpacked Debian package).
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
tool() {  # tool NAME SUBFOLDER: the program in a build folder or beside the others
  if [ -x "$build/$1" ]; then echo "$build/$1"; else echo "$build/$2/$1"; fi
}
kelvane=$(tool Kelvane tile_converter)
osmarek=$(tool Osmarek map_converter)
wendrel=$(tool Wendrel rom_splitter)
view=$(tool TileView tile_viewer)
out=${2:?output folder}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
cd "$out"
rm -f gfx1.rom gfx2.rom gfx3.rom gfx4.rom

# Kelvane prints the Next Offset last, without a line break.
next_offset() { sed -n 's/^Next Offset = //p'; }

ship=$("$kelvane" 16 0 "$here/ship.pcx" gfx1.rom gfx2.rom gfx3.rom gfx4.rom ship.pal | next_offset)
echo "ship.pcx: 16 x 16 tiles from Offset 0, Next Offset $ship"
tiles_at=$ship
# The map's 8 x 8 tiles go into both halves of their codes, so that the
# board's scroll1 shows them in its even columns as well as its odd ones.
after=$("$kelvane" --both-halves 8 "$tiles_at" "$here/tiles.pcx" gfx1.rom gfx2.rom gfx3.rom gfx4.rom tiles.pal | next_offset)
echo "tiles.pcx: 8 x 8 tiles from Offset $tiles_at in both halves, Next Offset $after"

"$osmarek" "$tiles_at" "$here/level.map" level.bin > /dev/null
echo "level.map: $(($(stat -c %s level.bin) / 2)) tile codes in level.bin, counted from Offset $tiles_at"

"$wendrel" "$here/program.bin" prog_odd1.rom prog_even1.rom prog_odd2.rom prog_even2.rom
echo "program.bin: split into prog_odd1.rom, prog_even1.rom, prog_odd2.rom and prog_even2.rom"
roms="gfx1.rom gfx2.rom gfx3.rom gfx4.rom"
# shellcheck disable=SC2086  # the four names are meant to split
"$view" tiles 16 0 $((ship / 32)) 2 $roms ship.pal ship.png
# shellcheck disable=SC2086
"$view" tiles 8 "$tiles_at" $(((after - tiles_at) / 16)) 8 $roms tiles.pal tiles.png
# shellcheck disable=SC2086
"$view" map 8 8 level.bin $roms tiles.pal level.png
echo "TileView: ship.png and tiles.png (the tile sheets) and level.png (the map)"

# The scene: SceneCut cuts scene.png into 16 x 16 tiles from Offset 393216
# (0x60000, where the board's scroll2 codes 0x3000 up begin), its palettes
# and the scroll2 layer's page of entries.
scenecut=$(tool SceneCut scene_cutter)
# shellcheck disable=SC2086
scene=$("$scenecut" 16 393216 "$here/scene.png" $roms scene.pal scene.map | next_offset)
echo "scene.png: 16 x 16 tiles from Offset 393216, Next Offset $scene, palettes in scene.pal, page in scene.map"
# TileView draws the page as the board shows it: scene_page.png, the whole
# 64 x 64 cells of the page, the cells past the scene transparent.
# shellcheck disable=SC2086
"$view" pages 16 1 scene.map $roms scene.pal scene_page.png
echo "TileView: scene_page.png (the scroll2 page of the scene)"
ls -l "$PWD"

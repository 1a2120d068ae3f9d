#!/usr/bin/env bash
# Builds the example game's ROM sets from their manifests with RomSet:
# OUTPUT_FOLDER/ffight from game.toml and OUTPUT_FOLDER/title/ffight from
# title.toml. For each: RomSet writes the symbols header, the start-up
# program (start.s) is assembled with it, and RomSet writes the set around
# the program, with a report of the set beside it (game.html, title.html).
#   examples/build_game.sh BUILD_FOLDER OUTPUT_FOLDER
# BUILD_FOLDER is a CMake build folder, or a folder holding the programs
# (such as /usr/bin).
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
romset=$build/RomSet
[ -x "$romset" ] || romset=$build/rom_set/RomSet
out=${2:?output folder}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)

# set_from NAME FOLDER: the set of NAME.toml in FOLDER/ffight, built in
# FOLDER from a copy of the manifest and its material, as a game's own
# folder holds them; the header and program in FOLDER/build, where the
# manifest's program = "build/program.bin" points.
set_from() {
  local name=$1 folder=$2
  mkdir -p "$folder/build"
  cp "$here/$name.toml" "$here/scene.png" "$here/title.png" "$here/frame_tiles.png" "$here/frame.tmx" \
    "$here/sprite.json" "$here/sprite.png" "$here/fight.wav" "$folder/"
  "$romset" --symbols "$folder/build/game.inc" "$folder/$name.toml" > /dev/null
  (cd "$folder/build" && m68k-linux-gnu-as -m68000 --defsym ROMSET=1 -I "$here" -o start.o "$here/start.s")
  m68k-linux-gnu-ld -e 0 -Ttext=0 -o "$folder/build/start.elf" "$folder/build/start.o"
  m68k-linux-gnu-objcopy -O binary "$folder/build/start.elf" "$folder/build/program.bin"
  "$romset" --report "$folder/$name.html" "$folder/$name.toml" "$folder/ffight"
}

set_from game "$out"
set_from title "$out/title"
echo "ffight/: the example game's set; see it with:"
printf "mame ffight -rompath %q\n" "$out"
echo "title/ffight/: the title's set; see it with:"
printf "mame ffight -rompath %q\n" "$out/title"

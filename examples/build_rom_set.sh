#!/usr/bin/env bash
# Builds a small CPS-1 ROM set from the pictures and map in this folder: the
# ship's 16 x 16 tiles from Offset 0, the 8 x 8 tiles chained after them at
# the Next Offset, the map's tile codes counted from where those tiles went;
# TileView renders the two tile sheets and the map as the board shows them;
# SceneCut cuts the scene into the scroll2 part of the same images and
# TileView draws the page of entries it wrote. Then a whole set that MAME's
# ffight driver boots, in OUTPUT_FOLDER/ffight, with the start-up program
# start.s, also split into four ROM images here. Every piece's symbols are
# written beside it (--symbols): the start-up program takes its numbers from
# them. SCENE_OFFSET and SCENE_PALETTE_BASE, if set, place the scene's tiles
# and palettes elsewhere in the set (by default Offset 393216, palette 0), and
# SPRITE_OFFSET and SPRITE_PALETTE_BASE the sprites' codes and palettes (by
# default Offset 0, palette 0).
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

# The colour where every layer of the set is transparent, a palette word:
# the scene's sky.
background=F123

# Runs a tool and passes on what it printed; when the tool fails, what it
# printed (its refusal) goes to standard error too, since the callers below
# capture or discard standard output, and the script stops.
run() {
  local printed status=0
  printed=$("$@") || status=$?
  if [ "$status" -ne 0 ]; then
    printf '%s\n%s failed with exit status %d.\n' "$printed" "${1##*/}" "$status" >&2
    exit "$status"
  fi
  printf '%s' "$printed"
}

# symbol FILE NAME: the value of NAME in a header the tools wrote, in decimal.
symbol() {
  local value
  value=$(sed -n "s/^#define $2 //p" "$1")
  echo $((value))
}

# These first images are not a board's set: their tiles go anywhere, and
# --board none keeps Kelvane from warning that the ffight board's layers
# would not show them there.
run "$kelvane" --board none --symbols ship.h 16 0 "$here/ship.pcx" gfx1.rom gfx2.rom gfx3.rom gfx4.rom ship.pal > /dev/null
ship=$(symbol ship.h SHIP_NEXT_OFFSET)
echo "ship.pcx: 16 x 16 tiles from Offset 0, Next Offset $ship"
tiles_at=$ship
# The map's 8 x 8 tiles go into both halves of their codes, so that the
# board's scroll1 shows them in its even columns as well as its odd ones.
run "$kelvane" --board none --both-halves --symbols tiles.h 8 "$tiles_at" "$here/tiles.pcx" gfx1.rom gfx2.rom gfx3.rom gfx4.rom \
  tiles.pal > /dev/null
after=$(symbol tiles.h TILES_NEXT_OFFSET)
echo "tiles.pcx: 8 x 8 tiles from Offset $tiles_at in both halves, Next Offset $after"

run "$osmarek" --symbols level.h "$tiles_at" "$here/level.map" level.bin > /dev/null
echo "level.map: $(($(symbol level.h LEVEL_BYTES) / 2)) tile codes in level.bin, counted from Offset $tiles_at"

roms="gfx1.rom gfx2.rom gfx3.rom gfx4.rom"
# shellcheck disable=SC2086  # the four names are meant to split
"$view" tiles 16 0 "$(symbol ship.h SHIP_TILES)" 2 $roms ship.pal ship.png
# shellcheck disable=SC2086
"$view" tiles 8 "$tiles_at" "$(symbol tiles.h TILES_TILES)" 8 $roms tiles.pal tiles.png
# shellcheck disable=SC2086
"$view" map 8 8 level.bin $roms tiles.pal level.png
echo "TileView: ship.png and tiles.png (the tile sheets) and level.png (the map)"

# The scene: SceneCut cuts scene.png into 16 x 16 tiles from Offset 393216
# (0x60000, where the board's scroll2 codes 0x3000 up begin), its palettes
# and the scroll2 layer's page of entries.
scenecut=$(tool SceneCut scene_cutter)
# shellcheck disable=SC2086
run "$scenecut" --symbols scene.h 16 393216 "$here/scene.png" $roms scene.pal scene.map > /dev/null
scene=$(symbol scene.h SCENE_NEXT_OFFSET)
echo "scene.png: 16 x 16 tiles from Offset 393216, Next Offset $scene, palettes in scene.pal, page in scene.map"
# TileView draws the page as the board shows it: scene_page.png, the whole
# 64 x 64 cells of the page, the cells past the scene transparent.
# shellcheck disable=SC2086
"$view" pages 16 1 scene.map $roms scene.pal scene_page.png
echo "TileView: scene_page.png (the scroll2 page of the scene)"

# --- The ROM set for MAME's ffight driver (see docs/board.md). The
# graphics go where that board's mapper shows each layer's
# codes: the scene's 16 x 16 tiles for scroll2 from Offset 0x60000 (code
# 0x3000), the frame's 32 x 32 tiles for scroll3 from Offset 0x4C000 (code
# 0x980).
set_folder=$PWD/ffight
mkdir -p "$set_folder"
rm -f scroll1.page scroll2.page scroll3.page scroll1.pal scroll2.pal scroll3.pal background.pal
rm -f scroll1.inc scroll2.inc scroll3.inc scroll1_map.inc scroll2_map.inc scroll3_map.inc
rm -f "$set_folder"/ff-[1357]m.*
gfx="$set_folder/ff-1m.3a $set_folder/ff-5m.7a $set_folder/ff-3m.5a $set_folder/ff-7m.9a"
# scroll2: the scene, its one page and its palettes as SceneCut writes them,
# and their symbols (SCROLL2_...) for the start-up program.
# shellcheck disable=SC2086
run "$scenecut" --symbols scroll2.inc --name SCROLL2 --palette-base "${SCENE_PALETTE_BASE:-0}" 16 "${SCENE_OFFSET:-393216}" \
  "$here/scene.png" $gfx scroll2.pal scroll2.page > /dev/null
# scroll3, drawn above: the frame, a Tiled map whose tile 0 is all pen 15
# (transparent), so that its empty cells show the scene.
# shellcheck disable=SC2086
run "$kelvane" --symbols scroll3.inc --name SCROLL3 32 311296 "$here/frame_tiles.png" $gfx scroll3.pal > /dev/null
run "$osmarek" --symbols scroll3_map.inc --name SCROLL3_MAP --format pages 311296 "$here/frame.tmx" scroll3.page \
  > /dev/null
# The sprites: SpriteCut cuts the sheet that make_sprite.py draws, its frames
# described by sprite.json, into sprite codes from 0 (the ffight mapper shows
# codes 0x0000-0x21FF), the objects' palettes and the Frames file.
spritecut=$(tool SpriteCut sprite_cutter)
rm -f sprite.show sprite.inc
# shellcheck disable=SC2086
run "$spritecut" --symbols sprite.inc --name SPRITE --palette-base "${SPRITE_PALETTE_BASE:-0}" \
  --aseprite "$here/sprite.json" "${SPRITE_OFFSET:-0}" "$here/sprite.png" $gfx \
  sprite.pal sprite.frames > /dev/null
sprites=$(sed -n 's/^\t\.equ\tSPRITE_NEXT_OFFSET, //p' sprite.inc)
echo "sprite.png: sprite codes from Offset ${SPRITE_OFFSET:-0}, Next Offset $((sprites)), palettes in sprite.pal, frames in sprite.frames"
# shellcheck disable=SC2086
"$view" --palette-base "${SPRITE_PALETTE_BASE:-0}" frames sprite.frames $gfx sprite.pal sprite_frames.png
echo "TileView: sprite_frames.png (every frame of the sprite sheet as the board draws it)"
# The sound side: SongBank's driver and the song of song.vgm (make_song.py
# makes it from song.notes) in the sound CPU's ROM, fight.wav as sound 1 in
# the sample ROMs; start.s asks for the sound at boot and for the song when
# the voice has been said (SOUNDS_FIGHT and SONGS_SONG in sounds.inc).
songbank=$(tool SongBank song_bank)
rm -f "$set_folder/ff_09.12b" "$set_folder/ff_18.11c" "$set_folder/ff_19.12c"
banked=$(run "$songbank" --symbols sounds.inc --normalize "$set_folder/ff_09.12b" "$set_folder/ff_18.11c" \
  "$set_folder/ff_19.12c" "$here/song.vgm" "$here/fight.wav")
echo "$banked"
bash "$here/ffight_set.sh" --background "$background" "$build" . "$set_folder"

# --- A second set, title/ffight: the painted title picture title.png
# (make_title.sh remakes it), 112 of whose 336 tiles have more than 15
# board colours (up to 34), cut by SceneCut --fit 16 into 16 palettes of 15
# and shown on scroll2 alone; the other layers' data are missing, so they show nothing.
# Its data files and symbols are in title/, as the main set's are here.
title=$PWD/title
mkdir -p "$title/ffight"
rm -f "$title"/scroll[123].page "$title"/scroll[123].pal "$title"/scroll[123].inc "$title"/scroll[123]_map.inc
rm -f "$title"/background.pal "$title"/sounds.inc "$title"/ffight/ff-[1357]m.* "$title"/ffight/ff_09.12b
title_gfx="$title/ffight/ff-1m.3a $title/ffight/ff-5m.7a $title/ffight/ff-3m.5a $title/ffight/ff-7m.9a"
# shellcheck disable=SC2086
run "$scenecut" --symbols "$title/scroll2.inc" --name SCROLL2 --fit 16 16 393216 "$here/title.png" $title_gfx \
  "$title/scroll2.pal" "$title/scroll2.page" > /dev/null
echo "title.png: colours fitted in 16 palettes (--fit 16), 16 x 16 tiles from Offset 393216, in title/"
# shellcheck disable=SC2086
"$view" pages 16 1 "$title/scroll2.page" $title_gfx "$title/scroll2.pal" "$title/title_page.png"
echo "TileView: title/title_page.png (the scroll2 page of the title)"
bash "$here/ffight_set.sh" "$build" "$title" "$title/ffight"

# The start-up program, also split on its own.
"$wendrel" --symbols program.h program.bin prog_odd1.rom prog_even1.rom prog_odd2.rom prog_even2.rom
echo "program.bin: split into prog_odd1.rom, prog_even1.rom, prog_odd2.rom and prog_even2.rom"
ls -l "$PWD"
echo "title/ffight/: the set that shows the title; see it with:"
printf "mame ffight -rompath %q\n" "$title"
echo "ffight/: a ROM set for MAME's ffight driver; see it with:"
printf "mame ffight -rompath %q\n" "$PWD"

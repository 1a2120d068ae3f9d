#!/usr/bin/env bash
# Makes a ROM set for MAME's ffight driver (the CPS-1 board with CPS-B-04 and
# the S224B mapper) around the start-up program in start.s: assembles the
# program with the data files it shows, splits it into the four program ROM
# images with Wendrel, and writes every other file the set lists, at its name
# and size.
#   examples/ffight_set.sh [--background WORD] BUILD_FOLDER DATA_FOLDER SET_FOLDER
# BUILD_FOLDER holds Wendrel (a CMake build folder or a folder of the
# programs, as for build_rom_set.sh). DATA_FOLDER holds the program's data
# files, named in start.s; one that is missing counts as empty (a page of
# zeros shows nothing), and symbols files that are missing are made from the
# data files. The program image is left there as program.bin.
# SET_FOLDER is the set (a folder named ffight under MAME's -rompath): the
# four graphics images are Kelvane's Rom1 to Rom4 written there as ff-1m.3a,
# ff-5m.7a, ff-3m.5a and ff-7m.9a, and the two sample ROMs SampleBank's (or SongBank's) Rom1
# and Rom2 as ff_18.11c and ff_19.12c; any that is missing is written as
# zeros. The sound CPU's ROM ff_09.12b is SongBank's SoundRom written there,
# or the sound program sound.s where it is missing.
# --background WORD sets the colour where every layer is transparent.
set -euo pipefail

usage() {
  cat <<'EOF'
Command syntax is: ffight_set.sh [options] BUILD_FOLDER DATA_FOLDER SET_FOLDER
  BUILD_FOLDER        holds Wendrel: a CMake build folder, or a folder of the programs
  DATA_FOLDER         holds the start-up program's data files (scroll1.page to
                      scroll3.page, scroll1.pal to scroll3.pal, background.pal,
                      sprite.frames, sprite.pal and sprite.show of sprites.s);
                      a missing one counts as empty; program.bin is left there
  SET_FOLDER          the set, a folder named ffight under MAME's -rompath; its
                      graphics images ff-1m.3a, ff-5m.7a, ff-3m.5a and ff-7m.9a
                      are Kelvane's Rom1 to Rom4, written as zeros where missing
Options:
  --background WORD   the colour where every layer is transparent: a palette
                      word of four hex digits (F123: brightness F, red 1,
                      green 2, blue 3); without it DATA_FOLDER/background.pal,
                      or 0000 (black) where that is missing
  --help              this text
EOF
}

# One line and exit status 1, before anything is written.
refuse() {
  echo "$1"
  exit 1
}

background=""  # the --background word; "" for DATA_FOLDER/background.pal
while [ $# -gt 0 ]; do
  case $1 in
    --help) usage; exit 0 ;;
    --background) [ $# -ge 2 ] || refuse "Option --background needs a value."; background=$2; shift 2 ;;
    --background=*) background=${1#*=}; shift ;;
    --) shift; break ;;
    --*) refuse "Unknown option $1; ffight_set.sh --help lists the options." ;;
    *) break ;;
  esac
done
[[ -z $background || $background =~ ^[0-9A-Fa-f]{4}$ ]] ||
  refuse "--background must be a palette word of four hex digits such as F123, not \"$background\"."
if [ $# -ne 3 ]; then
  usage
  exit 1
fi
build=$(cd "$1" && pwd)
data=$(cd "$2" && pwd)
set_folder=$3
here=$(cd "$(dirname "$0")" && pwd)
wendrel=$build/Wendrel
[ -x "$wendrel" ] || wendrel=$build/rom_splitter/Wendrel

# The program copies each file whole: one of another size would spill into
# the next layer's memory, so it is refused before anything is written.
for layer in 1 2 3; do
  page=$data/scroll$layer.page
  if [ -e "$page" ]; then
    size=$(stat -L -c %s "$page")
    [ "$size" -eq 16384 ] || refuse "$page holds $size bytes, not the 16384 of a page."
  fi
  palettes=$data/scroll$layer.pal
  if [ -e "$palettes" ]; then
    size=$(stat -L -c %s "$palettes")
    if [ $((size % 32)) -ne 0 ] || [ "$size" -gt 1024 ]; then
      refuse "$palettes holds $size bytes, not whole palettes of 32 bytes, 32 palettes at the most."
    fi
  fi
done
if [ -e "$data/sprite.pal" ]; then
  size=$(stat -L -c %s "$data/sprite.pal")
  if [ $((size % 32)) -ne 0 ] || [ "$size" -gt 1024 ]; then
    refuse "$data/sprite.pal holds $size bytes, not whole palettes of 32 bytes, 32 palettes at the most."
  fi
fi
if [ -z "$background" ] && [ -e "$data/background.pal" ]; then
  size=$(stat -L -c %s "$data/background.pal")
  [ "$size" -eq 2 ] || refuse "$data/background.pal holds $size bytes, not the 2 of one palette word."
fi
for program in m68k-linux-gnu-as m68k-linux-gnu-ld m68k-linux-gnu-objcopy; do
  command -v "$program" > /dev/null ||
    refuse "$program is missing: the start-up program needs binutils-m68k-linux-gnu (bash tools/install-deps.sh build)."
done
for program in z80-unknown-coff-as z80-unknown-coff-ld z80-unknown-coff-objcopy; do
  command -v "$program" > /dev/null ||
    refuse "$program is missing: the sound program needs binutils-z80 (bash tools/install-deps.sh build)."
done
mkdir -p "$set_folder"
set_folder=$(cd "$set_folder" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Empty stand-ins for the data files; the data folder's own are found first.
for layer in 1 2 3; do
  head -c 16384 /dev/zero > "$scratch/scroll$layer.page"
  : > "$scratch/scroll$layer.pal"
done
printf '\x00\x00' > "$scratch/background.pal"
printf '\x00\x00' > "$scratch/sprite.frames"  # no frames
: > "$scratch/sprite.pal"
printf '\xff\xff' > "$scratch/sprite.show"    # no still frames: the walk
# The runs' symbols for sprites made without SpriteCut's --symbols: one frame each.
printf '\t.equ\tSPRITE_TAG_%s, %d\n' WALK_RIGHT_FIRST 0 WALK_RIGHT_FRAMES 1 WALK_LEFT_FIRST 0 COIN_FIRST 0 \
  COIN_FRAMES 1 > "$scratch/sprite.inc"
# Stand-ins for the symbols of data made without the tools' --symbols: no
# symbols of the page, and the palettes' size from their file.
for layer in 1 2 3; do
  : > "$scratch/scroll${layer}_map.inc"
  size=0
  [ -e "$data/scroll$layer.pal" ] && size=$(stat -L -c %s "$data/scroll$layer.pal")
  printf '\t.equ\tSCROLL%d_PALETTE_BYTES, %d\n' "$layer" "$size" > "$scratch/scroll$layer.inc"
done
# Without SampleBank's symbols, the sound at boot is phrase 1.
printf '\t.equ\tSOUNDS_FIGHT, 1\n' > "$scratch/sounds.inc"
# The assembler looks in the folder it runs in first: --background's word
# there, then the data folder's files, then the stand-ins, then start.s's own
# folder (layer_data.s).
mkdir "$scratch/setting"
if [ -n "$background" ]; then
  printf "\\x${background:0:2}\\x${background:2:2}" > "$scratch/setting/background.pal"
fi
(cd "$scratch/setting" && m68k-linux-gnu-as -m68000 -I "$data" -I "$scratch" -I "$here" -o "$scratch/start.o" "$here/start.s")
m68k-linux-gnu-ld -e 0 -Ttext=0 -o "$scratch/start.elf" "$scratch/start.o"
m68k-linux-gnu-objcopy -O binary "$scratch/start.elf" "$data/program.bin"

# The program: even and odd bytes of 0x00000-0x3FFFF and of 0x40000-0x7FFFF.
"$wendrel" "$data/program.bin" "$set_folder/ff_42.11h" "$set_folder/ff_36.11f" \
  "$set_folder/ffe_43.12h" "$set_folder/ff_37.12f"

zeros() {  # zeros NAME SIZE
  head -c "$2" /dev/zero > "$set_folder/$1"
}
for graphics in ff-1m.3a ff-5m.7a ff-3m.5a ff-7m.9a; do
  [ -f "$set_folder/$graphics" ] || zeros "$graphics" 524288
done
zeros ff-32m.8h 524288                  # program from 0x80000 on: unused
# The sound CPU's ROM: SongBank's SoundRom written there, or where it is
# missing the sound program sound.s, filled up with zeros to the 64 KiB.
if [ ! -f "$set_folder/ff_09.12b" ]; then
z80-unknown-coff-as -o "$scratch/sound.o" "$here/sound.s"
z80-unknown-coff-ld -Ttext=0 -o "$scratch/sound.elf" "$scratch/sound.o"
z80-unknown-coff-objcopy -O binary "$scratch/sound.elf" "$scratch/sound.bin"
{ cat "$scratch/sound.bin"; head -c $((65536 - $(stat -c %s "$scratch/sound.bin"))) /dev/zero; } > "$set_folder/ff_09.12b"
fi
# The sample ROMs, SampleBank's (or SongBank's) Rom1 and Rom2 written there; zeros (silence)
# where they are missing.
for samples in ff_18.11c ff_19.12c; do
  [ -f "$set_folder/$samples" ] || zeros "$samples" 131072
done
for pal in buf1 ioa1 prg1 rom1 sou1 s224b.1a iob1.11e; do
  zeros "$pal" 279                      # the boards' PALs
done

#!/usr/bin/env bash
# SongBank's speed on a song of three minutes: the example's note list
# (examples/song.notes) played 48 times over after its intro, made into a
# VGM by examples/make_song.py (181 s, 17,600 writes), timed over RUNS runs
# (default 5; median wall time and peak memory), with the song's size
# against its VGM's command bytes.
#   bash bench/song_bank_speed.sh [BUILD_FOLDER] [RUNS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
play="play intro loop"
for _ in $(seq 1 48); do play="$play verse answer"; done
sed "s/^play .*/$play/" "$here/examples/song.notes" > "$work/long.notes"
python3 "$here/examples/make_song.py" "$work/long.notes" "$work/long.vgm"
commands=$(($(stat -c %s "$work/long.vgm") - 256))
"$build/song_bank/SongBank" "$work/rom" "$work/r1" "$work/r2" "$work/long.vgm" | sed "s|$work/||"
echo "long.vgm: $commands bytes of commands"
"$build/bench/run_timer" "$runs" "$build/song_bank/SongBank" "$work/rom" "$work/r1" "$work/r2" "$work/long.vgm" |
  awk '{ printf "SongBank, a song of three minutes: %.0f ms, %.1f MiB peak\n", $1, $2 / 1024 }'

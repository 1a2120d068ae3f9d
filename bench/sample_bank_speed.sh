#!/usr/bin/env bash
# SampleBank's speed on a full bank: 20 stereo 44.1 kHz 16-bit WAVs of 3.4 s
# (68 s of sound, 515,000 samples at 7575 Hz, nearly all of the bank), made
# by sox (a swept tone over pink noise, each its own), timed over RUNS runs
# (default 5; median wall time and peak memory): the default search on every
# core, the same on one core (taskset), and --fast.
#   bash bench/sample_bank_speed.sh [BUILD_FOLDER] [RUNS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sounds=()
for i in $(seq 1 20); do
  sox -R -n -r 44100 -b 16 -c 2 "$work/sound$i.wav" synth 3.4 pinknoise synth 3.4 sine mix $((200 + 40 * i))-$((3000 - 60 * i)) vol 0.5
  sounds+=("$work/sound$i.wav")
done
program="$build/sample_bank/SampleBank"
"$program" "$work/r1" "$work/r2" "${sounds[@]}" | tail -1
"$build/bench/run_timer" "$runs" "$program" "$work/r1" "$work/r2" "${sounds[@]}" \
  :: taskset -c 0 "$program" "$work/r1" "$work/r2" "${sounds[@]}" \
  :: "$program" --fast "$work/r1" "$work/r2" "${sounds[@]}" |
  awk 'BEGIN { split("every core,one core,--fast", what, ",") }
       { printf "SampleBank, a full bank from 20 WAVs, %s: %.0f ms, %.1f MiB peak\n", what[NR], $1, $2 / 1024 }'

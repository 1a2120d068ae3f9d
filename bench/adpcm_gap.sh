#!/usr/bin/env bash
# SampleBank's encoder against the optimal nibbles on the loudest 2000
# samples of real sounds (bench/real_sounds.sh), made 7575 Hz 16-bit mono
# WAVs first so that SampleBank takes them sample for sample, and of the
# sound fixtures: the gap in dB of --fast's search and of the default, and
# their time on each stretch (docs/sound.md).
#   bash bench/adpcm_gap.sh [BUILD_FOLDER] [--encoders ...]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
shift || true
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/real_sounds.sh"
real_sounds "$work" 7575
fixtures=$(cd "$(dirname "$0")/../tests/fixtures/sound" && pwd)
"$build/bench/adpcm_gap" "$@" "${sounds[@]}" "$fixtures/tone.flac" "$fixtures/stereo_48000.wav"

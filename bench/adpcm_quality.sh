#!/usr/bin/env bash
# SampleBank's ADPCM against sox's on real sounds (bench/real_sounds.sh),
# all made 44.1 kHz 16-bit mono WAVs first.
#   bash bench/adpcm_quality.sh [BUILD_FOLDER]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/real_sounds.sh"
real_sounds "$work" 44100
"$build/bench/adpcm_quality" "${sounds[@]}"

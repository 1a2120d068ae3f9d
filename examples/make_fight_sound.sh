#!/usr/bin/env bash
# Remakes fight.wav, the example set's sound (phrase 1 of its sample ROMs,
# played at boot): espeak-ng saying "Round one. Fight!", its leading and
# trailing silence cut by sox.
#   bash examples/make_fight_sound.sh
set -euo pipefail
cd "$(dirname "$0")"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
espeak-ng -v en -s 150 -w "$scratch/spoken.wav" "Round one. Fight!"
sox "$scratch/spoken.wav" -b 16 fight.wav silence 1 0.01 0.5% reverse silence 1 0.01 0.5% reverse

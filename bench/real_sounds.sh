# Sourced by the sound benchmarks: real_sounds FOLDER RATE makes mono 16-bit
# WAVs at RATE Hz in FOLDER and lists them in the array `sounds`: speech from
# espeak-ng, effects from Debian's sound-theme-freedesktop and
# frozen-bubble-data, music (10 s of each tune) from frozen-bubble-data;
# mame's floppy samples where installed; made with sox -R, so that every run
# makes the same files. Needs sox, libsox-fmt-all, espeak-ng,
# sound-theme-freedesktop and frozen-bubble-data (apt-get install them; they
# are not in the project's lists, being only for these measures).
real_sounds() {
  local work=$1 rate=$2
  sounds=()
  add() {  # add NAME INPUT [EFFECTS...]
    local name=$1 input=$2
    shift 2
    sox -R "$input" -r "$rate" -b 16 -c 1 "$work/$name.wav" "$@" && sounds+=("$work/$name.wav")
  }
  speak() {  # speak NAME VOICE TEXT
    espeak-ng -v "$2" -w "$work/$1-espeak.wav" "$3" && add "$1" "$work/$1-espeak.wav"
  }
  speak speech-en en "Get ready. Round one. Fight! The city belongs to the people again."
  speak speech-de de "Achtung, die naechste Runde beginnt jetzt, alle Spieler bereit."
  speak speech-f en+f3 "Insert coin. Press start to continue. Game over."
  local fd=/usr/share/sounds/freedesktop/stereo effect tune
  for effect in bell camera-shutter complete dialog-warning phone-incoming-call service-login; do
    [ -f "$fd/$effect.oga" ] && add "$effect" "$fd/$effect.oga"
  done
  local fb=/usr/share/games/frozen-bubble/snd
  for effect in applause destroy_group launch lose typewriter snore; do
    [ -f "$fb/$effect.ogg" ] && add "fb-$effect" "$fb/$effect.ogg"
  done
  for tune in frozen-mainzik-1p introzik; do
    [ -f "$fb/$tune.ogg" ] && add "music-$tune" "$fb/$tune.ogg" trim 5 10
  done
  local floppy=/usr/share/games/mame/samples/floppy/35_spin_start_loaded.wav
  [ -f "$floppy" ] && add floppy-spin "$floppy"
  return 0
}

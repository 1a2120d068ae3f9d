#!/usr/bin/env bash
# Runs command-line case folders (tests/cases/PROGRAM/CASE, docs/testing.md)
# as command_line_cases_test runs them and shows how the run differs from
# what the folder holds: standard output and error, the exit status and every
# file the run made or changed, against out/. Nothing is written unless
# --write is given; then the folder takes what the run gave (out/ becomes
# the files the run made or changed, those of 64 KiB or more compressed with
# zstd as NAME.zst). A new case is a folder with arguments and in/, made
# whole with --write once its differences read right.
#   tests/remake_case.sh [--write] BUILD_FOLDER CASE_FOLDER...
# BUILD_FOLDER is a CMake build folder (or one holding the programs). What
# the test doesn't hold (standard error without a stderr file, files out/
# doesn't name) is shown as a note. Exit status 0 when every case ran as its
# folder says (or was written), 1 when one differs, 77 without zstd.
set -euo pipefail

write=0
if [ "${1:-}" = "--write" ]; then
  write=1
  shift
fi
build=$(cd "${1:?usage: tests/remake_case.sh [--write] BUILD_FOLDER CASE_FOLDER...}" && pwd)
shift
[ $# -gt 0 ] || { echo "usage: tests/remake_case.sh [--write] BUILD_FOLDER CASE_FOLDER..." >&2; exit 2; }
command -v zstd > /dev/null || { echo "remake_case.sh needs zstd (tools/install-deps.sh test)" >&2; exit 77; }

program_path() {  # the program of a case, in the build folder or one of its subfolders
  local found
  found=$(find "$build" -maxdepth 2 -type f -name "$1" -perm -u+x | head -n 1)
  [ -n "$found" ] || { echo "no program $1 in $build" >&2; exit 2; }
  echo "$found"
}

# show_difference NAME WANTED GOT: a text diff, or for bytes the count of
# bytes that differ, the first few and the sizes.
show_difference() {
  if grep -Iq . "$2" 2> /dev/null && grep -Iq . "$3" 2> /dev/null; then
    diff -u --label "$1 (case)" --label "$1 (run)" "$2" "$3" || true
  else
    local sizes="$(stat -c %s "$2") bytes in the case, $(stat -c %s "$3") in the run"
    local differing
    differing=$(cmp -l "$2" "$3" 2> /dev/null | wc -l || true)
    echo "$1: $differing bytes differ ($sizes); the first (offset: case, run):"
    cmp -l "$2" "$3" 2> /dev/null | head -n 8 | awk '
      function octal(s,  v, i) { v = 0; for (i = 1; i <= length(s); i++) v = v * 8 + substr(s, i, 1); return v }
      { printf "  0x%X: %02X, %02X\n", $1 - 1, octal($2), octal($3) }' || true
  fi
}

differs=0
for folder in "$@"; do
  folder=$(cd "$folder" && pwd)
  program=$(basename "$(dirname "$folder")")
  [ -f "$folder/arguments" ] || { echo "$folder has no arguments file" >&2; exit 2; }
  path=$(program_path "$program")
  scratch=$(mktemp -d)
  run="$scratch/run"
  mkdir -p "$run" "$scratch/before"
  if [ -d "$folder/in" ]; then
    cp -a "$folder/in/." "$run/"
    find "$run" -name .keep -type f -delete
    cp -a "$run/." "$scratch/before/"
  fi
  arguments=()
  while IFS= read -r line || [ -n "$line" ]; do arguments+=("$line"); done < "$folder/arguments"
  status=0
  (cd "$run" && "$path" "${arguments[@]+"${arguments[@]}"}" > "$scratch/stdout" 2> "$scratch/stderr") || status=$?

  # Every file the run made or changed.
  (cd "$run" && find . -type f -o -type l) | sed 's|^\./||' | sort | while IFS= read -r name; do
    if [ -e "$scratch/before/$name" ] || [ -L "$scratch/before/$name" ]; then
      cmp -s "$scratch/before/$name" "$run/$name" && continue
    fi
    echo "$name"
  done > "$scratch/made"

  echo "== ${folder#"$PWD"/}"
  case_differs=0
  wanted_status=0
  [ -f "$folder/status" ] && wanted_status=$(cat "$folder/status")
  if [ "$wanted_status" -ne "$status" ]; then
    echo "exit status: $wanted_status in the case, $status in the run"
    case_differs=1
  fi
  if ! cmp -s "$folder/stdout" "$scratch/stdout"; then
    diff -u --label "stdout (case)" --label "stdout (run)" "$folder/stdout" "$scratch/stdout" 2> /dev/null ||
      [ -f "$folder/stdout" ] || echo "stdout: the case has none"
    case_differs=1
  fi
  # Standard error is held only where the case has a stderr file, as the test does.
  if [ -f "$folder/stderr" ]; then
    if ! cmp -s "$folder/stderr" "$scratch/stderr"; then
      diff -u --label "stderr (case)" --label "stderr (run)" "$folder/stderr" "$scratch/stderr" || true
      case_differs=1
    fi
  elif [ -s "$scratch/stderr" ]; then
    echo "note: standard error, which the case does not hold (no stderr file):"
    sed 's/^/  /' "$scratch/stderr"
  fi
  # The files of out/ and those the run made, compared uncompressed; a file
  # made that out/ doesn't name isn't held, as in the test.
  while IFS= read -r name; do
    wanted="$scratch/wanted"
    if [ -f "$folder/out/$name.zst" ]; then zstd -q -d -c "$folder/out/$name.zst" > "$wanted"
    elif [ -e "$folder/out/$name" ]; then cat "$folder/out/$name" > "$wanted"
    else echo "note: $name made by the run, not in out/"; continue; fi
    if [ ! -e "$run/$name" ]; then
      echo "$name: in out/, not made by the run"
      case_differs=1
    elif ! cmp -s "$wanted" "$run/$name"; then
      show_difference "$name" "$wanted" "$run/$name"
      case_differs=1
    fi
  done < <( (cat "$scratch/made"; if [ -d "$folder/out" ]; then cd "$folder/out" && find . -type f -o -type l; fi) |
    sed 's|^\./||; s|\.zst$||' | sort -u)

  if [ "$case_differs" -eq 0 ]; then
    echo "runs as the folder says"
  elif [ "$write" -eq 1 ]; then
    cp "$scratch/stdout" "$folder/stdout"
    if [ -s "$scratch/stderr" ] || [ -f "$folder/stderr" ]; then cp "$scratch/stderr" "$folder/stderr"; fi
    if [ "$status" -ne 0 ]; then echo "$status" > "$folder/status"; else rm -f "$folder/status"; fi
    rm -rf "$folder/out"
    while IFS= read -r name; do  # out/: every file made or changed, the large ones compressed
      mkdir -p "$(dirname "$folder/out/$name")"
      if [ "$(stat -c %s "$run/$name")" -ge 65536 ]; then
        zstd -q -19 "$run/$name" -o "$folder/out/$name.zst"
      else
        cp -a "$run/$name" "$folder/out/$name"
      fi
    done < "$scratch/made"
    echo "written"
  else
    differs=1
  fi
  rm -rf "$scratch"
done
if [ "$differs" -ne 0 ]; then
  echo "Some cases differ from their runs; tests/remake_case.sh --write BUILD_FOLDER CASE_FOLDER takes the run's."
fi
exit "$differs"

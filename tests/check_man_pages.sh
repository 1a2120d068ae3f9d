#!/usr/bin/env bash
# Each man page renders with groff's man macros without a single warning.
#   tests/check_man_pages.sh MAN_FOLDER     (exit 77: skipped, no groff)
set -uo pipefail
command -v groff >/dev/null || { echo "groff is not installed"; exit 77; }
failed=0
for page in "$1"/*.1; do
  warnings=$(groff -man -ww -z "$page" 2>&1)
  if [ -n "$warnings" ]; then
    echo "$page:"
    echo "$warnings"
    failed=1
  fi
  # The page names its program, as man(1) lists it.
  name=$(basename "$page" .1)
  grep -q "^\.TH ${name^^} 1 " "$page" || { echo "$page: no .TH ${name^^} 1 line"; failed=1; }
done
exit $failed

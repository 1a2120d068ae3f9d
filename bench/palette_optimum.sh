#!/usr/bin/env bash
# The palette packing against the optimum on the hard scenes: the table of
# bench/palette_optimum (packings, lower bound, exact search), then, for each
# scene the exact search did not prove, minisat asked whether one palette
# fewer than the fewest found holds it (and fewer again while it does).
# A measuring tool only: needs minisat (apt-get install minisat), which
# nothing else needs.
#   bash bench/palette_optimum.sh [EXACT_WORK] [SECONDS_PER_QUESTION]
set -euo pipefail
cd "$(dirname "$0")/.."
exact_work=${1:-3000000000}
seconds=${2:-120}
command -v minisat >/dev/null || { echo "minisat is needed: apt-get install minisat"; exit 1; }
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target palette_optimum >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/bench/palette_optimum --cnf "$work" "$exact_work" | tee "$work/table.md"
echo
echo "| scene | fewest found | minisat |"
echo "|---|---|---|"
# Scenes in the table's order; for each unproven one, k from the fewest
# found - 1 down: UNSATISFIABLE proves the fewest found + the ones below.
awk -F'|' 'NR > 2 { gsub(/^ +| +$/, "", $2); gsub(/ /, "", $9); gsub(/ /, "", $10); print NR - 3 "\t" $2 "\t" $9 "\t" $10 }' "$work/table.md" |
  while IFS=$'\t' read -r index name found proven; do
    [ "$proven" = "yes" ] && continue
    k=$((found - 1))
    answer="unknown"
    while [ -f "$work/${index}_$k.cnf" ]; do
      status=0
      minisat -verb=0 -cpu-lim="$seconds" "$work/${index}_$k.cnf" >/dev/null 2>&1 || status=$?
      if [ "$status" -eq 20 ]; then
        answer="$((k + 1)) proven (not $k)"
        break
      elif [ "$status" -eq 10 ]; then
        answer="$k hold it"
        k=$((k - 1))
      else
        answer="$answer, $k unanswered in ${seconds} s"
        break
      fi
    done
    [ -f "$work/${index}_$k.cnf" ] || [ "$answer" != "unknown" ] || answer="$((k + 1)) proven (the lower bound)"
    echo "| $name | $found | $answer |"
  done

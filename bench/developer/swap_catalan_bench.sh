#!/usr/bin/env bash
# Catalan's constant by Huvent's formula in Swap Mode, two builds of the
# program in turn (A B A B ...), each run in a fresh folder on the local disk
# with the same settings: a BBP-type series whose merges run over swap.
#
#   bash bench/developer/swap_catalan_bench.sh PROGRAM_B [PROGRAM_A] [DIGITS] [MEMORY] [RUNS] [TASKS]
#                     (default A: build/vesk/vesk, 1000000 digits, -M:8M, 5 runs, 8 tasks)
#
# B is the reference (an older build kept aside). Prints every run's series
# time (the "Time:" after "Summing Series...") and its total computation time,
# then the medians and the median of the pair-by-pair ratios A/B.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
b=$(realpath "${1:?usage: swap_catalan_bench.sh PROGRAM_B [PROGRAM_A] [DIGITS] [MEMORY] [RUNS] [TASKS]}")
a=$(realpath "${2:-$root/build/vesk/vesk}")
digits=${3:-1000000}
memory=${4:-8M}
runs=${5:-5}
tasks=${6:-8}
work=$(mktemp -d /tmp/swap_catalan_bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Runs one program in a fresh folder; prints "series total".
run() {
  local dir="$work/run"
  rm -rf "$dir" && mkdir -p "$dir/D1"
  (cd "$dir" && "$1" pause:-1 colors:0 custom catalan -algorithm:1 -dec:"$digits" -TD:"$tasks" -mode:swap \
    -M:"$memory" -swap:raid0 D1 </dev/null >"$dir/out" 2>&1)
  if ! grep -q "Validation File:" "$dir/out"; then
    echo "$1 failed:" >&2
    tail -20 "$dir/out" >&2
    exit 1
  fi
  local series total
  series=$(awk '/^Summing Series/ {on = 1; next} on && /^Time:/ {print $2; exit}' "$dir/out")
  total=$(sed -n 's/^Total Computation Time: *\([0-9.]*\) seconds.*/\1/p' "$dir/out")
  echo "$series $total"
}

median() { sort -g | awk '{v[NR] = $1} END {print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

printf "%-4s | %10s %10s | %10s %10s | %8s %8s\n" run "A series" "B series" "A total" "B total" "series" total
: >"$work/rows"
for i in $(seq 1 "$runs"); do
  ra=$(run "$a")
  rb=$(run "$b")
  read -r as at <<<"$ra"
  read -r bs bt <<<"$rb"
  rs=$(awk -v x="$as" -v y="$bs" 'BEGIN {printf "%.3f", x / y}')
  rt=$(awk -v x="$at" -v y="$bt" 'BEGIN {printf "%.3f", x / y}')
  printf "%-4s | %10s %10s | %10s %10s | %8s %8s\n" "$i" "$as" "$bs" "$at" "$bt" "$rs" "$rt"
  echo "$as $bs $at $bt $rs $rt" >>"$work/rows"
done
col() { awk -v c="$1" '{print $c}' "$work/rows" | median; }
printf "%-4s | %10s %10s | %10s %10s | %8s %8s\n" median "$(col 1)" "$(col 2)" "$(col 3)" "$(col 4)" "$(col 5)" \
  "$(col 6)"
echo "Catalan (Huvent), $digits digits, -M:$memory, $tasks tasks; ratios A/B (below 1: A is faster)"

#!/usr/bin/env bash
# Catalan's constant by Huvent's formula in Swap Mode, two builds of the
# program in turn (A B A B ...), each run in a fresh folder on the local disk
# with the same settings: a BBP-type series whose merges run over swap.
#
#   bash bench/developer/swap_catalan_bench.sh PROGRAM_B [PROGRAM_A] [DIGITS] [MEMORY] [RUNS] [TASKS] [FOLDER]
#                     (default A: build/vesk/vesk, 1000000 digits, -M:8M, 5 runs, 8 tasks, /tmp)
#
# The runs take place under FOLDER: on a shared disk the series' swap traffic
# and checkpoint writes vary far more than the arithmetic does; a folder in
# memory (/dev/shm) leaves the arithmetic and the copies.
#
# B is the reference (an older build kept aside). Prints every run's series
# time (the "Time:" after "Summing Series..."), its total computation time and
# the processor seconds of the whole process (user + system: on a machine
# shared with other work they vary far less than the wall times), then the
# medians and the medians of the pair-by-pair ratios A/B.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
b=$(realpath "${1:?usage: swap_catalan_bench.sh PROGRAM_B [PROGRAM_A] [DIGITS] [MEMORY] [RUNS] [TASKS]}")
a=$(realpath "${2:-$root/build/vesk/vesk}")
digits=${3:-1000000}
memory=${4:-8M}
runs=${5:-5}
tasks=${6:-8}
work=$(mktemp -d "${7:-/tmp}/swap_catalan_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Runs one program in a fresh folder; prints "series total cpu".
run() {
  local dir="$work/run"
  rm -rf "$dir" && mkdir -p "$dir/D1"
  (cd "$dir" && /usr/bin/time -f "%U %S" -o "$dir/cpu" "$1" pause:-1 colors:0 custom catalan -algorithm:1 \
    -dec:"$digits" -TD:"$tasks" -mode:swap -M:"$memory" -swap:raid0 D1 </dev/null >"$dir/out" 2>&1)
  if ! grep -q "Validation File:" "$dir/out"; then
    echo "$1 failed:" >&2
    tail -20 "$dir/out" >&2
    exit 1
  fi
  local series total cpu
  series=$(awk '/^Summing Series/ {on = 1; next} on && /^Time:/ {print $2; exit}' "$dir/out")
  total=$(sed -n 's/^Total Computation Time: *\([0-9.]*\) seconds.*/\1/p' "$dir/out")
  cpu=$(awk '{printf "%.2f", $1 + $2}' "$dir/cpu")
  echo "$series $total $cpu"
}

median() { sort -g | awk '{v[NR] = $1} END {print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

row() { printf "%-6s | %9s %9s | %9s %9s | %9s %9s | %7s %7s %7s\n" "$@"; }
row run "A series" "B series" "A total" "B total" "A cpu" "B cpu" series total cpu
: >"$work/rows"
ratio() { awk -v x="$1" -v y="$2" 'BEGIN {printf "%.3f", x / y}'; }
for i in $(seq 1 "$runs"); do
  ra=$(run "$a")
  rb=$(run "$b")
  read -r as at ac <<<"$ra"
  read -r bs bt bc <<<"$rb"
  line="$as $bs $at $bt $ac $bc $(ratio "$as" "$bs") $(ratio "$at" "$bt") $(ratio "$ac" "$bc")"
  row "$i" $line
  echo "$line" >>"$work/rows"
done
col() { awk -v c="$1" '{print $c}' "$work/rows" | median; }
row median "$(col 1)" "$(col 2)" "$(col 3)" "$(col 4)" "$(col 5)" "$(col 6)" "$(col 7)" "$(col 8)" "$(col 9)"
echo "Catalan (Huvent), $digits digits, -M:$memory, $tasks tasks, under ${7:-/tmp}; ratios A/B (below 1: A is faster)"

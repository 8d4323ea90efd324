#!/usr/bin/env bash
# The whole program in Swap Mode against the same run in memory, in one script:
# Pi with its digit output, the swap run at a fraction of the memory the RAM
# run needs, its swap files in one folder on the local disk.
#
#   bash bench/developer/swap_pi_bench.sh [DIGITS] [TASKS] [DIVISOR]
#                                          (default: 100000000 8 4)
#
# The RAM run's settings screen gives its "Memory Needed"; the swap run gets
# that divided by DIVISOR as its -M. Prints both computation times (the
# program's own "Total Computation Time"), their ratio, how the swap run's
# memory was split, and the phases of both runs (the gaps between the
# top-level entries of their event logs).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
vesk="$root/build/vesk/vesk"
digits=${1:-100000000}
tasks=${2:-8}
divisor=${3:-4}
work=$(mktemp -d /tmp/swap_pi_bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Bytes of a size as the settings screens print it ("622 MiB", "1.50 GiB").
bytes() {
  awk -v n="$1" -v u="$2" 'BEGIN {
    m = u == "KiB" ? 1024 : u == "MiB" ? 1048576 : u == "GiB" ? 1073741824 : u == "TiB" ? 1099511627776 : 1
    printf "%.0f", n * m }'
}

# The event log's top-level entries (the series' progress lines left out) as
# "name seconds" pairs.
phases() {
  awk -F'\t' '/^Event Log:/ {on = 1; next} on && NF >= 3 {
      sub(/\r$/, "", $3)
      if ($3 ~ /^(Series:|Reserving Working Memory:|Constructing Twiddle Tables:)/) next
      if (name != "") printf "%s %.1f, ", name, $2 - t
      name = $3; t = $2
    }' "$1" | sed 's/, $//'
}

# Runs vesk in a folder of its own; prints the computation seconds.
run() {
  local dir="$work/$1"
  shift
  rm -rf "$dir" && mkdir -p "$dir"
  (cd "$dir" && "$vesk" pause:-1 colors:0 custom pi -dec:"$digits" -TD:"$tasks" "$@" </dev/null >"$dir/out" 2>&1)
  if ! grep -q "Validation File:" "$dir/out"; then
    echo "vesk failed ($*):" >&2
    tail -20 "$dir/out" >&2
    exit 1
  fi
  sed -n 's/^Total Computation Time: *\([0-9.]*\) seconds.*/\1/p' "$dir/out"
}

ram_s=$(run ram)
read -r n u < <(sed -n 's/^ *[0-9]* *Memory Needed *\([0-9.]*\) \([KMGT]*i*B\).*/\1 \2/p' "$work/ram/out" | head -1)
need=$(bytes "$n" "$u")
limit=$((need / divisor))
swap_s=$(run swap -mode:swap -M:"$limit")

field() { sed -n "s/^$1 *\([0-9.]* [KMGT]*i*B\).*/\1/p" "$work/swap/out" | head -1; }
printf "%-11s %5s | %9s %9s %7s | %-10s %-10s %-10s %-10s\n" digits tasks "RAM s" "swap s" ratio "-M" "working" tables "I/O bufs"
printf "%-11s %5s | %9s %9s %7s | %-10s %-10s %-10s %-10s\n" "$digits" "$tasks" "$ram_s" "$swap_s" \
  "$(awk -v a="$swap_s" -v b="$ram_s" 'BEGIN {printf "%.2f", a / b}')" \
  "$(awk -v b="$limit" 'BEGIN {printf "%.1f MiB", b / 1048576}')" \
  "$(field 'Reserving Working Memory\.\.\.')" "$(field 'Constructing Twiddle Tables\.\.\.')" \
  "$(field 'Allocating I\/O Buffers\.\.\.')"
echo "RAM phases (s):  $(phases "$(ls "$work"/ram/Pi\ -\ 2*.txt)")"
echo "swap phases (s): $(phases "$(ls "$work"/swap/Pi\ -\ 2*.txt)")"

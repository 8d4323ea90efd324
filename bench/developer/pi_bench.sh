#!/usr/bin/env bash
# Pi with decimal output, vesk against FLINT 3 in the same run, on all cores and
# on one core, with where the time of our run goes (from its own event log).
#
#   bash bench/developer/pi_bench.sh [DIGITS...]        (default: 10000000 100000000)
#
# vesk runs "custom pi -dec:N -hex:0" (one core: -TD:1 -PF:none); FLINT 3 runs
# "flint3 pi N THREADS -q" (../shared/peers/flint3, or TARNEX_FLINT3). Both are
# timed by /usr/bin/time (wall seconds, peak resident memory). vesk lowers its
# own priority to nice 5 at start-up, so FLINT 3 runs at nice 5 too: on a busy
# machine the two then get the same share. The phases of our run are the gaps
# between the top-level entries of its event log.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
vesk="$root/build/vesk/vesk"
flint3="${TARNEX_FLINT3:-$root/../shared/peers/flint3}"
[ -x "$flint3" ] || flint3=/work/shared/peers/flint3
digits=("$@")
[ ${#digits[@]} -gt 0 ] || digits=(10000000 100000000)
cores=$(nproc)
work=$(mktemp -d /tmp/pi_bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

# "seconds peak-KiB" of a command, its output to $work/out.
timed() {
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/out" 2>&1 </dev/null
  cat "$work/time"
}

# The gaps between the event log's top-level entries (progress lines of the
# series left out) as "name seconds" lines.
phases() {
  awk -F'\t' '/^Event Log:/ {on = 1; next} on && NF >= 3 {
      sub(/\r$/, "", $3)
      if ($3 ~ /^(Series:|Finishing Series|Reserving Working Memory:|Constructing Twiddle Tables:)/) next
      if (name != "") printf "%s\t%.3f\n", name, $2 - t
      name = $3; t = $2
    }' "$1"
}

printf "%-11s %7s | %9s %9s %7s | %9s %9s | %s\n" digits threads "vesk s" "FLINT s" ratio "vesk MiB" "FLINT MiB" "vesk phases (s)"
for n in "${digits[@]}"; do
  for threads in "$cores" 1; do
    rm -rf "$work/run" && mkdir -p "$work/run"
    options=()
    [ "$threads" -eq 1 ] && options=(-TD:1 -PF:none)
    read -r vs vk < <(cd "$work/run" && timed "$vesk" pause:-1 colors:0 custom pi -dec:"$n" -hex:0 "${options[@]}")
    if ! grep -q "Validation File:" "$work/out"; then
      echo "vesk failed at $n digits:"; tail -20 "$work/out"; exit 1
    fi
    ours=$(sed -n 's/^Total Computation Time: *\([0-9.]*\) seconds.*/\1/p' "$work/out")
    log=$(ls "$work/run"/Pi\ -\ 2*.txt)
    breakdown=$(phases "$log" | awk -F'\t' '{printf "%s %s, ", $1, $2}' | sed 's/, $//')
    if [ -x "$flint3" ]; then
      read -r fs fk < <(timed nice -n 5 "$flint3" pi "$n" "$threads" -q)
      theirs=$(sed -n 's/.*total \([0-9.]*\) s.*/\1/p' "$work/out")
      [ -n "$theirs" ] || theirs=$fs
      ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN {printf "%.2f", b / a}')
    else
      theirs="-"; fk=0; ratio="-"
    fi
    printf "%-11s %7s | %9s %9s %7s | %9d %9d | %s\n" "$n" "$threads" "$ours" "$theirs" "$ratio" \
      $((vk / 1024)) $((fk / 1024)) "$breakdown"
  done
done
echo "ratio = FLINT time / vesk time (above 1: vesk is faster). vesk's time is its Total Computation Time;"
echo "FLINT's is its own total (compute + text). Memory is the peak resident size of the whole process."

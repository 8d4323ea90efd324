#!/bin/bash
# Kills swap-mode runs at chosen places and at random times, restarts them
# until they finish, and compares their digit files with an uninterrupted
# run's byte for byte.
#
#   kill_runs.sh PROGRAM SHIM FOLDER POINTS RANDOM -- ARGS...
#
# POINTS: kill points "op:n" (op write, rename or unlink: the n-th such call
# dies, see fixtures/kill_shim.c), separated by spaces. RANDOM: how many
# kills at random times. ARGS: the command line after the program's name
# (the swap paths D1 and D2 are made in each run's folder). At least 10 runs
# must really have been killed. TARNEX_KILL_SEED seeds the random times.
set -u
program=$1 shim=$2 base=$3 points=$4 random_kills=$5
shift 6
args=("$@")
fail() { echo "FAILED: $*"; exit 1; }

rm -rf "$base"
mkdir -p "$base"
RANDOM=${TARNEX_KILL_SEED:-17}

fresh() {
  rm -rf "$1"
  mkdir -p "$1/D1" "$1/D2"
}
digit_files() { (cd "$1" && ls | grep -E ' - (Dec|Hex) - ' | sort); }

# The uninterrupted run.
ref="$base/reference"
fresh "$ref"
start=$(date +%s%N)
(cd "$ref" && "$program" pause:-1 "${args[@]}" </dev/null >run.log 2>&1) || fail "reference run: $(tail -5 "$ref/run.log")"
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
[ -n "$(digit_files "$ref")" ] || fail "the reference wrote no digits"

# Restarts in the folder until the computation has finished; each restart
# must announce the unfinished computation.
finish() {
  local dir=$1 n
  for n in 1 2 3 4; do
    [ -f "$dir/tarnex Checkpoint File.txt" ] || break
    (cd "$dir" && "$program" pause:-1 "${args[@]}" </dev/null >"restart$n.log" 2>&1)
    grep -q "An unfinished computation has been found." "$dir/restart$n.log" || fail "$dir: no resume in restart $n"
  done
  [ -f "$dir/tarnex Checkpoint File.txt" ] && fail "$dir: still unfinished after 4 restarts"
  # Killed while a finished checkpoint's data were being deleted: the next
  # start of the program, whatever it does, deletes the rest.
  if [ -f "$dir/tarnex Checkpoint File (finished).txt" ]; then
    (cd "$dir" && "$program" pause:-1 about </dev/null >about.log 2>&1) || fail "$dir: start after a finished run"
  fi
  return 0
}

check() {
  local dir=$1
  # A run killed before its first checkpoint starts afresh.
  if [ ! -f "$dir/tarnex Checkpoint File.txt" ] && [ -z "$(digit_files "$dir")" ]; then
    (cd "$dir" && "$program" pause:-1 "${args[@]}" </dev/null >fresh.log 2>&1) || fail "$dir: fresh start failed"
  fi
  finish "$dir"
  [ "$(digit_files "$dir")" = "$(digit_files "$ref")" ] || fail "$dir: files $(digit_files "$dir")"
  while read -r f; do
    cmp -s "$dir/$f" "$ref/$f" || fail "$dir: $f differs from the uninterrupted run's"
  done < <(digit_files "$ref")
  local left
  left=$(find "$dir" -name 'kqr_*' -o -name 'kqf_*' -o -name '*.ksf' -o -name '*Checkpoint*' -o -name '*.partial')
  [ -z "$left" ] || fail "$dir: left behind: $left"
}

killed=0
i=0
for point in $points; do
  i=$((i + 1))
  dir="$base/kill$i"
  fresh "$dir"
  (cd "$dir" && TARNEX_KILL_OP=${point%%:*} TARNEX_KILL_AT=${point##*:} LD_PRELOAD="$shim" \
     "$program" pause:-1 "${args[@]}" </dev/null >killed.log 2>&1)
  [ $? -eq 137 ] && killed=$((killed + 1))
  check "$dir"
done
for ((r = 0; r < random_kills; r++)); do
  dir="$base/random$r"
  fresh "$dir"
  delay_ms=$(( RANDOM % (elapsed_ms + 1) ))
  (cd "$dir" && exec "$program" pause:-1 "${args[@]}" </dev/null >killed.log 2>&1) &
  pid=$!
  sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
  kill -9 $pid 2>/dev/null && killed=$((killed + 1))
  wait $pid 2>/dev/null
  check "$dir"
done
echo "killed $killed runs"
[ $killed -ge 10 ] || fail "only $killed runs were killed"
rm -rf "$base"
echo "PASSED"

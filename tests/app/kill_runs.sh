#!/bin/bash
# Kills swap-mode runs at chosen places and at random times, restarts them
# until they finish, and compares their digit files with an uninterrupted
# run's byte for byte.
#
#   kill_runs.sh PROGRAM SHIM FOLDER POINTS RANDOM -- ARGS...
#
# POINTS, separated by spaces:
#   op:n         op write, rename or unlink: the n-th such call dies (see
#                fixtures/kill_shim.c; SHIM is then the preloaded library)
#   at:TEXT[:k]  killed once the run has printed TEXT (the stage it has
#                entered; '+' stands for a space), at its k-th file write
#                after it with the shim, else as soon as the text is seen
#   chain:P1,P2  one run killed again and again: at P1 (TEXT[:k]), its
#                resume at P2, ...
# RANDOM: how many kills at random times. ARGS: the command line after the
# program's name (the swap paths D1, D2 and D3 are made in each run's
# folder). At least KILL_MIN runs (10 when unset) must really have been
# killed. TARNEX_KILL_SEED seeds the random times; KILL_RUNNER (an emulator)
# runs the program.
set -u
program=$1 shim=$2 base=$3 points=$4 random_kills=$5
shift 6
args=("$@")
runner=(${KILL_RUNNER:-})
. "$(dirname "$0")/swap_run_helpers.sh"

rm -rf "$base"
mkdir -p "$base"
RANDOM=${TARNEX_KILL_SEED:-17}

# The uninterrupted run.
ref="$base/reference"
fresh "$ref"
start=$(date +%s%N)
(cd "$ref" && "${runner[@]}" "$program" pause:-1 "${args[@]}" </dev/null >run.log 2>&1) || fail "reference run: $(tail -5 "$ref/run.log")"
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
[ -n "$(digit_files "$ref")" ] || fail "the reference wrote no digits"

# Restarts in the folder until the computation has finished; each restart
# must announce the unfinished computation.
finish() {
  local dir=$1 n
  for n in 1 2 3 4; do
    [ -f "$dir/tarnex Checkpoint File.txt" ] || break
    (cd "$dir" && "${runner[@]}" "$program" pause:-1 "${args[@]}" </dev/null >"restart$n.log" 2>&1)
    grep -q "An unfinished computation has been found." "$dir/restart$n.log" || fail "$dir: no resume in restart $n"
  done
  [ -f "$dir/tarnex Checkpoint File.txt" ] && fail "$dir: still unfinished after 4 restarts"
  # Killed while a finished checkpoint's data were being deleted: the next
  # start of the program, whatever it does, deletes the rest.
  if [ -f "$dir/tarnex Checkpoint File (finished).txt" ]; then
    (cd "$dir" && "${runner[@]}" "$program" pause:-1 about </dev/null >about.log 2>&1) || fail "$dir: start after a finished run"
  fi
  return 0
}

check() {
  local dir=$1
  # A run killed before its first checkpoint starts afresh.
  if [ ! -f "$dir/tarnex Checkpoint File.txt" ] && [ -z "$(digit_files "$dir")" ]; then
    (cd "$dir" && "${runner[@]}" "$program" pause:-1 "${args[@]}" </dev/null >fresh.log 2>&1) || fail "$dir: fresh start failed"
  fi
  finish "$dir"
  [ "$(digit_files "$dir")" = "$(digit_files "$ref")" ] || fail "$dir: files $(digit_files "$dir")"
  while read -r f; do
    cmp -s "$dir/$f" "$ref/$f" || fail "$dir: $f differs from the uninterrupted run's"
  done < <(digit_files "$ref")
  local left
  left=$(find "$dir" -name 'kqr_*' -o -name 'kqf_*' -o -name '*.ksf' -o -name '*Checkpoint*' -o -name '*.partial' \
         -o -name 'kqs-*')
  [ -z "$left" ] || fail "$dir: left behind: $left"
}

# Runs the program in the folder and kills it once its output holds the
# text (TEXT[:k]); answers whether it was killed (a run that ended first was
# not).
kill_at() {
  local dir=$1 text=${2%%:*} log=$3 pid after=0
  text=${text//+/ }
  [ "$2" = "${2#*:}" ] || after=${2#*:}
  if [ "$shim" != "-" ]; then
    (cd "$dir" && TARNEX_KILL_TEXT=$text TARNEX_KILL_AFTER=$after LD_PRELOAD="$shim" \
       "$program" pause:-1 "${args[@]}" </dev/null >"$log" 2>&1)
    [ $? -eq 137 ]
    return
  fi
  (cd "$dir" && exec "${runner[@]}" "$program" pause:-1 "${args[@]}" </dev/null >"$log" 2>&1) &
  pid=$!
  while kill -0 $pid 2>/dev/null; do
    if [ -f "$dir/$log" ] && tr '\r' '\n' <"$dir/$log" | grep -qF -- "$text"; then
      kill -9 $pid 2>/dev/null && { wait $pid 2>/dev/null; return 0; }
    fi
    sleep 0.01
  done
  wait $pid 2>/dev/null
  return 1
}

killed=0
i=0
for point in $points; do
  i=$((i + 1))
  dir="$base/kill$i"
  fresh "$dir"
  case $point in
    at:*)
      kill_at "$dir" "${point#at:}" killed.log && killed=$((killed + 1)) || echo "not killed: $point"
      ;;
    chain:*)
      IFS=, read -ra stages <<<"${point#chain:}"
      n=0
      for stage in "${stages[@]}"; do
        n=$((n + 1))
        saved=0
        [ -f "$dir/tarnex Checkpoint File.txt" ] && saved=1
        kill_at "$dir" "$stage" "chain$n.log" || fail "$dir: the run ended before $stage"
        killed=$((killed + 1))
        [ $saved -eq 0 ] || grep -q "An unfinished computation has been found." "$dir/chain$n.log" ||
          fail "$dir: kill $n did not resume"
      done
      [ -f "$dir/tarnex Checkpoint File.txt" ] || fail "$dir: no checkpoint after the last kill"
      ;;
    *)
      (cd "$dir" && TARNEX_KILL_OP=${point%%:*} TARNEX_KILL_AT=${point##*:} LD_PRELOAD="$shim" \
         "$program" pause:-1 "${args[@]}" </dev/null >killed.log 2>&1)
      [ $? -eq 137 ] && killed=$((killed + 1))
      ;;
  esac
  check "$dir"
done
for ((r = 0; r < random_kills; r++)); do
  dir="$base/random$r"
  fresh "$dir"
  delay_ms=$(( RANDOM % (elapsed_ms + 1) ))
  (cd "$dir" && exec "${runner[@]}" "$program" pause:-1 "${args[@]}" </dev/null >killed.log 2>&1) &
  pid=$!
  sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
  kill -9 $pid 2>/dev/null && killed=$((killed + 1))
  wait $pid 2>/dev/null
  check "$dir"
done
echo "killed $killed runs"
[ $killed -ge "${KILL_MIN:-10}" ] || fail "only $killed runs were killed"
rm -rf "$base"
echo "PASSED"

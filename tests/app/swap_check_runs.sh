#!/bin/bash
# Swap Mode runs at sizes and memories where the products of the radix
# conversion's proof must take transforms that fit their working memory: each
# finishes (exit code 0) with the digits of the same computation in memory and
# leaves nothing but its digits and its validation file. Then a folder that
# such a run left when its proof failed (forced here: the power's swap file
# cannot be written) resumes at the next start and finishes the same way;
# while it cannot, the failure names the checkpoint file and says how to give
# the computation up. Every end short of the digits (the end of the input at
# the fault's question, SIGINT and SIGTERM in the proof) leaves only what the
# resume reads: the checkpoint file and its data.
#   swap_check_runs.sh PROGRAM SHIM FOLDER
set -u
# The program in a process group of its own: a shell without job control
# starts its background jobs with SIGINT ignored.
set -m
program=$1 shim=$2 base=$3
fail() { echo "FAILED: $*"; exit 1; }
rm -rf "$base"
mkdir -p "$base"

# Only the digit file and the validation file.
only_digits() {
  local n
  n=$(ls -A "$1" | grep -v '\.log$' | wc -l)
  [ "$n" -eq 2 ] || fail "$1 holds: $(ls -A "$1" | tr '\n' ' ')"
  ls "$1" | grep -q " - Dec - " || fail "$1 has no digit file"
}

# name, constant, digits, memory limit
for row in "e e 5000000 16M" "phi phi 4604689 64M"; do
  set -- $row
  name=$1 constant=$2 digits=$3 memory=$4
  mkdir -p "$base/$name-ram" "$base/$name-swap"
  (cd "$base/$name-ram" && "$program" pause:-1 colors:0 custom "$constant" -dec:"$digits" -hex:0 </dev/null >run.log 2>&1) ||
    fail "$name in memory"
  (cd "$base/$name-swap" &&
    "$program" pause:-1 colors:0 custom "$constant" -dec:"$digits" -hex:0 -mode:swap -M:"$memory" -TD:1 \
      </dev/null >../$name-swap.log 2>&1)
  rc=$?
  [ $rc -eq 0 ] || fail "$name in Swap Mode: exit code $rc: $(tail -8 "$base/$name-swap.log")"
  ram=$(ls "$base/$name-ram"/*" - Dec - "*)
  cmp -s "$ram" "$base/$name-swap/$(basename "$ram")" || fail "$name in Swap Mode: other digits"
  only_digits "$base/$name-swap"
done

# Only the checkpoint file and its data (kqr_checkpoint*.ksf) in the folder.
only_checkpoint() {
  local extra
  extra=$(cd "$1" && find . -mindepth 1 ! -name '*.log' ! -name 'tarnex Checkpoint File.txt' ! -path ./kqs-00-0 \
    ! -path './kqs-00-0/kqr_checkpoint*.ksf' | tr '\n' ' ')
  [ -z "$extra" ] || fail "$2 left: $extra"
  [ -f "$1/tarnex Checkpoint File.txt" ] || fail "$2 left no checkpoint"
}

# e at 5,000,000 digits stopped in its proof by SIGINT, then by SIGTERM in
# the resumed proof; the next start finishes it.
mkdir -p "$base/stopped"
cd "$base/stopped"
stop_in_proof() {
  "$program" "$@" </dev/null >stop.log 2>&1 &
  local pid=$! i
  for ((i = 0; i < 3000; i++)); do
    grep -q "Verifying Base Conversion" stop.log && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.01
  done
  sleep 0.1
  kill -"$signal" $pid
  wait $pid
}
signal=INT stop_in_proof pause:-1 colors:0 custom e -dec:5000000 -hex:0 -mode:swap -M:16M -TD:1
rc=$?
[ $rc -eq 130 ] || fail "SIGINT in the proof: exit code $rc"
only_checkpoint "$base/stopped" "SIGINT in the proof"
signal=TERM stop_in_proof pause:-1 colors:0 about
rc=$?
[ $rc -eq 143 ] || fail "SIGTERM in the resumed proof: exit code $rc"
only_checkpoint "$base/stopped" "SIGTERM in the resumed proof"
"$program" pause:-1 colors:0 about </dev/null >stop.log 2>&1 || fail "the resume after the stops: $(tail -5 stop.log)"
rm -f stop.log
cmp -s "../e-ram/e - Dec - exp(1).txt" "e - Dec - exp(1).txt" || fail "the resume after the stops: other digits"
only_digits "$base/stopped"

# The failed proof of e at 5,000,000 digits: exit code 1 after the conversion,
# the checkpoint kept.
mkdir -p "$base/resume"
cd "$base/resume"
TARNEX_FAIL_PATH="kqr_CBR_power" LD_PRELOAD="$shim" "$program" pause:-1 colors:0 custom e -dec:5000000 -hex:0 \
  -mode:swap -M:16M -TD:1 </dev/null >failed.log 2>&1
rc=$?
[ $rc -eq 1 ] || fail "the forced failure: exit code $rc"
grep -q "Verifying Base Conversion" failed.log || fail "the failure came before the proof: $(tail -5 failed.log)"
only_checkpoint "$base/resume" "the end of the input at the fault's question"
# The same failure in the resume: the checkpoint is named, with the way out.
TARNEX_FAIL_PATH="kqr_CBR_power" LD_PRELOAD="$shim" "$program" pause:-1 colors:0 about </dev/null >again.log 2>&1
rc=$?
[ $rc -eq 1 ] || fail "the failed resume: exit code $rc"
grep -q "^Resuming\.\.\." again.log || fail "no resume"
grep -qF "This folder holds an unfinished computation, which the program resumes at every start here:" again.log ||
  fail "the failed resume does not say what holds the computation: $(tail -5 again.log)"
grep -qF "    $PWD/tarnex Checkpoint File.txt" again.log || fail "the failed resume does not name the checkpoint file"
grep -qF "To give the computation up, delete that file and its swap folders (kqs-00-0)." again.log ||
  fail "the failed resume does not say how to give the computation up: $(tail -3 again.log)"
only_checkpoint "$base/resume" "the failed resume"
# Resumed without the fault: the digits of the run in memory.
"$program" pause:-1 colors:0 about </dev/null >resume.log 2>&1
rc=$?
[ $rc -eq 0 ] || fail "the resume: exit code $rc: $(tail -8 resume.log)"
grep -q "This folder holds an unfinished computation" resume.log && fail "a finished resume says it failed"
rm -f failed.log again.log resume.log
cmp -s "../e-ram/e - Dec - exp(1).txt" "e - Dec - exp(1).txt" || fail "the resume: other digits"
only_digits "$base/resume"
cd / && rm -rf "$base"
echo PASSED

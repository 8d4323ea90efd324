#!/bin/bash
# A swap run whose validation file cannot be written (a preloaded shim fails
# the writes to it) ends with exit code 1 and says that its checkpoint is
# kept, both as a new run and as a resumed one, and the checkpoint is there.
# Started again with the same command line, the program resumes the
# computation, says only that, and finishes with the digits of an
# uninterrupted run.
#   kept_checkpoint_runs.sh PROGRAM SHIM FOLDER -- ARGS...   (a computation of Pi)
set -u
program=$1 shim=$2 base=$3
shift 4
args=("$@")
fail() { echo "FAILED: $*"; exit 1; }
rm -rf "$base"
mkdir -p "$base/reference" "$base/run"
(cd "$base/reference" && "$program" pause:-1 colors:0 "${args[@]}" </dev/null >run.log 2>&1) || fail "reference run"
cd "$base/run"
kept="The checkpoint and its data files have been kept.
Start the program again in this folder to resume the computation."
for attempt in new resumed; do
  # The validation file is "Pi - <date>-<time>.txt"; the digit files are not.
  TARNEX_FAIL_PATH="/Pi - 2" LD_PRELOAD="$shim" "$program" pause:-1 colors:0 "${args[@]}" </dev/null \
    >$attempt.log 2>&1
  rc=$?
  out=$(cat $attempt.log)
  [ $rc -eq 1 ] || fail "$attempt: exit code $rc: $(tail -5 $attempt.log)"
  [[ $out == *"Exception Encountered: Unable to write file."* ]] ||
    fail "$attempt: the validation file did not fail: $(tail -5 $attempt.log)"
  [[ $out == *"$kept"* ]] || fail "$attempt: the kept checkpoint is not reported: $(tail -12 $attempt.log)"
  [[ $out == *Destroying* ]] && fail "$attempt: the checkpoint is said to be destroyed"
  [ -f "tarnex Checkpoint File.txt" ] || fail "$attempt: the checkpoint is gone"
done
grep -q "An unfinished computation has been found" resumed.log || fail "the second run did not resume"
"$program" pause:-1 colors:0 "${args[@]}" </dev/null >again.log 2>&1 || fail "the last resume: $(tail -5 again.log)"
grep -q "An unfinished computation has been found" again.log || fail "the last run did not resume"
grep -q "set aside\|once it has finished" resumed.log again.log && fail "the same command line is set aside"
grep -q "Validation File: " again.log || fail "no validation file: $(tail -5 again.log)"
cmp -s "Pi - Dec - Chudnovsky.txt" "../reference/Pi - Dec - Chudnovsky.txt" || fail "other digits"
[ -e "tarnex Checkpoint File.txt" ] && fail "the finished resume left its checkpoint"
cd / && rm -rf "$base"
echo PASSED

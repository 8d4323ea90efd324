#!/bin/bash
# A resumed swap run that ends by an exception (its digit file meets a full
# disk) under valgrind: no invalid access while the session, the checkpoint
# and the swap storage go, exit code 1, and the checkpoint stays; once the
# disk has room the run resumes to the digits of an uninterrupted run.
#   resume_exception.sh PROGRAM SHIM FOLDER -- ARGS...
set -u
program=$1 shim=$2 base=$3
shift 4
args=("$@")
fail() { echo "FAILED: $*"; exit 1; }
rm -rf "$base"
mkdir -p "$base/reference" "$base/run"
(cd "$base/reference" && "$program" pause:-1 "${args[@]}" </dev/null >run.log 2>&1) || fail "reference run"
cd "$base/run"
TARNEX_KILL_TEXT="Division..." TARNEX_KILL_AFTER=2 LD_PRELOAD="$shim" "$program" pause:-1 "${args[@]}" \
  </dev/null >killed.log 2>&1
[ $? -eq 137 ] || fail "not killed"
TARNEX_FAIL_PATH=" - Dec - " TARNEX_FAIL_ERRNO=28 LD_PRELOAD="$shim" valgrind -q --error-exitcode=99 \
  "$program" pause:-1 about </dev/null >resume.log 2>&1
rc=$?
[ $rc -eq 1 ] || fail "exit code $rc: $(grep -a 'Invalid\|at 0x\|by 0x' resume.log | head -8)"
grep -q "Disk is Full" resume.log || fail "no full disk: $(tail -5 resume.log)"
[ "$(grep -c "Exception Encountered" resume.log)" -eq 1 ] || fail "the error is not reported once"
grep -q "Attempting to destroy a SwapDescriptor" resume.log && fail "the storage went before its files"
[ -f "tarnex Checkpoint File.txt" ] || fail "the checkpoint is gone"
"$program" pause:-1 about </dev/null >again.log 2>&1 || fail "the resume after the full disk: $(tail -5 again.log)"
cmp -s "Pi - Dec - Chudnovsky.txt" "../reference/Pi - Dec - Chudnovsky.txt" || fail "other digits"
cd / && rm -rf "$base"
echo PASSED

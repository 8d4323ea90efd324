#!/usr/bin/env bash
# The full crash sweeps of the checkpoints.
#  1. A computation of nested frames is killed at every point of its run (and
#     at every pair of points across a resume); every resumed run must end
#     with the uninterrupted result and leave no file behind.
#  2. The program itself: every constant's swap form on every kind of storage
#     (the default path, RAID 0 over one and two paths, RAID 3 over three),
#     killed as it enters each stage, killed again and again across its
#     resumes, and killed at random times; every run must end with digits
#     identical to an uninterrupted run's and leave nothing behind.
# Usage: scripts/kill_sweep.sh [vesk|corvo] [random kills per case] [digits] [frames|programs|all]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-vesk}
random_kills=${2:-4}
build="$root/build/$program"
runner=()
[ "$program" = corvo ] && runner=(qemu-i386)
digits=${3:-$([ "$program" = corvo ] && echo 20000 || echo 200000)}
part=${4:-all}

ninja -C "$build" test_storage_checkpoint "$program" >/dev/null
if [ "$part" != programs ]; then
  time TARNEX_KILL_SWEEP=1 "${runner[@]}" "$build/tests/test_storage_checkpoint" --gtest_filter='CheckpointCrash*'
fi
[ "$part" != frames ] || exit 0

shim=-
if [ "$program" = vesk ]; then
  ninja -C "$build" kill_shim >/dev/null
  shim="$build/tests/libkill_shim.so"
fi
export KILL_RUNNER="${runner[*]}" KILL_MIN=1
layouts=("" "-swap:raid0 D1" "-swap:raid0 D1 D2" "-swap:raid3 D1 D2 D3")
stages="at:Summing+Series...:1 at:Summing+Series...:8 at:Division...:1 at:Division...:4 at:InvSqrt...:1
        at:InvSqrt...:4 at:Base+Converting::1 at:Verifying+Base:1 at:Writing+Hexadecimal:1 at:Writing+Decimal:2
        chain:Writing+Hexadecimal:1,Base+Converting::1,Verifying+Base:1,Writing+Decimal:1"
work=$(mktemp -d "${TMPDIR:-/tmp}/kill-sweep.XXXXXX")
passed=0 failed=0 n=0
while read -r line; do
  [ -n "$line" ] || continue
  # A line: the constant's words, and after a '|' the digits when they are
  # fewer (the Euler-Mascheroni sums merge many blocks in swap).
  constant=${line%%|*} d=$digits
  [ "$line" = "$constant" ] || d=$(( ${line#*|} < digits ? ${line#*|} : digits ))
  layout=${layouts[$((n % 4))]}
  n=$((n + 1))
  # shellcheck disable=SC2086
  if out=$(bash "$root/tests/app/kill_runs.sh" "$build/$program" "$shim" "$work/case$n" "$stages" "$random_kills" -- \
             custom $constant -dec:"$d" -mode:swap -M:1M $layout 2>&1); then
    passed=$((passed + 1))
    echo "passed: $constant ${layout:-(default path)}: $(grep -o 'killed [0-9]* runs' <<<"$out")"
  else
    failed=$((failed + 1))
    echo "FAILED: $constant ${layout:-(default path)}: $(tail -3 <<<"$out")"
  fi
done <<'EOF'
pi
pi -algorithm:1
e
e -algorithm:1
sqrt:2
goldenratio
arccoth:7
log:2
zeta(3)
zeta(3) -algorithm:1
lemniscate
catalan
catalan -algorithm:1
gamma|60000
gamma -algorithm:0|60000
EOF
rm -rf "$work"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

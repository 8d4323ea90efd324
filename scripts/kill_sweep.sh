#!/usr/bin/env bash
# The full crash sweep of the checkpoints: a computation of nested frames is
# killed at every point of its run (and at every pair of points across a
# resume), and every resumed run must end with the uninterrupted result and
# leave no file behind. Usage: scripts/kill_sweep.sh [vesk|corvo]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-vesk}
build="$root/build/$program"
ninja -C "$build" test_storage_checkpoint >/dev/null
runner=()
[ "$program" = corvo ] && runner=(qemu-i386)
time TARNEX_KILL_SWEEP=1 "${runner[@]}" "$build/tests/test_storage_checkpoint" --gtest_filter='CheckpointCrash*'

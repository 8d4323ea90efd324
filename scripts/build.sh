#!/usr/bin/env bash
# Builds both programs: build/vesk (64-bit) and build/corvo (32-bit).
# Usage: scripts/build.sh [--programs-only] [vesk|corvo ...]   (default: both)
#   --programs-only   the programs alone, without the tests and benchmarks
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
only_programs=0
if [ "${1:-}" = "--programs-only" ]; then
  only_programs=1
  shift
fi
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=(vesk corvo)
for p in "${programs[@]}"; do
  cmake -S "$root" -B "$root/build/$p" -G Ninja -DTARNEX_PROGRAM="$p" -DCMAKE_BUILD_TYPE=Release >/dev/null
  if [ $only_programs -eq 1 ]; then
    cmake --build "$root/build/$p" -j "$(nproc)" --target "$p"
  else
    cmake --build "$root/build/$p" -j "$(nproc)"
  fi
done

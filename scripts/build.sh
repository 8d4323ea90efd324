#!/usr/bin/env bash
# Builds both programs: build/vesk (64-bit) and build/corvo (32-bit).
# Usage: scripts/build.sh [vesk|corvo ...]   (default: both)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=(vesk corvo)
for p in "${programs[@]}"; do
  cmake -S "$root" -B "$root/build/$p" -G Ninja -DTARNEX_PROGRAM="$p" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build/$p" -j "$(nproc)"
done

#!/usr/bin/env bash
# Installs what is missing, builds both programs and runs every test of both.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" vesk corvo
status=0
for p in vesk corvo; do
  echo "=== tests of $p ==="
  (cd "$root/build/$p" && ctest --output-on-failure -j "$(nproc)" --timeout 900) || status=1
done
exit $status

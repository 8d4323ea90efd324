#!/usr/bin/env bash
# Installs what is missing, builds both programs and runs every test of both.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" vesk corvo
status=0
failed=()
for p in vesk corvo; do
  echo "=== tests of $p ==="
  if ! (cd "$root/build/$p" && ctest --output-on-failure -j "$(nproc)" --timeout 900); then
    status=1
    failed+=("$p: $(tr '\n' ' ' < "$root/build/$p/Testing/Temporary/LastTestsFailed.log" 2>/dev/null)")
  fi
done
# The failures again, where the end of a long log shows them.
for f in "${failed[@]}"; do echo "FAILED $f"; done
exit $status

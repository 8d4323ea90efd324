#!/usr/bin/env bash
# Installs what is missing, builds both programs (the programs alone: the tests
# are built by scripts/test.sh) and runs the main job of vesk:
# the Pi benchmark at a size that suits this machine (100 million digits where
# memory allows, smaller otherwise), its report and its validation file. The
# run's files (digits, validation file) go to build/run/.
# Extra arguments go to vesk instead (run from the source folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" --programs-only vesk corvo
if [ $# -gt 0 ]; then
  exec "$root/build/vesk/vesk" "$@"
fi

# The benchmark's memory need (its size screen shows it): about 0.66 GiB for
# 100m digits, 0.39 GiB for 50m, 0.25 GiB for 25m. Half a GiB more is left
# for the rest of the machine.
available_kib=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo 2>/dev/null || echo 0)
size=1M
for candidate in "100m 1200000" "50m 900000" "25m 750000"; do
  set -- $candidate
  if [ "${available_kib:-0}" -ge "$2" ]; then
    size=$1
    break
  fi
done

# From build/run, the spot check finds the tables of known digits in ../../Digits.
mkdir -p "$root/build/run"
cd "$root/build/run"
exec "$root/build/vesk/vesk" pause:-1 bench "$size"

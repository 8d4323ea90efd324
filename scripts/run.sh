#!/usr/bin/env bash
# Installs what is missing, builds both programs and runs the main job of vesk.
# Extra arguments go to vesk (default: a Pi computation with default settings).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" vesk corvo
if [ $# -eq 0 ]; then set -- about; fi
exec "$root/build/vesk/vesk" "$@"

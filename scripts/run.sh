#!/usr/bin/env bash
# Installs what is missing, builds both programs (the programs alone: the tests
# are built by scripts/test.sh) and runs the main job of vesk.
# Extra arguments go to vesk. Without any, it shows the about screen and then the
# main menu (the Pi computation joins the menu when it is built).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" --programs-only vesk corvo
if [ $# -eq 0 ]; then
  "$root/build/vesk/vesk" pause:-1 about
  exec "$root/build/vesk/vesk"
fi
exec "$root/build/vesk/vesk" "$@"

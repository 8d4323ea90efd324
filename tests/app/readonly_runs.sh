#!/bin/bash
# Runs that cannot write where they must: started from a working folder that
# cannot be written (it takes the validation file, a swap run's checkpoint and
# the default path's swap files), or asked to write the digits into one. Each
# is refused with exit code 1 and its message before anything is reserved or
# computed, and nothing is written anywhere.
#
#   readonly_runs.sh PROGRAM FOLDER [EMULATOR...]
#
# The folder FOLDER/ro is made read-only by a read-only bind mount in a mount
# namespace of its own (unshare), or, for an ordinary user without
# namespaces, by its permissions. Where neither makes it fail a write (root
# without namespaces) the test says SKIPPED.
set -u
program=$1 base=$2
shift 2
runner=("$@")
fail() { echo "FAILED: $*"; exit 1; }
skip() { echo "SKIPPED: $*"; exit 0; }

if [ -z "${READONLY_BY:-}" ]; then
  rm -rf "$base"
  mkdir -p "$base/ro" "$base/rw/out"
  if unshare -rm true 2>/dev/null; then
    READONLY_BY=mount exec unshare -rm bash "$0" "$program" "$base" "${runner[@]}"
  fi
  [ "$(id -u)" != 0 ] || skip "root without mount namespaces: no folder can be made read-only"
  chmod a-w "$base/ro"
  READONLY_BY=permissions bash "$0" "$program" "$base" "${runner[@]}"
  rc=$?
  chmod u+w "$base/ro"
  exit $rc
fi
if [ "$READONLY_BY" = mount ]; then
  mount --bind "$base/ro" "$base/ro" && mount -o remount,bind,ro "$base/ro" ||
    skip "no read-only bind mount in this namespace"
fi
if touch "$base/ro/probe" 2>/dev/null; then
  rm -f "$base/ro/probe"
  skip "the folder stays writable ($READONLY_BY)"
fi

# folder|arguments after the global options|message (an extended regular
# expression; the working folder is named as the system sees it)
here=$(cd "$base/ro" && pwd -P)
cases=(
  "ro|bench 1M|Error: Unable to write to path\.
$here"
  "ro|custom pi -dec:100000 -o ../rw/out|Error: Unable to write to path\.
$here"
  "ro|custom pi -dec:100000 -o ../rw/out/new|Error: Unable to write to path\."
  "rw|custom pi -dec:100000 -o ../ro|Error: Unable to write to path\.
\.\./ro"
  "ro|custom pi -dec:100000 -mode:swap -M:4M|Error: Unable to write to path\."
  "ro|custom pi -dec:100000 -mode:swap -M:4M -swap:raid0 ../rw/out|Error: Unable to write to path\."
  "ro|benchio -M:64M|This path is not writable\.
\(the working folder\)"
)
failed=0
for c in "${cases[@]}"; do
  folder=${c%%|*}
  rest=${c#*|}
  args=${rest%%|*}
  message=${rest#*|}
  out=$(cd "$base/$folder" && "${runner[@]}" "$program" pause:-1 colors:0 $args </dev/null 2>&1)
  rc=$?
  problem=""
  [ $rc -eq 1 ] || problem="exit code $rc, expected 1"
  [[ $out =~ $message ]] || problem="$problem; no \"$message\""
  for reject in "Reserving" "Begin Computation" "Uncaught"; do
    grep -q "$reject" <<<"$out" && problem="$problem; \"$reject\""
  done
  left=$(cd "$base" && find . -mindepth 1 | sort | tr '\n' ' ')
  [ "$left" = "./ro ./rw ./rw/out " ] || problem="$problem; left behind: $left"
  if [ -n "$problem" ]; then
    echo "FAILED: $args (from $folder): ${problem#; }"
    echo "$out"
    failed=1
  fi
done
[ $failed -eq 0 ] || exit 1
echo "PASSED ($READONLY_BY)"

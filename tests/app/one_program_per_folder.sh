#!/bin/bash
# Two programs in one working folder, or in two folders on one swap path: the
# program that computes there keeps its computation and ends with the digits
# of a run alone; the other refuses at once with exit code 1, "The file is
# being used by another process." and the folder, and disturbs nothing.
#
#   one_program_per_folder.sh PROGRAM FOLDER "CASES" -- ARGS...
#
# CASES, separated by spaces:
#   together   both started at the same moment (either may be the one)
#   half       the second half a second after the first
#   mid        the second once the first has written its checkpoint (it must
#              not resume it), then the I/O analysis on the same swap path
#   shared     two working folders, one swap path, the second after the
#              first's checkpoint (once as it is, once with a new output
#              folder, which it does not leave behind)
#   memory     the run in memory, held stopped once it has started: the same
#              run in its folder and a swap run in another folder writing
#              there (-o) are refused for its digit file and write nothing;
#              a run of e there, and of Pi into a subfolder, both finish
#   resumed    a swap run killed after its checkpoint, resumed and held
#              stopped: a run in memory in another folder writing there is
#              refused for its digit file
#   bench      a 1M benchmark held stopped: a second one in the same folder
#              is refused; the first ends with the digits of Pi
# ARGS: a swap run's command line after the program's name, without -swap,
# long enough to be alive while a second program is refused; without its
# -mode:swap and -M: options, the run in memory. RUNNER (an emulator) runs
# the program.
set -u
program=$1 base=$2 cases=$3
shift 4
args=("$@")
memory_args=()
for a in "${args[@]}"; do
  case $a in
    -mode:swap | -M:*) ;;
    *) memory_args+=("$a") ;;
  esac
done
runner=(${RUNNER:-})
busy="The file is being used by another process."
stopped=""
fail() {
  echo "FAILED: $*"
  [ -z "$stopped" ] || kill -KILL "$stopped" 2>/dev/null
  exit 1
}

rm -rf "$base"
mkdir -p "$base"
base=$(cd "$base" && pwd -P)

# Runs the program in a folder: run DIR LOG [WORDS...] (the args when none).
run() {
  local dir=$1 log=$2
  shift 2
  [ $# -gt 0 ] || set -- "${args[@]}"
  (cd "$dir" && exec "${runner[@]}" "$program" pause:-1 colors:0 "$@" </dev/null >"$log" 2>&1)
}
# The same in the background as the process itself (its id in $!, to be
# stopped or killed): start DIR LOG [WORDS...] &.
start() {
  local dir=$1 log=$2
  shift 2
  [ $# -gt 0 ] || set -- "${args[@]}"
  cd "$dir" && exec "${runner[@]}" "$program" pause:-1 colors:0 "$@" </dev/null >"$log" 2>&1
}
digit_file() { ls "$1" | grep -E ' - Dec - '; }

ref="$base/reference"
mkdir -p "$ref"
run "$ref" run.log || fail "reference run: $(tail -5 "$ref/run.log")"
reference=$(digit_file "$ref")
[ -n "$reference" ] || fail "the reference wrote no digits"

# The computing program: exit code 0, the reference's digits, nothing of the
# computation left behind, no sign of a disturbance.
check_first() {
  local dir=$1 log=$2 code=$3
  [ "$code" -eq 0 ] || fail "$dir: the computing program ended with $code: $(tail -5 "$dir/$log")"
  cmp -s "$dir/$reference" "$ref/$reference" || fail "$dir: the digits differ from a run alone"
  ! grep -qE "checkpoint and its data files have been kept|Exception|Raid-File|Flag the drive" "$dir/$log" || fail "$dir: disturbed: $dir/$log"
  local left
  left=$(find "$dir" -name 'kqr_*' -o -name 'kqf_*' -o -name '*.ksf' -o -name '*Checkpoint*' -o -name 'kqs-*')
  [ -z "$left" ] || fail "$dir: left behind: $left"
}

# The refused program: exit code 1, the message with the folder, and nothing
# read or resumed.
late=""
check_second() {
  local dir=$1 log=$2 code=$3 folder=$4
  [ "$code" -eq 1 ] || fail "$dir: the second program ended with $code$late: $(tail -5 "$dir/$log")"
  grep -qF "$busy" "$dir/$log" || fail "$dir: no \"$busy\" in $log: $(tail -5 "$dir/$log")"
  grep -qxF "$folder" "$dir/$log" || fail "$dir: the folder $folder is not named: $(tail -5 "$dir/$log")"
  ! grep -qE "unfinished computation|set aside|Summing|Reserving|Allocating" "$dir/$log" ||
    fail "$dir: the second program went on: $dir/$log"
}

# Waits until the first program has written its checkpoint.
await_checkpoint() {
  local dir=$1 pid=$2
  while [ ! -f "$dir/tarnex Checkpoint File.txt" ]; do
    kill -0 "$pid" 2>/dev/null || fail "$dir: the first program ended before its first checkpoint"
    sleep 0.01
  done
}

# Stops the program once its run has started (its digit files are held from
# then on, before its summary): hold DIR LOG PID. Until it is continued
# (release PID), whatever the second program does happens while it is live.
hold() {
  local dir=$1 log=$2 pid=$3
  until grep -q '^Constant:' "$dir/$log" 2>/dev/null; do
    kill -0 "$pid" 2>/dev/null || fail "$dir: the first program ended before its run: $(tail -5 "$dir/$log")"
    sleep 0.01
  done
  kill -STOP "$pid"
  stopped=$pid
}
release() {
  kill -CONT "$1"
  stopped=""
}

# The second program must have been refused while the first was computing:
# late tells when it was not.
still_running() {
  late=""
  kill -0 "$1" 2>/dev/null || late=" (the first program was no longer running)"
}

for c in $cases; do
  dir="$base/$c"
  mkdir -p "$dir"
  case $c in
    together)
      run "$dir" a.log &
      a=$!
      run "$dir" b.log &
      b=$!
      wait $a
      ca=$?
      wait $b
      cb=$?
      if [ $ca -eq 0 ]; then
        check_second "$dir" b.log $cb "$dir"
        check_first "$dir" a.log $ca
      else
        check_second "$dir" a.log $ca "$dir"
        check_first "$dir" b.log $cb
      fi
      ;;
    half | mid)
      run "$dir" a.log &
      a=$!
      if [ $c = half ]; then sleep 0.5; else await_checkpoint "$dir" $a; fi
      run "$dir" b.log
      cb=$?
      if [ $c = mid ]; then
        # The I/O analysis on the default path: the first program's swap path.
        run "$dir" io.log benchio -M:1M
        ci=$?
        still_running $a
        check_second "$dir" io.log $ci "$dir/kqs-00-0"
      fi
      still_running $a
      wait $a
      ca=$?
      check_second "$dir" b.log $cb "$dir"
      [ -z "$late" ] || fail "$dir: the first program had ended before the second was refused (a run too short?)"
      check_first "$dir" a.log $ca
      ;;
    shared)
      mkdir -p "$dir/w1" "$dir/w2" "$dir/swap"
      run "$dir/w1" a.log "${args[@]}" -swap:raid0 "$dir/swap" &
      a=$!
      await_checkpoint "$dir/w1" $a
      run "$dir/w2" b.log "${args[@]}" -swap:raid0 "$dir/swap"
      cb=$?
      run "$dir/w2" c.log "${args[@]}" -o digits -swap:raid0 "$dir/swap"
      cc=$?
      still_running $a
      wait $a
      ca=$?
      check_second "$dir/w2" b.log $cb "$dir/swap/kqs-00-0"
      check_second "$dir/w2" c.log $cc "$dir/swap/kqs-00-0"
      [ -z "$late" ] || fail "$dir: the first program had ended before the second was refused (a run too short?)"
      check_first "$dir/w1" a.log $ca
      [ "$(ls -A "$dir/swap")" = "" ] || fail "$dir/swap: left behind: $(ls -A "$dir/swap")"
      [ "$(ls -A "$dir/w2" | tr '\n' ' ')" = "b.log c.log " ] || fail "$dir/w2: left behind: $(ls -A "$dir/w2")"
      ;;
    memory)
      mkdir -p "$dir/other"
      start "$dir" a.log "${memory_args[@]}" &
      a=$!
      hold "$dir" a.log $a
      before=$(ls -A "$dir")
      run "$dir" b.log "${memory_args[@]}"
      cb=$?
      run "$dir/other" c.log "${args[@]}" -o "$dir"
      cc=$?
      still_running $a
      check_second "$dir" b.log $cb "$dir/$reference"
      check_second "$dir/other" c.log $cc "$dir/$reference"
      [ -z "$late" ] || fail "$dir: the first program had ended before the second was refused"
      [ "$(ls -A "$dir" | grep -vx b.log)" = "$before" ] || fail "$dir: written by a refused run: $(ls -A "$dir")"
      [ "$(ls -A "$dir/other")" = "c.log" ] || fail "$dir/other: left behind: $(ls -A "$dir/other")"
      # Other digit files, in the same folder or below it, are free.
      run "$dir" e.log custom e -dec:20000 -hex:0 -TD:1 || fail "$dir: e: $(tail -5 "$dir/e.log")"
      run "$dir" d.log "${memory_args[@]}" -o digits || fail "$dir: Pi into digits: $(tail -5 "$dir/d.log")"
      cmp -s "$dir/digits/$reference" "$ref/$reference" || fail "$dir/digits: the digits differ from a run alone"
      release $a
      wait $a
      check_first "$dir" a.log $?
      ;;
    resumed)
      mkdir -p "$dir/other"
      start "$dir" a.log &
      a=$!
      await_checkpoint "$dir" $a
      kill -KILL $a
      wait $a 2>/dev/null
      start "$dir" r.log &
      a=$!
      hold "$dir" r.log $a
      grep -q "Resuming" "$dir/r.log" || fail "$dir: not resumed: $(tail -5 "$dir/r.log")"
      run "$dir/other" b.log "${memory_args[@]}" -o "$dir"
      cb=$?
      still_running $a
      check_second "$dir/other" b.log $cb "$dir/$reference"
      [ -z "$late" ] || fail "$dir: the resumed program had ended before the second was refused"
      [ "$(ls -A "$dir/other")" = "b.log" ] || fail "$dir/other: left behind: $(ls -A "$dir/other")"
      release $a
      wait $a
      check_first "$dir" r.log $?
      ;;
    bench)
      start "$dir" a.log bench 1M &
      a=$!
      hold "$dir" a.log $a
      before=$(ls -A "$dir")
      run "$dir" b.log bench 1M
      cb=$?
      still_running $a
      check_second "$dir" b.log $cb "$dir/$reference"
      [ -z "$late" ] || fail "$dir: the first benchmark had ended before the second was refused"
      [ "$(ls -A "$dir" | grep -vx b.log)" = "$before" ] || fail "$dir: written by a refused run: $(ls -A "$dir")"
      release $a
      wait $a
      ca=$?
      [ $ca -eq 0 ] || fail "$dir: the first benchmark ended with $ca: $(tail -5 "$dir/a.log")"
      # A million digits of Pi: the start of the reference's.
      size=$(stat -c %s "$dir/$reference")
      [ "$size" -gt 1000000 ] && cmp -s -n "$size" "$dir/$reference" "$ref/$reference" ||
        fail "$dir: the benchmark's digits differ from the reference's"
      ;;
    *) fail "unknown case $c" ;;
  esac
  echo "$c: passed"
done
rm -rf "$base"
echo "PASSED"

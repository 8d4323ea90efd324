#!/bin/bash
# The I/O analysis and Test Swap Multiply stopped by SIGINT, SIGTERM or
# SIGQUIT at moments through their runs: each time the program ends by the
# signal (exit code 130, 143 or 131 in the shell) and leaves none of its swap
# files and none of the folders of its paths that are left empty, whoever
# made them; a swap folder that holds a file of the user's stays with it. A
# Test Swap Multiply that finishes leaves nothing behind either, nor does a
# run that ends in an error (a path lost during the run, or a disk too small
# for a file, the question that follows answered with Quit or unanswered), a
# swap configuration that a menu set up and no run used (replaced, or the
# input ended), or a run that was killed (SIGKILL) and then run again on the
# same paths. A computation in memory stopped before its digits are written
# leaves no new output folder, and one stopped while it writes them no
# unfinished digit file.
#
#   stop_io_runs.sh PROGRAM FOLDER DIGITS "CASES" [RUNNER...]
#
# DIGITS: the size of Test Swap Multiply, large enough to be stopped in each
# of its phases. CASES, separated by spaces, name the rows of the table
# below. RUNNER (an emulator) runs the program.
set -u
# Each program in a process group of its own: a shell without job control
# starts its background jobs with SIGINT ignored.
set -m
# A core dump of SIGQUIT would be left in the run's folder.
ulimit -c 0
program=$1 base=$2 digits=$3 cases=$4
shift 4
runner=("$@")
fail() {
  echo "FAILED: $*"
  exit 1
}

rm -rf "$base"
mkdir -p "$base"
base=$(cd "$base" && pwd -P)

# Everything in a folder, one path a line.
tree() { (cd "$1" && find . | sort); }
# What a folder is to hold after a run: what it held before but the empty
# folders of swap paths (kqs-GG-P), which every end of a run but SIGKILL
# removes, whoever made them.
expected() { (cd "$1" && find . ! \( -type d -name 'kqs-*' -empty \) | sort); }

# Test Swap Multiply from the main menu: Advanced Options, its entry, SWAP
# (answers to "Change Swap Configuration"), the size, a memory cap, the start.
swap_multiply() { printf '6\n4\n%s3\n%s\n8\n64M\n0\n' "$1" "$digits"; }
raid0_menu=$'6\n2\n2\nD1\nD2\n'

# start NAME SETUP INPUT ARGS...: runs the program in a folder of its own
# with the paths D1, D2 and D3 and what SETUP (a command) adds there before,
# INPUT on its standard input; before holds what the folder is to hold
# after the run.
start() {
  local name=$1 setup=$2 input=$3
  shift 3
  dir="$base/$name" log="$base/$name.log"
  mkdir -p "$dir/D1" "$dir/D2" "$dir/D3"
  (cd "$dir" && eval "$setup")
  before=$(expected "$dir")
  printf '%s\n' "$input" >"$base/$name.input"
  (cd "$dir" && exec "${runner[@]}" "$program" pause:-1 colors:0 "$@" <"$base/$name.input" >"$log" 2>&1) &
  pid=$!
}

# The folder holds what it is to hold (AFTER: what it holds, when given).
check_left() {
  local after=${1-$(tree "$dir")}
  [ "$after" = "$before" ] || fail "$name: left behind: $(comm -13 <(echo "$before") <(echo "$after") | tr '\n' ' ')$(
    comm -23 <(echo "$before") <(echo "$after") | sed 's/^/ removed: /' | tr '\n' ' ')"
}

# Whether the run has come to MARKER: a line of its output, or with "file:"
# a file of that pattern in its folder.
reached() {
  case $1 in
    file:*) compgen -G "$dir/${1#file:}" >/dev/null ;;
    *) grep -q -e "$1" "$log" ;;
  esac
}

# stop NAME SIGNAL MARKER DELAY SETUP INPUT ARGS...: the signal DELAY seconds
# after the run has come to MARKER.
stop() {
  local name=$1 signal=$2 marker=$3 delay=$4 i code
  shift 4
  start "$name" "$@"
  for ((i = 0; i < 6000; i++)); do
    reached "$marker" && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.01
  done
  reached "$marker" || fail "$name: \"$marker\" never came: $(tail -3 "$log")"
  sleep "$delay"
  kill -"$signal" $pid 2>/dev/null
  wait $pid 2>/dev/null
  code=$?
  local expected=130
  [ "$signal" = TERM ] && expected=143
  [ "$signal" = QUIT ] && expected=131
  [ $code -eq $expected ] || fail "$name: ended with $code, not by SIG$signal: $(tail -3 "$log")"
  check_left
}

# slowed COMMAND...: the command with the program's writes to ".partial"
# files slowed down by the shim KILL_SHIM (from the environment).
slowed() {
  [ -n "${KILL_SHIM:-}" ] || fail "$2: no KILL_SHIM to slow the writes down"
  (
    export LD_PRELOAD=$KILL_SHIM TARNEX_SLOW_PATH=.partial TARNEX_SLOW_MS=20
    "$@"
  ) || exit 1
}

# finish NAME SETUP INPUT ARGS...: a run to its end.
finish() {
  local name=$1 code
  start "$@"
  wait $pid 2>/dev/null
  code=$?
  [ $code -eq 0 ] || fail "$name: ended with $code: $(tail -3 "$log")"
  grep -q "Test Succeeded" "$log" || fail "$name: no \"Test Succeeded\": $(tail -3 "$log")"
  check_left
}

# await MARKER: until the run has come to MARKER.
await() {
  local i
  for ((i = 0; i < 6000; i++)); do
    reached "$1" && return
    kill -0 $pid 2>/dev/null || break
    sleep 0.01
  done
  reached "$1" || fail "$name: \"$1\" never came: $(tail -3 "$log")"
}

# error NAME MARKER GONE SETUP INPUT ARGS...: a run that ends in an error
# with exit code 1: once it has come to MARKER its path folder GONE (under
# the run's folder) is removed, as a drive that is lost, and the question
# that follows finds the end of the input. MARKER "-": the input ends
# before any run.
error() {
  local name=$1 marker=$2 gone=$3 code
  shift 3
  start "$name" "$@"
  if [ "$marker" != - ]; then
    await "$marker"
    rm -rf "${dir:?}/$gone"
  fi
  wait $pid 2>/dev/null
  code=$?
  [ $code -eq 1 ] || fail "$name: ended with $code, not 1: $(tail -3 "$log")"
  grep -q "Unexpected end of input." "$log" || fail "$name: not ended by the input: $(tail -3 "$log")"
  check_left
}

# killed NAME MARKER SETUP INPUT ARGS...: a run killed (SIGKILL) once it has
# come to MARKER leaves its files; the same run (command line and input) then
# runs to its end and leaves nothing of either.
killed() {
  local name=$1 marker=$2 code
  shift 2
  start "$name" "$@"
  shift 2
  await "$marker"
  kill -KILL $pid 2>/dev/null
  wait $pid 2>/dev/null
  (cd "$dir" && exec "${runner[@]}" "$program" pause:-1 colors:0 "$@" <"$base/$name.input" >"$log.again" 2>&1)
  code=$?
  [ $code -eq 0 ] || fail "$name: the run after the kill ended with $code: $(tail -3 "$log.again")"
  check_left
}

# Run in a mount namespace of its own from the run's folder: a file system of
# SIZE on D1 (it goes with the namespace), SETUP, then the folder's expected
# tree into BEFORE, the program with INPUT and what the folder holds into
# AFTER. Exit code 99: no such file system can be mounted.
on_small_disk="$(declare -f tree expected)"'
  size=$1 setup=$2 input=$3 before=$4 after=$5
  shift 5
  mount -t tmpfs -o size="$size" tmpfs D1 || exit 99
  eval "$setup"
  expected . >"$before"
  "$@" <"$input"
  code=$?
  tree . >"$after"
  exit $code'

# full NAME ANSWER SETUP: Test Swap Multiply on the path D1, a disk that holds
# the operand's file but not its transform: "Disk is Full", and the fault's
# question gets ANSWER (3: Quit; empty: the end of the input). The run ends
# with exit code 1 and leaves nothing of its own on the disk, where a file
# system that keeps what a failed allocation took would stay full. Where no
# mount namespace can be made, the row says SKIPPED.
full() {
  local name=$1 answer=$2 setup=$3 code
  dir="$base/$name" log="$base/$name.log"
  mkdir -p "$dir/D1"
  printf '%s\n' "$(swap_multiply $'6\n2\n1\nD1\n')$answer" >"$base/$name.input"
  # About twice the operand's file (8 bytes for every 19 digits), far short
  # of the transform's.
  (cd "$dir" && exec unshare -rm bash -c "$on_small_disk" - $((digits / 1250))k "$setup" "$base/$name.input" \
    "$base/$name.before" "$base/$name.after" "${runner[@]}" "$program" pause:-1 colors:0 >"$log" 2>&1)
  code=$?
  if [ ! -s "$base/$name.before" ]; then
    echo "SKIPPED $name: no mount namespace with a file system of its own: $(tail -1 "$log")"
    return
  fi
  [ $code -eq 1 ] || fail "$name: ended with $code, not 1: $(tail -3 "$log")"
  grep -q "Disk is Full" "$log" || fail "$name: the disk was not full: $(tail -3 "$log")"
  before=$(<"$base/$name.before")
  check_left "$(<"$base/$name.after")"
}

raid0=(-swap:raid0 D1 D2)
raid3=(-swap:raid3 D1 D2 D3)
for c in $cases; do
  case $c in
    # The I/O analysis on the default path (kqs-00-0 in the working folder),
    # at each of its tests; its folder is made once the memory is reserved.
    io_reserving) stop $c INT "Reserving Working Memory" 0 : "" benchio -M:128M ;;
    io_creating) stop $c TERM "Allocating I/O Buffers" 0 : "" benchio -M:128M ;;
    io_reading) stop $c INT "^Sequential Write:" 0 : "" benchio -M:128M ;;
    io_strided_write) stop $c TERM "^Sequential Read:" 0.2 : "" benchio -M:128M ;;
    io_strided_read) stop $c INT "^Threshold Strided Write:" 0 : "" benchio -M:128M ;;
    # The streaming experiment, once its two files (of default names) are made.
    io_streaming) stop $c TERM "file:kqs-00-0/kqr_0*" 0 : "" benchio -M:128M -TD:1 ;;
    # A path's folder that was there before, empty (an earlier analysis
    # was killed), goes as the end of a run removes it: at SIGINT, SIGQUIT,
    # and SIGTERM once the test file is made, from the command line and from
    # the I/O analysis's screen.
    io_folder_there) stop $c INT "^Sequential Write:" 0 "mkdir kqs-00-0" "" benchio -M:128M ;;
    io_quit_folder_there) stop $c QUIT "^Sequential Write:" 0 "mkdir kqs-00-0" "" benchio -M:128M ;;
    io_raid0_folders_there) stop $c TERM "file:D1/kqs-00-0/kqr_benchtest.sf" 0 "mkdir D1/kqs-00-0 D2/kqs-01-0" "" benchio -M:128M -TD:1 "${raid0[@]}" ;;
    io_menu_folders_there) stop $c INT "^Sequential Write:" 0 "mkdir D1/kqs-00-0 D2/kqs-01-0" $'2\n6\n2\n2\nD1\nD2\n1\n128M\n0' ;;
    # RAID 0 over two paths, one of whose folders was there with a file of its
    # own; RAID 3 over three. Their folders are made with the command line.
    io_raid0_reserving) stop $c TERM "Reserving Working Memory" 0 "mkdir D2/kqs-01-0 && echo x >D2/kqs-01-0/keep.txt" "" benchio -M:128M "${raid0[@]}" ;;
    io_raid0_streaming) stop $c INT "file:D2/kqs-01-0/kqr_0*" 0 "mkdir D2/kqs-01-0 && echo x >D2/kqs-01-0/keep.txt" "" benchio -M:128M -TD:1 "${raid0[@]}" ;;
    io_raid3_creating) stop $c INT "Allocating I/O Buffers" 0 : "" benchio -M:128M "${raid3[@]}" ;;
    io_raid3_reading) stop $c TERM "^Sequential Write:" 0 : "" benchio -M:128M "${raid3[@]}" ;;
    # Test Swap Multiply in each of its phases.
    tsm_generating) stop $c INT "Generating operand A:" 0 : "$(swap_multiply "")" ;;
    tsm_forward) stop $c TERM "Forward Transform A:" 0 : "$(swap_multiply "")" ;;
    tsm_inverse) stop $c INT "Inverse Transform C:" 0 : "$(swap_multiply "")" ;;
    tsm_raid0) stop $c TERM "Hashing operand A:" 0 "mkdir D2/kqs-01-0" "$(swap_multiply "$raid0_menu")" ;;
    # A test that finishes: nothing of it stays, nor the empty folder that
    # was there before.
    tsm_finished) finish $c : "$(swap_multiply "")" ;;
    tsm_finished_folder_there) finish $c "mkdir kqs-00-0" "$(swap_multiply "")" ;;
    # A path lost during the run: the files and folders made go, the user's
    # file stays.
    io_path_lost) error $c "^Sequential Write:" D2/kqs-01-0 "echo x >D1/keep.txt" "" benchio -M:128M "${raid0[@]}" ;;
    tsm_path_lost) error $c "Generating operand A:" D2/kqs-01-0 "echo x >D1/keep.txt" "$(swap_multiply "$raid0_menu")" ;;
    # A swap configuration that a menu set up and no run used: the input
    # ends at Test Swap Multiply's settings (Quick Configure of the default
    # path), at the I/O analysis's and at Custom Compute's in Swap Mode; a
    # configuration replaced before a test that finishes.
    tsm_input_ends) error $c - - : $'6\n4\n6\n1' ;;
    io_input_ends) error $c - - "echo x >D2/keep.txt" $'2\n6\n2\n2\nD1\nD2' ;;
    custom_input_ends) error $c - - "echo x >D2/keep.txt" $'3\n7\n2\n9\n2\n2\nD1\nD2' ;;
    tsm_reconfigured) finish $c "echo x >D2/keep.txt" "$(swap_multiply "$raid0_menu"$'6\n1\n')" ;;
    # A computation in memory stopped before it has written digits: the new
    # output folder it made goes with it.
    ram_new_output_int) stop $c INT "Begin Computation" 0.2 : "" custom pi -dec:"$digits" -hex:0 -TD:1 -o newout ;;
    ram_new_output_term) stop $c TERM "Begin Computation" 0.2 : "" custom pi -dec:"$digits" -hex:0 -TD:1 -o newout ;;
    # A computation in memory stopped while it writes its digits: the
    # unfinished digit file (".partial") goes with it.
    # Its writes to the file are slowed down (KILL_SHIM), so that the signal
    # finds the file unfinished.
    ram_partial_int) slowed stop $c INT "file:Pi - Dec - *.partial" 0 : "" custom pi -dec:"$digits" -hex:0 -TD:1 ;;
    ram_partial_term) slowed stop $c TERM "file:Pi - Dec - *.partial" 0 : "" custom pi -dec:"$digits" -hex:0 -TD:1 ;;
    # A disk too small for the transform's file: Quit at the fault's
    # question, or the end of the input there (a folder that was there
    # before, empty, goes too).
    tsm_disk_full_quit) full $c $'\n3' : ;;
    tsm_disk_full_input_ends) full $c "" "mkdir D1/kqs-00-0" ;;
    # An analysis killed while it streams: the next one on the same paths
    # clears what it left (a file of the user's stays).
    io_killed_streaming) killed $c "file:D2/kqs-01-0/kqr_0*" "echo x >D2/keep.txt" "" benchio -M:128M -TD:1 "${raid0[@]}" ;;
    # A test killed in its transform: the next one removes its files and
    # its folder.
    tsm_killed) killed $c "Forward Transform A:" : "$(swap_multiply "")" ;;
    *) fail "no case $c" ;;
  esac
done

echo PASSED

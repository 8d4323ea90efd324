#!/bin/bash
# Ctrl-C typed into the terminal of a run, as a user types it: at the main
# menu's prompt, at "Press any key to continue", and during the I/O analysis.
# Each time the program ends by the interrupt (exit code 130 in the shell),
# the terminal is left in its normal colour with its settings (echo, line
# input), and no test file or folder of the analysis stays behind.
#
#   interrupt_runs.sh PROGRAM FOLDER [RUNNER...]
#
# RUNNER (an emulator) runs the program. The terminal is the one of script(1),
# which passes the Ctrl-C on to the terminal's line discipline.
set -u
program=$1 base=$2
shift 2
runner=("$@")
fail() {
  echo "FAILED: $*"
  exit 1
}

rm -rf "$base"
mkdir -p "$base"

# interrupt NAME MARKER ARGS...: runs the program with ARGS in a folder of its
# own, types Ctrl-C once the terminal shows MARKER, and leaves in $dir/log what
# the terminal showed, then "exit-code=N" and the terminal's settings. The
# shell between survives the interrupt (a trap of its own: the program starts
# with the default action) to report them.
interrupt() {
  local name=$1 marker=$2
  shift 2
  dir="$base/$name"
  mkdir -p "$dir"
  local command i
  printf -v command '%q ' "${runner[@]}" "$program" "$@"
  {
    for ((i = 0; i < 1200; i++)); do
      grep -q -e "$marker" -e "^settings-end" "$dir/log" 2>/dev/null && break
      sleep 0.1
    done
    printf '\003'
    for ((i = 0; i < 600; i++)); do
      grep -q "^settings-end" "$dir/log" 2>/dev/null && break
      sleep 0.1
    done
  } | (cd "$dir" && SHELL=/bin/sh script -qefc \
    "trap : INT; $command; echo \"exit-code=\$?\"; stty -a; echo settings-end" log >/dev/null)
  grep -q "^settings-end" "$dir/log" || fail "$name: the shell did not report (log: $dir/log)"
  log=$(tr -d '\r' <"$dir/log")
  [[ $log == *"exit-code=130"* ]] || fail "$name: not ended by the interrupt: ${log##*exit-code=}"
  # The last colour the program chose before it ended is the normal one.
  local before=${log%exit-code=*}
  [[ $before == *$'\e['[0-9]*m* ]] || fail "$name: no colour was ever set"
  local last=${before##*$'\e['}
  [[ $last == 0m* ]] || fail "$name: left in colour ESC[${last:0:3}"
  local settings=${log##*exit-code=}
  [[ $settings =~ (^|[[:space:]])echo([[:space:]]|$) ]] || fail "$name: echo is off"
  [[ $settings =~ (^|[[:space:]])icanon([[:space:]]|$) ]] || fail "$name: line input is off"
}

# At the main menu's prompt (answers are echoed in cyan).
interrupt menu_prompt "option: "
[[ ${log%exit-code=*} == *$'\e[96m'* ]] || fail "menu_prompt: the prompt's colour was not set"

# At the pause, which reads one key without echo and without line input.
interrupt pause_key "Press any key" pause:1 about

# During the I/O analysis, whose test file is 8 times its memory.
interrupt io_analysis "Sequential Write" pause:-1 benchio -M:128M
left=$(find "$dir" -name 'kqr_*' -o -name 'kqs-*')
[ -z "$left" ] || fail "io_analysis: left behind: $left"

echo PASSED

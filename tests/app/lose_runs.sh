#!/bin/bash
# Loses a path of a RAID 3 swap storage while the run goes on (its files
# deleted, cut to nothing, or gone with their folder), at an exact moment:
# during a transfer, at a rename, a deletion, a creation or an opening of a
# swap file. One lost path is taken from parity or flagged as failed at the
# prompt, and the run ends with the digits of an uninterrupted run; a second
# lost path, or a prompt that nobody answers, ends the run with exit code 1
# and its checkpoint kept; a run that had written none leaves nothing of it.
# Never an uncaught exception, a signal or a hang.
#
#   lose_runs.sh PROGRAM SHIM FOLDER CASES -- ARGS...
#
# CASES, separated by spaces, each LOSSES@INPUT:
#   LOSSES  OP:N:PATH:HOW, several joined by commas, as TARNEX_LOSE of
#           fixtures/kill_shim.c (SHIM, preloaded), PATH one of D1 D2 D3;
#           with SHIM "-" (a program nothing can be preloaded into) the one
#           loss at:TEXT:PATH:HOW is made by this script as soon as the
#           program has printed TEXT ('+' stands for a space)
#   INPUT   1: "1" answers every question (flag the drive as failed);
#           none: the input is empty; term: nobody answers the question,
#           and the run gets SIGTERM there (with SHIM only)
# ARGS: the command line after the program's name (the swap paths D1, D2
# and D3 are made in each run's folder). KILL_RUNNER (an emulator) runs the
# program.
set -u
program=$1 shim=$2 base=$3 cases=$4
shift 5
args=("$@")
runner=(${KILL_RUNNER:-})
. "$(dirname "$0")/swap_run_helpers.sh"
checkpoint="tarnex Checkpoint File.txt"
answers='1\n1\n1\n1\n1\n1\n'

rm -rf "$base"
mkdir -p "$base"
run() {  # run DIR LOG INPUT
  (cd "$1" && printf "$3" | timeout 300 "${runner[@]}" "$program" pause:-1 "${args[@]}" >"$2" 2>&1)
}
# Nothing of the run is left but its digits and logs.
clean() {
  local left
  left=$(find "$1" -name 'kqr_*' -o -name '*.ksf' -o -name '*Checkpoint*' -o -name '*.partial' -o -name 'kqs-*')
  [ -z "$left" ] || fail "$1: left behind: $left"
}
sound() {  # sound DIR LOG: ended by the program's own handling
  ! grep -aqE "Uncaught|FATAL|terminate called|Segmentation" "$1/$2" || fail "$1: $(grep -aE "Uncaught|FATAL|terminate" "$1/$2")"
}

ref="$base/reference"
fresh "$ref"
run "$ref" run.log "" || fail "reference run: $(tail -5 "$ref/run.log")"
[ -n "$(digit_files "$ref")" ] || fail "the reference wrote no digits"

# Runs the program with the losses made; its exit code.
lossy_run() {
  local dir=$1 losses=$2 input=$3
  if [ "$input" = term ]; then
    # The input stays open, unanswered, until the run has been stopped.
    mkfifo "$dir/input"
    (cd "$dir" && exec env TARNEX_LOSE="$losses" LD_PRELOAD="$shim" "$program" pause:-1 "${args[@]}" \
       <input >run.log 2>&1) &
    local pid=$! code
    exec 3>"$dir/input"
    while kill -0 $pid 2>/dev/null && ! grep -aq "What do you wish to do?" "$dir/run.log" 2>/dev/null; do sleep 0.01; done
    kill -TERM $pid 2>/dev/null
    wait $pid
    code=$?
    exec 3>&-
    rm -f "$dir/input"
    return $code
  fi
  if [ "$shim" != "-" ]; then
    (cd "$dir" && printf "$input" | TARNEX_LOSE=$losses LD_PRELOAD="$shim" timeout 300 "$program" pause:-1 \
       "${args[@]}" >run.log 2>&1)
    return
  fi
  local point=${losses#at:}
  local how=${point##*:}
  point=${point%:*}
  local path=${point##*:} text=${point%:*}
  text=${text//+/ }
  (cd "$dir" && printf "$input" | exec timeout 300 "${runner[@]}" "$program" pause:-1 "${args[@]}" >run.log 2>&1) &
  local pid=$!
  while kill -0 $pid 2>/dev/null; do
    if [ -f "$dir/run.log" ] && tr '\r' '\n' <"$dir/run.log" | grep -qF -- "$text"; then
      case $how in
        delete) find "$dir/$path" -type f -delete ;;
        # -c: a file the program deletes meanwhile is not made again, empty.
        truncate) find "$dir/$path" -type f -exec truncate -c -s 0 {} + ;;
        folder) rm -rf "$dir/$path"/kqs-* ;;
      esac
      echo "kill_shim: lost $path ($how) at $text" >>"$dir/lost.log"
      break
    fi
    sleep 0.01
  done
  wait $pid
}

i=0
for case in $cases; do
  i=$((i + 1))
  dir="$base/case$i"
  losses=${case%@*} input=${case##*@}
  case $input in
    1) input=$answers ;;
    term) ;;
    *) input="" ;;
  esac
  fresh "$dir"
  lossy_run "$dir" "$losses" "$input"
  rc=$?
  term=0
  if [ "$input" = term ]; then
    # Ended by the signal at the question, as by its unanswered end.
    [ $rc -eq 143 ] || fail "$case: exit code $rc, not ended by SIGTERM at the question: $(tail -5 "$dir/run.log")"
    rc=1 term=1
  fi
  sound "$dir" run.log
  made=$(cat "$dir/run.log" "$dir/lost.log" 2>/dev/null | grep -ac "kill_shim: lost")
  wanted=$(($(tr -cd , <<<"$losses" | wc -c) + 1))
  [ "$made" -eq "$wanted" ] || fail "$case: $made of $wanted losses made (is the moment within the run?)"
  if [ $rc -eq 0 ]; then
    same_digits "$dir" || fail "$case: exit code 0 with other digits"
    clean "$dir"
    echo "$case: finished ($(grep -acF "option: " "$dir/run.log") questions, $(grep -ac "Recovering from parity" "$dir/run.log") repairs from parity)"
  elif [ $rc -eq 1 ]; then
    # Only an unanswered question ends a run that has lost one path.
    [ $term -eq 1 ] || grep -aq "Unexpected end of input." "$dir/run.log" ||
      fail "$case: exit code 1: $(tail -5 "$dir/run.log")"
    # Stopped before its first checkpoint: nothing could resume from its
    # files, and none of them is left.
    [ -f "$dir/$checkpoint" ] || clean "$dir"
    if [ "$wanted" -gt 1 ]; then
      grep -aq "This raid group can tolerate 0 more failures." "$dir/run.log" ||
        fail "$case: a second lost path ended the run unasked: $(tail -5 "$dir/run.log")"
      if [ -f "$dir/$checkpoint" ]; then
        # Kept: its start stops the same way (the two paths are still lost).
        run "$dir" resume.log "$answers"
        rc=$?
        sound "$dir" resume.log
        [ $rc -eq 1 ] || fail "$case: the resume ended with $rc"
      fi
      echo "$case: stopped at the second lost path"
    else
      # The run stops at the question with its checkpoint (if it had written
      # one); answered, it finishes.
      run "$dir" again.log "$answers" || fail "$case: the start after the question: $(tail -5 "$dir/again.log")"
      sound "$dir" again.log
      same_digits "$dir" || fail "$case: the start after the question wrote other digits"
      clean "$dir"
      echo "$case: stopped at the question, then finished"
    fi
  else
    fail "$case: exit code $rc: $(tail -5 "$dir/run.log")"
  fi
done
rm -rf "$base"
echo "PASSED"

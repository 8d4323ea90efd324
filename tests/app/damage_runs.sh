#!/bin/bash
# Damages what a killed swap-mode run left on disk, then starts the program
# again: it either resumes to the digits of an uninterrupted run or stops
# with an error and exit code 1, the checkpoint and its data files left as
# they were (and with the damage undone, the run then resumes to the same
# digits). Never wrong digits, a signal or a hang.
#
#   damage_runs.sh PROGRAM SHIM FOLDER KILL CASES -- ARGS...
#
# KILL: the stage to kill the run at, TEXT:k as in kill_runs.sh (with SHIM
# "-" the run is killed as soon as its output holds TEXT). CASES, separated
# by spaces:
#   data_byte     one byte flipped in a checkpoint data file
#   data_words    a checkpoint data file holding another one's bytes
#   data_missing  a checkpoint data file deleted (on one path)
#   data_short    a checkpoint data file cut to half its size
#   text_byte     one byte of the checkpoint file changed
#   text_number   a number of the checkpoint file changed (the step)
#   text_short    the checkpoint file cut to half its size
#   path_lost     everything on the second path gone (RAID 3: flagged as
#                 failed at the prompt, the run finishes)
#   path_failed   the second path fails during the run and is flagged as
#                 failed, the run is killed later and resumes without it
#                 (needs the shim)
#   parity_failed the same with the third path (RAID 3: the parity)
#   output_gone   the output folder (-o D3/out) removed: the resume makes
#                 it again
#   output_parent_gone  its parent (D3) removed as well: refused with the
#                 folder named
# ARGS: the command line after the program's name (the swap paths D1, D2
# and D3 are made in each run's folder). KILL_RUNNER (an emulator) runs the
# program.
set -u
program=$1 shim=$2 base=$3 kill_point=$4 cases=$5
shift 6
args=("$@")
runner=(${KILL_RUNNER:-})
. "$(dirname "$0")/swap_run_helpers.sh"
checkpoint="tarnex Checkpoint File.txt"

rm -rf "$base"
mkdir -p "$base"
# The checkpoint and the data files it names, with their contents (data
# files of a checkpoint that was never written are garbage, and go).
state() {
  (cd "$1" && md5sum "$checkpoint" &&
     find . -name '*.ksf' | sort | while read -r f; do
       ! grep -qaF "$(basename "$f")" "$checkpoint" || md5sum "$f"
     done)
}
run() {  # run DIR LOG [INPUT]
  (cd "$1" && printf "${3:-}" | timeout 300 "${runner[@]}" "$program" pause:-1 "${args[@]}" >"$2" 2>&1)
}

ref="$base/reference"
fresh "$ref"
run "$ref" run.log || fail "reference run: $(tail -5 "$ref/run.log")"
[ -n "$(digit_files "$ref")" ] || fail "the reference wrote no digits"

# Kills a run at the stage; with FAIL set (D2 or D3), that path fails first.
killed_run() {
  local dir=$1 text=${kill_point%%:*} after=0
  text=${text//+/ }
  [ "$kill_point" = "${kill_point#*:}" ] || after=${kill_point#*:}
  fresh "$dir"
  if [ "$shim" != "-" ]; then
    (cd "$dir" && printf "${FAIL:+1\n}" | env TARNEX_KILL_TEXT="$text" TARNEX_KILL_AFTER="$after" \
       ${FAIL:+TARNEX_FAIL_PATH=/$FAIL/ TARNEX_FAIL_AFTER=2} LD_PRELOAD="$shim" "$program" pause:-1 "${args[@]}" \
       >killed.log 2>&1)
    [ $? -eq 137 ] || fail "$dir: not killed at $kill_point"
    return
  fi
  (cd "$dir" && exec "${runner[@]}" "$program" pause:-1 "${args[@]}" </dev/null >killed.log 2>&1) &
  local pid=$!
  while kill -0 $pid 2>/dev/null; do
    if tr '\r' '\n' <"$dir/killed.log" | grep -qF -- "$text"; then kill -9 $pid 2>/dev/null && break; fi
    sleep 0.01
  done
  wait $pid 2>/dev/null
  [ -f "$dir/$checkpoint" ] || fail "$dir: no checkpoint at $kill_point"
}

# A data file of the checkpoint (a path's part of it) and the path of
# another one.
data_file() { find "$1" -name '*.ksf' | sort | sed -n "${2:-1}p"; }

for case in $cases; do
  dir="$base/$case"
  FAIL=
  [ "$case" = path_failed ] && FAIL=D2
  [ "$case" = parity_failed ] && FAIL=D3
  killed_run "$dir"
  [ -f "$dir/$checkpoint" ] || fail "$case: no checkpoint"
  rm -rf "$dir.saved"
  cp -a "$dir" "$dir.saved"
  input=""
  case $case in
    data_byte)
      f=$(data_file "$dir")
      printf '\x5a' | dd of="$f" bs=1 seek=100 conv=notrunc status=none ;;
    data_words)
      f=$(data_file "$dir" 1) g=$(data_file "$dir" 2)
      [ -n "$g" ] || fail "$case: only one data file"
      cp "$g" "$f" ;;
    data_missing) rm "$(data_file "$dir")" ;;
    data_short)
      f=$(data_file "$dir")
      truncate -s $(($(stat -c %s "$f") / 2)) "$f" ;;
    text_byte) sed -i 's/Chudnovsky/Chudnovskz/; s/NormalFloatSessionS/NormalFloatSessionZ/' "$dir/$checkpoint" ;;
    text_number) sed -i '0,/^Step:\t\([0-9]\)/s//Step:\t9/' "$dir/$checkpoint" ;;
    text_short) truncate -s $(($(stat -c %s "$dir/$checkpoint") / 2)) "$dir/$checkpoint" ;;
    path_lost)
      rm -rf "$dir"/D2/*
      input='1\n1\n1\n1\n' ;;
    output_gone) rm -rf "$dir/D3/out" ;;
    output_parent_gone) rm -rf "$dir/D3" ;;
    path_failed | parity_failed)
      grep -q "Status     :	-1" "$dir/$checkpoint" || fail "$case: the checkpoint holds no failed path" ;;
    *) fail "unknown case $case" ;;
  esac
  [ "$case" = path_lost ] || cmp -s "$dir/$checkpoint" "$dir.saved/$checkpoint" || [ "${case#text}" != "$case" ] ||
    fail "$case: the damage changed the checkpoint file"
  before=$(state "$dir")
  run "$dir" resume.log "$input"
  rc=$?
  if [ $rc -eq 0 ]; then
    same_digits "$dir" || fail "$case: exit code 0 with other digits"
    [ -f "$dir/$checkpoint" ] && fail "$case: exit code 0 and the checkpoint is left"
    [ -n "$FAIL" ] && grep -q "option:" "$dir/resume.log" && fail "$case: the failed path was asked about"
    echo "$case: resumed to the same digits"
  elif [ $rc -eq 1 ]; then
    [ -n "$FAIL" ] && fail "$case: the resume stopped: $(tail -5 "$dir/resume.log")"
    [ "$(state "$dir")" = "$before" ] || fail "$case: the checkpoint or its data changed"
    grep -qE "Cannot resume|Checksum Mismatch|Header not found|parity mismatch|Raid-File|Unexpected end of input|Unable to write to path\.$" \
      "$dir/resume.log" || fail "$case: exit code 1 without an error: $(tail -5 "$dir/resume.log")"
    [ "$case" != output_parent_gone ] || grep -qxF "D3/out" "$dir/resume.log" ||
      fail "$case: the folder is not named: $(tail -5 "$dir/resume.log")"
    echo "$case: stopped ($(grep -aoE "Cannot resume[^.]*\.|Checksum Mismatch|Header not found|parity mismatch|Raid-File operation has failed|Unable to write to path\." "$dir/resume.log" | head -1))"
    # The damage undone, nothing was lost.
    rm -rf "$dir"
    mv "$dir.saved" "$dir"
    run "$dir" again.log || fail "$case: the undamaged checkpoint did not resume: $(tail -5 "$dir/again.log")"
    same_digits "$dir" || fail "$case: the undamaged checkpoint resumed to other digits"
  else
    fail "$case: exit code $rc: $(tail -5 "$dir/resume.log")"
  fi
  rm -rf "$dir" "$dir.saved"
done
rm -rf "$base"
echo "PASSED"

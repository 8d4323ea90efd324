# Runs the real program and checks exit codes and what it prints.
string(ASCII 27 _escape)
set(_about "tarnex is a number crunching program that can compute")
set(_disclaimer "damage that may unintentionally be caused through its use\\.")
if(TARNEX_PROGRAM STREQUAL "vesk")
  set(_tuning "Tuning:  Linux - x64 ADX ~ Tolva\n")
else()
  set(_tuning "Tuning:  Linux - x86\n")
endif()

# program_test(<name> CODE <n> [ARGS ...] [INPUT ...] [EXPECT ...] [REJECT ...] [EMULATOR ...])
function(program_test name)
  cmake_parse_arguments(P "" "CODE" "ARGS;INPUT;EXPECT;REJECT;EMULATOR" ${ARGN})
  list(JOIN P_ARGS "@@" args)
  list(JOIN P_EXPECT "@@" expect)
  list(JOIN P_REJECT "@@" reject)
  if(NOT DEFINED P_EMULATOR)
    set(P_EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
  list(JOIN P_EMULATOR "@@" emulator)
  set(defs "-DPROGRAM=$<TARGET_FILE:${TARNEX_PROGRAM}>" "-DEMULATOR=${emulator}"
           "-DARGS=${args}" "-DCODE=${P_CODE}" "-DEXPECT=${expect}" "-DREJECT=${reject}" "-DNAME=${name}")
  if(DEFINED P_INPUT)
    list(JOIN P_INPUT "@@" input)
    list(APPEND defs "-DINPUT=${input}")
  endif()
  add_test(NAME program.${name}
           COMMAND ${CMAKE_COMMAND} ${defs} -P ${CMAKE_CURRENT_SOURCE_DIR}/app/check_program.cmake)
  # The stress test runs at the lowest priority: beside other tests it may get
  # almost no processor time, so it runs alone.
  set_tests_properties(program.${name} PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE)
endfunction()

program_test(about CODE 0 ARGS about
             EXPECT "\n\ntarnex\n\nVersion: 1\\.0\\.0 Build 1000\n" "${_about}" "Disclaimer:" "${_disclaimer}")
program_test(about_quiet_plain CODE 0 ARGS pause:-1 colors:0 about x y
             EXPECT "${_about}" "${_disclaimer}" REJECT "${_escape}" "Enter your choice:")
program_test(about_then_global_word_ignored CODE 0 ARGS about pause:1 EXPECT "${_about}")

# On a processor without AVX2 (emulated) vesk reaches its feature check, warns
# and goes on: nothing before the check may use the kernels' instructions.
if(TARNEX_PROGRAM STREQUAL "vesk")
  find_program(QEMU_X86_64 qemu-x86_64 REQUIRED)
  program_test(old_processor_warns CODE 0 ARGS pause:-1 about EMULATOR ${QEMU_X86_64} -cpu Nehalem
               EXPECT "Checking processor/OS features\\.\\.\\." "\nWarning:\n"
                      "Proceeding may cause the program to crash\\." "${_about}")
  program_test(new_processor_does_not_warn CODE 0 ARGS pause:-1 about
               EXPECT "Checking processor/OS features\\.\\.\\." "${_about}" REJECT "Warning:")
endif()

# The main menu: one choice read from standard input, the chosen action, the end.
program_test(menu_about CODE 0 INPUT 7
             EXPECT "tarnex v1\\.0\\.0 Build 1000 +\\(" "${_tuning}"
                    "  0         Benchmark Pi  \\(all in ram\\)\n" "  7         About\n\n\nEnter your choice:\noption: "
                    "${_about}"
             REJECT "Enter your choice:.*Enter your choice:")
# Choices out of range ask again.
program_test(menu_asks_again CODE 0 ARGS pause:-1 INPUT 8 9 -3 12 7 7
             EXPECT "(option: option: option: option: option: )" "${_about}" REJECT "option: option: option: option: option: option: " "${_about}.*${_about}")
program_test(menu_end_of_input CODE 1 INPUT 99
             EXPECT "Unexpected end of input\\." REJECT "${_about}")

# Unknown mode words end the run with exit code 1.
program_test(unknown_mode CODE 1 ARGS frobnicate:3 EXPECT "Invalid Parameter: frobnicate\n" REJECT "${_about}")
program_test(mode_words_case_sensitive CODE 1 ARGS pause:-1 About EXPECT "Invalid Parameter: About\n")
program_test(global_option_is_not_a_mode CODE 1 ARGS colors:0 Pause:1 EXPECT "Invalid Parameter: Pause\n")

# The component stress tester. A passing test runs until it is stopped: it is
# watched for a few seconds, long enough for every chosen component to pass once.
function(stress_run_test name seconds)
  cmake_parse_arguments(P "" "" "ARGS;EXPECT;REJECT" ${ARGN})
  list(JOIN P_ARGS "@@" args)
  list(JOIN P_EXPECT "@@" expect)
  list(JOIN P_REJECT "@@" reject)
  add_test(NAME program.${name}
           COMMAND ${CMAKE_COMMAND} "-DPROGRAM=$<TARGET_FILE:${TARNEX_PROGRAM}>"
                   "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" "-DARGS=${args}" "-DSECONDS=${seconds}"
                   "-DEXPECT=${expect}" "-DREJECT=${reject}"
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/bench/stress/check_stress_run.cmake)
  # The stress test runs at the lowest priority: beside other tests it may get
  # almost no processor time, so it runs alone.
  set_tests_properties(program.${name} PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE)
endfunction()
if(TARNEX_PROGRAM STREQUAL "vesk")
  # Its output is a pipe: one line per result, no progress drawn in place.
  stress_run_test(stress_passes 14 ARGS stress -M:256M -T:8 -D:2 BKT FFT VST N64
                  EXPECT "Reserving Working Memory\\.\\.\\. +256 MiB"
                         "Iteration: 0" "\nBKT Test: Passed" "\nFFT Test: Passed" "\nVST Test: Passed" "\nN64 Test: Passed"
                  REJECT "Failed" "not available" "Stopping test" "\r" "${_escape}" "Preparing" "Running Test")
else()
  stress_run_test(stress_passes 30 ARGS stress -M:8M -T:2 -D:1 BKT VST N64
                  EXPECT "Iteration: 0" "\nBKT Test: Passed" "\nVST Test: Passed" "\nN64 Test: Passed"
                  REJECT "Failed" "not available" "Stopping test" "\r" "${_escape}" "Preparing" "Running Test")
endif()
# The hybrid NTT, reached by its code in both programs.
if(TARNEX_PROGRAM STREQUAL "vesk")
  stress_run_test(stress_hnt_passes 8 ARGS stress -M:64M -T:4 -D:1 HNT
                  EXPECT "Iteration: 0" "HNT Test: Passed" REJECT "Failed" "not available" "Stopping test")
else()
  # 4 MiB: the emulator runs the x87 products of the long points slowly.
  stress_run_test(stress_hnt_passes 8 ARGS stress -M:4M -T:2 -D:1 HNT
                  EXPECT "Iteration: 0" "HNT Test: Passed" REJECT "Failed" "not available" "Stopping test")
endif()
program_test(stress_negative_memory CODE 1 ARGS stress -M:-1G BKT EXPECT "Invalid memory size: -M:-1G" REJECT "Reserving")
program_test(stress_unknown_option CODE 1 ARGS stress -X:3 EXPECT "Invalid Parameter: -X\n" REJECT "Reserving")
# A component only the other program has is named and said to be missing
# here; with nothing else named there is nothing to run.
if(TARNEX_PROGRAM STREQUAL "corvo")
  program_test(stress_component_of_the_other_program CODE 1 ARGS stress -M:16M -T:1 -D:1 C17
               EXPECT "Algorithm C17 is not available in this program\\.\n" "Nothing was run\\. Stopping test\\.\\.\\."
               REJECT "Passed" "Invalid Parameter")
endif()
# Nothing fits: every row is skipped and the test ends instead of looping.
program_test(stress_nothing_fits CODE 1 ARGS stress -M:1K -T:0 BKT
             EXPECT "BKT Test: Insufficient memory to run this test\\.\n" "Nothing was run\\. Stopping test\\.\\.\\."
             REJECT "Passed" "FFT Test" "Iteration: 1")
program_test(menu_stress_tester CODE 1 INPUT 1 1 1K 0
             EXPECT "\nComponent Stress Tester\n" "   0  Start Stress-Testing!" "Nothing was run\\. Stopping test\\.\\.\\."
             REJECT "Passed")

# Resuming an unfinished computation at start-up: the checkpoint in the
# working folder is announced and verified before any mode word is looked at,
# and left as it was.
add_executable(checkpoint_fixture app/fixtures/checkpoint_fixture.cpp)
target_link_libraries(checkpoint_fixture PRIVATE tarnex_app)
function(resume_test name kind)
  cmake_parse_arguments(P "" "CODE" "ARGS;EXPECT;REJECT" ${ARGN})
  list(JOIN P_ARGS "@@" args)
  list(JOIN P_EXPECT "@@" expect)
  list(JOIN P_REJECT "@@" reject)
  add_test(NAME program.resume_${name}
           COMMAND ${CMAKE_COMMAND} "-DPROGRAM=$<TARGET_FILE:${TARNEX_PROGRAM}>"
                   "-DFIXTURE=$<TARGET_FILE:checkpoint_fixture>" "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
                   "-DKIND=${kind}" "-DARGS=${args}" "-DCODE=${P_CODE}" "-DEXPECT=${expect}" "-DREJECT=${reject}"
                   "-DNAME=${name}" -P ${CMAKE_CURRENT_SOURCE_DIR}/app/check_resume.cmake)
  set_tests_properties(program.resume_${name} PROPERTIES TIMEOUT 120)
endfunction()
set(_found "An unfinished computation has been found\\.\nResuming\\.\\.\\.\n")
resume_test(valid valid CODE 1 ARGS about EXPECT "${_found}(.|\n)*Unexpected end of string\\." REJECT "${_about}")
# A resume that cannot go on names the checkpoint file by its full path and
# says how to give the computation up.
set(_give_up "\nThis folder holds an unfinished computation, which the program resumes at every start here:\n"
             "    /[^\n]*/resume-[a-z_]+/tarnex Checkpoint File\\.txt\n"
             "To give the computation up, delete that file and its swap folders \\(")
string(CONCAT _give_up ${_give_up})
resume_test(corrupt corrupt CODE 1
            EXPECT "${_found}(.|\n)*Checksum Mismatch\\. Checkpoint file is corrupted\\.\n(.|\n)*${_give_up}kqs-\\*\\)\\.")
resume_test(no_header no-header CODE 1 ARGS pause:-1 about
            EXPECT "${_found}(.|\n)*Header not found\\.\n(.|\n)*${_give_up}kqs-\\*\\)\\." REJECT "${_about}")
resume_test(other_version other-version CODE 1
            EXPECT "${_found}(.|\n)*Cannot resume computation\\. The version does not match\\."
            REJECT "Checksum")
resume_test(none none CODE 0 ARGS about EXPECT "${_about}" REJECT "unfinished computation")
# A run on the default path checkpointed by an earlier version (no drive
# groups in its settings) resumes on the default path.
resume_test(default_path default-path CODE 0 ARGS about
            EXPECT "${_found}" "Swap Configuration: +One path at:  kqs-00-0\n" "Validation File: " REJECT "${_about}")
# The command line that started the computation, run again (its tasks and
# memory as the user likes), is answered by the resume; another one is set
# aside for it, and the user is told so.
set(_set_aside "The command line is set aside: an unfinished computation in this folder is resumed first\\.\n"
               "Start the program again once it has finished to run the command line\\.\n")
string(CONCAT _set_aside ${_set_aside})
resume_test(same_command_line default-path CODE 0 ARGS pause:-1 custom pi -dec:10000 -TD:2 -mode:swap -M:64M
            EXPECT "${_found}" "Validation File: " REJECT "set aside" "once it has finished")
resume_test(other_command_line default-path CODE 0 ARGS pause:-1 custom pi -dec:20000 -mode:swap
            EXPECT "${_found}\n+${_set_aside}" "Validation File: ")
# Checkpoints whose hash is right but whose values no run writes: refused
# before anything is computed, the checkpoint left as it was.
set(_refused "${_found}(.|\n)*Cannot resume computation\\. The checkpoint holds an invalid value: ")
resume_test(bad_tasks bad-tasks CODE 1 EXPECT "${_refused}tasks 0\n" REJECT "Summing Series")
resume_test(bad_digits bad-digits CODE 1 EXPECT "${_refused}precision 7\n" REJECT "Summing Series")
resume_test(bad_framework bad-framework CODE 1 EXPECT "${_refused}framework \"nonesuch\"" REJECT "Summing Series")
resume_test(bad_groups bad-groups CODE 1 EXPECT "${_refused}drive groups 99\n" REJECT "Summing Series")
resume_test(bad_min_io bad-min-io CODE 1 EXPECT "${_refused}minimum I/O 1099511627777\n(.|\n)*${_give_up}kqs-\\*\\)\\."
            REJECT "Summing Series")
resume_test(bad_step bad-step CODE 1 EXPECT "${_refused}NormalFloatSessionS::run\\(\\) at step 9" REJECT "Summing Series")
resume_test(bad_block bad-block CODE 1 EXPECT "${_refused}BSS_P2B3_Type0::S_PSR\\(\\) at block 40" REJECT "Division")
resume_test(bad_euler_step bad-euler-step CODE 1
            EXPECT "${_refused}Series_EulerGamma_BM_AB::S_PSR\\(\\) at step 3" REJECT "Division")
resume_test(bad_euler_block bad-euler-block CODE 1
            EXPECT "${_refused}Series_EulerGamma_BM_AB::S_PSR\\(\\) at block 4000" REJECT "Division")

# Swap runs killed at the n-th write, rename or unlink of a file (a preloaded
# shim) and at random times, then restarted until they finish: the digits
# equal an uninterrupted run's byte for byte. (corvo is linked statically:
# nothing can be preloaded into it; its kill tests run in test_constants.)
if(TARNEX_PROGRAM STREQUAL "vesk")
  add_library(kill_shim SHARED app/fixtures/kill_shim.c)
  target_link_libraries(kill_shim PRIVATE dl)
  foreach(case
      "pi@@write:2 write:5 write:9 write:14 write:19 rename:2 rename:6 rename:10 rename:14 unlink:4 unlink:10 unlink:19@@custom@@pi@@-dec:100000"
      "arccoth@@write:2 write:5 write:8 write:11 write:14 rename:2 rename:5 rename:8 unlink:3 unlink:7 unlink:11 unlink:14@@custom@@arccoth:7@@-dec:100000"
      "e@@write:2 write:4 write:6 write:8 write:10 write:12 rename:2 rename:5 rename:8 unlink:2 unlink:5 unlink:8 unlink:11@@custom@@e@@-dec:100000"
      "gamma@@write:3 write:10 write:18 write:26 write:34 write:42 write:50 rename:4 rename:12 rename:20 rename:30 unlink:6 unlink:20 unlink:35 unlink:50@@custom@@gamma@@-algorithm:1@@-dec:100000"
      "gamma_refined@@write:3 write:10 write:18 write:26 write:34 write:42 write:50 rename:4 rename:12 rename:15 rename:20 unlink:6 unlink:20 unlink:35 unlink:50@@custom@@gamma@@-algorithm:0@@-dec:100000"
      "catalan@@write:10 write:60 write:120 write:180 rename:10 rename:80 rename:160 rename:240 unlink:30 unlink:150 unlink:290@@custom@@catalan@@-algorithm:1@@-dec:100000")
    string(REPLACE "@@" ";" words "${case}")
    list(POP_FRONT words name points)
    add_test(NAME program.kill_${name}
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/app/kill_runs.sh $<TARGET_FILE:${TARNEX_PROGRAM}>
                     $<TARGET_FILE:kill_shim> ${CMAKE_CURRENT_BINARY_DIR}/kill-${name} "${points}" 2 --
                     ${words} -mode:swap -M:1M -swap:raid0 D1 D2)
    # The Euler-Mascheroni runs merge hundreds of blocks in swap, each step a
    # durable checkpoint whose numbers are read back for their hash: on a busy
    # disk these take minutes.
    set_tests_properties(program.kill_${name} PROPERTIES TIMEOUT 900 PASS_REGULAR_EXPRESSION "PASSED")
  endforeach()
endif()

# Swap runs killed as they enter each stage (the series, the division, the
# square root, the radix conversion, its check, the digit writing), and one
# run killed again and again across its resumes, on every kind of storage:
# the default path, RAID 0 over one and two paths, RAID 3 over three; one at
# the largest minimum I/O size a run starts with (1 TiB, 2 TiB globally).
# Each resumes to the digits of an uninterrupted run. vesk preloads the shim,
# which kills at the k-th file write after the stage's label; corvo (static,
# emulated) is killed as soon as its output shows the label.
if(TARNEX_PROGRAM STREQUAL "vesk")
  set(_kill_shim $<TARGET_FILE:kill_shim>)
  set(_kill_digits 100000)
else()
  set(_kill_shim -)
  set(_kill_digits 20000)
endif()
set(_series "at:Summing+Series...:3")
set(_output "at:Base+Converting::1 at:Verifying+Base:1 at:Writing+Decimal:2 at:Writing+Hexadecimal:1")
foreach(case
    "pi_default|${_series} at:Division...:2 at:InvSqrt...:2 ${_output} chain:Division...:1,InvSqrt...:1,Verifying+Base:1,Writing+Hexadecimal:1|custom@@pi"
    "e_raid0_one_path|at:Division...:2 chain:Summing+Series...:6,Division...:1,Base+Converting::1|custom@@e@@-swap:raid0@@D1"
    "sqrt_raid3|at:InvSqrt...:6 at:Writing+Decimal:2 chain:InvSqrt...:3,Verifying+Base:1|custom@@sqrt:2@@-swap:raid3@@D1@@D2@@D3"
    "goldenratio_raid0_two_paths|at:InvSqrt...:2 at:Verifying+Base:1|custom@@goldenratio@@-swap:raid0@@D1@@D2"
    "log_raid3|${_series} at:Division...:2|custom@@log:2@@-swap:raid3@@D1@@D2@@D3"
    "zeta3_default|${_series} at:Writing+Hexadecimal:1|custom@@zeta(3)"
    "lemniscate_raid0_one_path|at:Division...:2 at:Base+Converting::1|custom@@lemniscate@@-swap:raid0@@D1"
    "ramanujan_raid3|${_series} at:InvSqrt...:1|custom@@pi@@-algorithm:1@@-swap:raid3@@D1@@D2@@D3"
    "pi_largest_min_io_raid0_two_paths|chain:Division...:1,InvSqrt...:1|custom@@pi@@-minIO:1T@@-swap:raid0@@D1@@D2")
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 points)
  list(GET parts 2 words)
  string(REPLACE "@@" ";" words "${words}")
  # The options right after the constant: before the swap paths, which take
  # the rest of the line, and with "-mode:swap" before the row's swap options.
  list(INSERT words 2 -dec:${_kill_digits} -mode:swap -M:1M)
  if(NOT TARNEX_PROGRAM STREQUAL "vesk"
     AND NOT name MATCHES "^(pi_default|sqrt_raid3|e_raid0_one_path|pi_largest_min_io_raid0_two_paths)$")
    continue()
  endif()
  add_test(NAME program.kill_stages_${name}
           COMMAND ${CMAKE_COMMAND} -E env "KILL_RUNNER=${CMAKE_CROSSCOMPILING_EMULATOR}" KILL_MIN=2
                   bash ${CMAKE_CURRENT_SOURCE_DIR}/app/kill_runs.sh $<TARGET_FILE:${TARNEX_PROGRAM}> ${_kill_shim}
                   ${CMAKE_CURRENT_BINARY_DIR}/kill-stages-${name} "${points}" 0 -- ${words})
  set_tests_properties(program.kill_stages_${name} PROPERTIES TIMEOUT 600 PASS_REGULAR_EXPRESSION "PASSED")
endforeach()

# What a killed run left on disk, damaged before the program starts again: a
# resume to the same digits or a refusal with exit code 1 that leaves the
# checkpoint as it was (and resumes once the damage is undone).
foreach(case
    "raid0_one_path|data_byte data_words data_missing data_short text_byte text_number text_short|-swap:raid0@@D1"
    "raid0_two_paths|data_byte data_missing|-swap:raid0@@D1@@D2"
    "raid3|data_byte data_missing path_lost path_failed parity_failed|-swap:raid3@@D1@@D2@@D3"
    "output_folder|output_gone output_parent_gone|-o@@D3/out@@-swap:raid0@@D1")
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 kinds)
  list(GET parts 2 swap)
  string(REPLACE "@@" ";" swap "${swap}")
  if(NOT TARNEX_PROGRAM STREQUAL "vesk")
    # Emulated: fewer cases, and none that needs the shim.
    if(name STREQUAL "raid3")
      set(kinds "data_byte text_byte path_lost")
    elseif(NOT name STREQUAL "output_folder")
      continue()
    endif()
  endif()
  add_test(NAME program.damaged_resume_${name}
           COMMAND ${CMAKE_COMMAND} -E env "KILL_RUNNER=${CMAKE_CROSSCOMPILING_EMULATOR}"
                   bash ${CMAKE_CURRENT_SOURCE_DIR}/app/damage_runs.sh $<TARGET_FILE:${TARNEX_PROGRAM}> ${_kill_shim}
                   ${CMAKE_CURRENT_BINARY_DIR}/damaged-${name} "Division...:2" "${kinds}" --
                   custom pi -dec:${_kill_digits} -mode:swap -M:1M ${swap})
  set_tests_properties(program.damaged_resume_${name} PROPERTIES TIMEOUT 600 PASS_REGULAR_EXPRESSION "PASSED")
endforeach()

# A RAID 3 path (a data path, D1, and the parity path, D3) lost while the run
# goes on: its files deleted, cut to nothing or gone with their folder during
# a transfer, at a rename, a deletion, a creation or an opening of a swap
# file. With the drive flagged as failed at the prompt the run finishes with
# the digits of an uninterrupted run; an unanswered prompt (or SIGTERM
# there) stops it with its checkpoint, which then finishes, or before its
# first checkpoint with nothing of it left; a second lost path stops it with
# exit code 1. vesk preloads the shim, which loses the path at the n-th
# call; corvo loses it as soon as its output shows the stage.
if(TARNEX_PROGRAM STREQUAL "vesk")
  set(_losses
      "write:20:D1:delete@1 write:20:D3:delete@1 write:10:D1:truncate@1 write:20:D3:truncate@1"
      "read:60:D1:truncate@1 read:60:D3:truncate@1"
      "rename:4:D1:delete@1 rename:10:D3:delete@1 unlink:12:D1:delete@1 unlink:20:D3:folder@1"
      "create:15:D1:folder@1 create:15:D3:folder@1 open:8:D1:delete@1 open:18:D3:delete@1"
      "rename:4:D1:delete@none create:15:D3:folder@none create:3:D3:folder@none create:3:D3:folder@term"
      "rename:4:D1:delete,rename:10:D2:delete@1 write:20:D3:folder,create:25:D1:folder@1")
else()
  set(_losses "at:Summing+Series...:D1:folder@1 at:Summing+Series...:D3:folder@none at:InvSqrt...:D3:truncate@1")
endif()
string(JOIN " " _losses ${_losses})
add_test(NAME program.raid3_path_lost_while_running
         COMMAND ${CMAKE_COMMAND} -E env "KILL_RUNNER=${CMAKE_CROSSCOMPILING_EMULATOR}"
                 bash ${CMAKE_CURRENT_SOURCE_DIR}/app/lose_runs.sh $<TARGET_FILE:${TARNEX_PROGRAM}> ${_kill_shim}
                 ${CMAKE_CURRENT_BINARY_DIR}/path-lost "${_losses}" --
                 custom pi -dec:${_kill_digits} -mode:swap -M:1M -swap:raid3 D1 D2 D3)
set_tests_properties(program.raid3_path_lost_while_running PROPERTIES TIMEOUT 600 PASS_REGULAR_EXPRESSION "PASSED")

# A resumed run that ends by an exception, under valgrind: the loaded
# numbers let go of their files before the swap storage goes.
find_program(VALGRIND valgrind)
if(TARNEX_PROGRAM STREQUAL "vesk" AND VALGRIND)
  add_test(NAME program.resume_ends_by_an_exception
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/app/resume_exception.sh $<TARGET_FILE:${TARNEX_PROGRAM}>
                   $<TARGET_FILE:kill_shim> ${CMAKE_CURRENT_BINARY_DIR}/resume-exception --
                   custom pi -dec:20000 -hex:0 -mode:swap -M:1M)
  set_tests_properties(program.resume_ends_by_an_exception PROPERTIES TIMEOUT 600 PASS_REGULAR_EXPRESSION "PASSED")
endif()

# Swap Mode at sizes and memories where the proof of the radix conversion
# multiplies on transforms chosen for their buffer (e at 5,000,000 digits in
# 16 MiB, the golden ratio at 4,604,689 in 64 MiB), and the folder of such a
# run whose proof failed, resumed; vesk only (the test preloads its shim,
# which the static corvo does not take).
if(TARNEX_PROGRAM STREQUAL "vesk")
  add_test(NAME program.swap_proof_in_the_least_memory
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/app/swap_check_runs.sh $<TARGET_FILE:${TARNEX_PROGRAM}>
                   $<TARGET_FILE:kill_shim> ${CMAKE_CURRENT_BINARY_DIR}/swap-proof)
  set_tests_properties(program.swap_proof_in_the_least_memory PROPERTIES TIMEOUT 600 PASS_REGULAR_EXPRESSION "PASSED")
endif()

# A swap run whose validation file cannot be written, new or resumed, keeps
# its checkpoint and says so; the same command line then resumes it to the end.
if(TARNEX_PROGRAM STREQUAL "vesk")
  add_test(NAME program.kept_checkpoint_when_the_validation_file_fails
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/app/kept_checkpoint_runs.sh $<TARGET_FILE:${TARNEX_PROGRAM}>
                   $<TARGET_FILE:kill_shim> ${CMAKE_CURRENT_BINARY_DIR}/kept-checkpoint --
                   custom pi -dec:20000 -mode:swap -M:1M)
  set_tests_properties(program.kept_checkpoint_when_the_validation_file_fails
                       PROPERTIES TIMEOUT 300 PASS_REGULAR_EXPRESSION "PASSED")
endif()

# Two programs in one working folder, or in two folders on one swap path, or
# two runs (in memory, over swap, resumed, benchmarks) that would write the
# same digit file: the one computing there ends with the digits of a run
# alone, the other refuses at once (exit code 1, "The file is being used by
# another process." and the folder or the file) without reading, resuming,
# clearing or writing anything of it; runs of other digit files go on. Under
# the emulator corvo takes a fifth of a second to reach its lock, too close to
# the half second of the staggered case on a busy machine: it runs the cases
# that do not depend on which program starts first, and no benchmark (its
# smallest size takes minutes there).
if(TARNEX_PROGRAM STREQUAL "vesk")
  set(_cases "together half mid shared memory resumed bench")
  set(_run custom pi -dec:2m -hex:0 -TD:1 -mode:swap -M:1M)
else()
  set(_cases "together mid shared memory resumed")
  set(_run custom pi -dec:50000 -hex:0 -TD:1 -mode:swap -M:1M)
endif()
add_test(NAME program.one_program_per_folder
         COMMAND ${CMAKE_COMMAND} -E env "RUNNER=${CMAKE_CROSSCOMPILING_EMULATOR}"
                 bash ${CMAKE_CURRENT_SOURCE_DIR}/app/one_program_per_folder.sh $<TARGET_FILE:${TARNEX_PROGRAM}>
                 ${CMAKE_CURRENT_BINARY_DIR}/one-program-per-folder "${_cases}" -- ${_run})
set_tests_properties(program.one_program_per_folder PROPERTIES TIMEOUT 300 PASS_REGULAR_EXPRESSION "PASSED")

# Ctrl-C typed into the program's terminal at a prompt, at the pause and
# during the I/O analysis: the program ends by the interrupt, the terminal
# keeps its normal colour and settings, and the test file and its folder are
# removed.
add_test(NAME program.interrupted_runs
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/app/interrupt_runs.sh $<TARGET_FILE:${TARNEX_PROGRAM}>
                 ${CMAKE_CURRENT_BINARY_DIR}/interrupted ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(program.interrupted_runs PROPERTIES TIMEOUT 300 PASS_REGULAR_EXPRESSION "PASSED")

# The I/O analysis and Test Swap Multiply stopped by SIGINT, SIGTERM or
# SIGQUIT at moments through their runs, on the default path, RAID 0 and
# RAID 3: the program ends by the signal and leaves none of its files and
# none of its paths' folders that are left empty, whoever made them; a folder
# with a file of the user's stays. A Test Swap Multiply that finishes leaves
# nothing either, nor does a run that ends in an error (a lost path, a disk
# too small for the transform in a mount namespace of its own), a swap
# configuration no run used (the input ended at a menu, or replaced), or a
# run killed and run again; a computation in memory stopped as it writes its
# digits leaves no unfinished digit file (vesk: the shim slows its writes
# down). Under the emulator, a few moments.
if(TARNEX_PROGRAM STREQUAL "vesk")
  set(_stops "io_reserving io_creating io_reading io_strided_read io_streaming io_folder_there"
             "io_quit_folder_there io_raid0_folders_there io_menu_folders_there"
             "io_raid0_reserving io_raid0_streaming io_raid3_creating"
             "tsm_forward tsm_inverse tsm_raid0 tsm_finished tsm_finished_folder_there"
             "io_path_lost tsm_path_lost tsm_input_ends io_input_ends custom_input_ends tsm_reconfigured"
             "tsm_disk_full_quit tsm_disk_full_input_ends io_killed_streaming tsm_killed"
             "ram_new_output_int ram_new_output_term ram_partial_int ram_partial_term")
  set(_stop_digits 20000000)
else()
  set(_stops "io_creating io_reading io_folder_there io_raid0_folders_there io_raid0_reserving io_raid3_creating"
             "tsm_forward tsm_raid0 tsm_finished_folder_there io_path_lost tsm_input_ends tsm_disk_full_quit"
             "tsm_killed ram_new_output_term")
  set(_stop_digits 400000)
endif()
string(JOIN " " _stops ${_stops})
add_test(NAME program.stopped_io_runs
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/app/stop_io_runs.sh $<TARGET_FILE:${TARNEX_PROGRAM}>
                 ${CMAKE_CURRENT_BINARY_DIR}/stopped-io ${_stop_digits} "${_stops}" ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(program.stopped_io_runs PROPERTIES TIMEOUT 600 PASS_REGULAR_EXPRESSION "PASSED")
if(TARNEX_PROGRAM STREQUAL "vesk")
  set_tests_properties(program.stopped_io_runs PROPERTIES ENVIRONMENT "KILL_SHIM=$<TARGET_FILE:kill_shim>")
endif()

# Sizes and counts of every mode are read strictly: a value that is not a
# number of the option's form ends the run with exit code 1 before anything starts.
foreach(case
    "stress@@-M:1Q@@BKT|Invalid memory size: -M:1Q"
    "stress@@-M:@@BKT|Invalid memory size: -M:\n"
    "stress@@-M:99999999999999999999999|Invalid memory size: -M:9+\n"
    "stress@@-T:-5|Invalid thread count: -T:-5"
    "stress@@-D:abc|Invalid duration: -D:abc"
    "bench@@-TD:-2@@25m|Invalid task decomposition: -TD:-2"
    "bench@@-TD:65537@@25m|Invalid task decomposition: -TD:65537"
    "custom@@pi@@-TD:x|Invalid task decomposition: -TD:x"
    "custom@@pi@@-dec:abc|Invalid digit count: -dec:abc"
    "custom@@pi@@-hex:-1|Invalid digit count: -hex:-1"
    "custom@@pi@@-minIO:-1|Invalid minimum I/O size: -minIO:-1"
    "custom@@pi@@-M:1Q|Invalid memory size: -M:1Q"
    "custom@@pi@@-algorithm:one|Invalid algorithm: -algorithm:one"
    "custom@@sqrt:abc|Invalid constant parameter: sqrt:abc"
    "benchio@@-M:1Q|Invalid memory size: -M:1Q"
    "benchio@@-TD:-2|Invalid task decomposition: -TD:-2"
    "benchio@@-minIO:-1|Invalid minimum I/O size: -minIO:-1"
    # An option after the paths of -swap is not taken for a path.
    "benchio@@-swap:raid0@@D1@@-TD:2|Option -TD:2 must come before -swap"
    "custom@@pi@@-mode:swap@@-swap:raid3@@D1@@D2@@D3@@-dec:1m|Error: Option -dec:1m must come before -swap")
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 words)
  list(GET parts 1 message)
  string(REPLACE "@@" ";" words "${words}")
  string(MAKE_C_IDENTIFIER "strict_${words}" name)
  program_test(${name} CODE 1 ARGS pause:-1 ${words} EXPECT "${message}"
               REJECT "Reserving" "Begin Computation" "Current Settings")
endforeach()
# A stress test whose memory cannot be had does not start: exit code 1.
if(TARNEX_PROGRAM STREQUAL "vesk")
  program_test(stress_memory_refused CODE 1 ARGS stress -M:7E BKT
               EXPECT "Large heap allocation failed\\." REJECT "Iteration: 0")
else()
  program_test(stress_beyond_address_space CODE 1 ARGS stress -M:3G BKT
               EXPECT "Cannot Start: 64-bit is required to use more than 2GB of memory\\." REJECT "Reserving")
endif()

# bench: the size words, the framework and task options.
program_test(bench_without_size CODE 1 ARGS bench -TD:1 -PF:none EXPECT "\nNo benchmark size selected\.\n")
program_test(bench_unknown_option CODE 1 ARGS bench -td:4 25m EXPECT "Invalid Parameter: -td\n")

# custom: the constant word first, then the options; refusals print their
# message, and a command line that cannot be carried out computes nothing.
program_test(custom_perfect_square CODE 1 ARGS custom sqrt:4
             EXPECT "Error: This is a perfect square\.\n\n" REJECT "Current Settings")
program_test(custom_brent_needs_a_parameter CODE 1 ARGS custom brent
             EXPECT "Error: Parameter out of range\n" REJECT "Current Settings")
program_test(custom_unknown_constant CODE 1 ARGS custom pie
             EXPECT "Error: Unrecognized constant: pie\n" REJECT "Current Settings")
program_test(custom_constant_word_first CODE 1 ARGS custom -dec:1b pi
             EXPECT "Error: Unrecognized constant: -dec:1b\n" REJECT "Current Settings")
# Options of "Swap Mode" in "Ram Only" mode are told apart and skipped; the
# paths after -swap are then read as options.
program_test(custom_swap_options_in_ram_mode CODE 1 ARGS custom pi -M:4G -swap:raid0 D:\\
             EXPECT "Error: Option -M is not supported for this mode\.\n"
                    "Error: Option -swap is not supported for this mode\.\n" "Invalid Parameter: D\n"
             REJECT "Current Settings")
program_test(custom_swap_needs_its_paths CODE 1 ARGS custom pi -mode:swap -swap:raid0
             EXPECT "Error: Expected more parameters\." REJECT "Current Settings")
program_test(custom_output_path_needs_its_argument CODE 1 ARGS custom pi -o
             EXPECT "Invalid command line: Expected more parameters\." REJECT "Current Settings" "Uncaught")
program_test(custom_compression_limits CODE 1 ARGS custom pi -dec:1m -hex:0 -C:100000
             EXPECT "Error: Too few digits per file\\.\n" REJECT "Current Settings")

# validate: the path on standard input; a failed or missing file is exit code 1.
program_test(validate_missing_file CODE 1 ARGS validate INPUT /nonexistent/run
             EXPECT "Benchmark Validator" "Unable to open file: /nonexistent/run\.txt" REJECT "Validation Passed")

# The main menu's Advanced Options and the custom computation's mode screen.
# Each section title is followed by one blank line; the module rows name this
# program's kernels and its Karatsuba thresholds.
set(_title_rule "================================================================\n")
if(TARNEX_PROGRAM STREQUAL "vesk")
  set(_module_rows "ADDv2_c32i      C\\+\\+ 64-bit Integer\nADDv2_c64i      ADC Intrinsics\n\n"
                   "MulW c32i       Default\nMulW c64i       BMI2/MULX \\+ ADC Intrinsics\n"
                   "Mul1 c32i       64-bit Accumulator\nMul1 c64i       ADX Inline Assembly\n"
                   "MULB_ci         x64 Native\n    kzb_MULB_c64i_sqrB      kzh_MULB_c64i_v0_sqrB_Default_mul64_u0\n")
  set(_kernel_rows "\n\nFFT\t: f64v2: x64 AVX2 ~ Vesk\nNTT32\t: i32v3: x64 AVX2 ~ Vesk\n"
                   "NTT64\t: i64v2: x64 AVX2 ~ Vesk\nHNT\t: w256: x64 AVX2 ~ Vesk\n"
                   "VST\t: f64v2: x64 AVX2 ~ Tolva\nC17\t: i64v2: x64 AVX2 ~ Vesk\n\nMULv3:\n"
                   "    c32i_sqr: Basecase - Karatsuba      22 iwords\n    c32i_mul: Basecase - Karatsuba      14 iwords\n\n"
                   "    c64i_sqr: Basecase - Karatsuba      31 iwords\n    c64i_mul: Basecase - Karatsuba      31 iwords\n")
else()
  set(_module_rows "ADDv2_c32i      C\\+\\+ 64-bit Integer\nADDv2_c64i      Emulation via c32i\n\n"
                   "MulW c32i       Default\nMulW c64i       Default\n"
                   "Mul1 c32i       64-bit Accumulator\nMul1 c64i       Emulation via c32i\n"
                   "MULB_ci         Default\n    kzb_MULB_c64i_sqrB      32-bit Emulation\n")
  set(_kernel_rows "\n\nFFT\t: f64v0: Default\nNTT32\t: i32v0: Default ~ Corvo\n"
                   "NTT64\t: i64v0: Default ~ Corvo\nHNT\t: w64: Default ~ Corvo\n"
                   "VST\t: f64v0: Default ~ Corvo\n\nMULv3:\n"
                   "    c32i_sqr: Basecase - Karatsuba      40 iwords\n    c32i_mul: Basecase - Karatsuba      14 iwords\n\n"
                   "    c64i_sqr: Basecase - Karatsuba      20 iwords\n    c64i_mul: Basecase - Karatsuba      7 iwords\n")
endif()
string(CONCAT _module_rows ${_module_rows})
string(CONCAT _kernel_rows ${_kernel_rows})
program_test(menu_compilation_options CODE 0 ARGS pause:-1 colors:0 INPUT 6 3
             EXPECT "Advanced Options\n" "Benchmark Validator"
                    "${_title_rule}Global Feature Controls\n\nAssertions:\n"
                    "${_title_rule}Private Library\n\nleading_zeros32 "
                    "${_title_rule}Modules Library\n\nBuild Version   1\\.0\\.0\\.1000\n"
                    "${_module_rows}" "(32-bit Emulation|kzh_MULB_c64i_v0_mulK_Default_u0)${_kernel_rows}"
             REJECT "Controls\n\n\n" "Library\n\n\n")
program_test(menu_custom_mode_screen CODE 1 ARGS pause:-1 colors:0 INPUT 3 7 2
             EXPECT "Custom Compute a Constant"
                    "Select a Mode:\n\nOption      Mode            Memory      Disk Memory\n\n"
                    " 1      Ram Only            +[0-9.]+ [KMG]iB\n"
                    " 2      Swap Mode         > +[0-9.]+ [KMG]iB    > +[0-9.]+ [KMG]iB\\*\n\n\n"
                    "    \\*Disk usage varies with the amount of memory that is being used\\.\n"
                    "    the lowest possible amount of working memory\\.\n\n    Memory and disk usage estimates"
                    "    RAID is involved, then the disk requirement will scale up accordingly\\.\n\n\noption: "
                    "  7     Computation Mode:   Swap Mode" " 11     Memory Needed" "Unexpected end of input\.")

# Where a prompt's range has no negative numbers, an answer with a minus sign
# is asked again: the parameter of a square root, the worker threads. (Square
# Root of 2, 3 threads.)
program_test(menu_minus_sign_asks_again CODE 1 ARGS pause:-1 colors:0 INPUT 3 1 0 -2 2 8 4 -3 3 0
             EXPECT "Square Root of n\nn = n = \n" "  1     Constant:   Square Root of 2\n"
                    "Threads \\(0 for unlimited threads\\): Threads \\(0 for unlimited threads\\): \n"
                    "   4    Worker Threads: +3\n" "Unexpected end of input\\."
             REJECT "18446744073709551614" "65,536")
# A number past 2^64 - 1 is not taken modulo 2^64 for another one: the square
# root's parameter of 30 digits, then 2^64 + 2, is asked again (Square Root of
# 3).
program_test(menu_number_past_64_bits_asks_again CODE 1 ARGS pause:-1 colors:0
             INPUT 3 1 0 123456789012345678901234567890 18446744073709551618 3
             EXPECT "Square Root of n\nn = n = n = \n" "  1     Constant:   Square Root of 3\n"
                    "Unexpected end of input\\."
             REJECT "14083847773837265618" "Square Root of 2\n")
# Values of 2^63 or more are shown as the values they are: the stress
# tester's time per test of 2^64 - 1 seconds.
program_test(menu_values_past_2_63_shown_unsigned CODE 1 ARGS pause:-1 colors:0 INPUT 1 3 18446744073709551615
             EXPECT "   3  Time per Test:  18,446,744,073,709,551,615 seconds\n" "Unexpected end of input\\."
             REJECT "-1 seconds")
# "Write Digits To" takes a new folder under an existing one, as "-o" does,
# and asks again for one under a missing folder; nothing is made before a run.
program_test(menu_write_digits_to_new_folder CODE 1 ARGS pause:-1 colors:0 INPUT 3 5 no-such-folder/new new-digits
             EXPECT "Path: Error: Unable to write to path\\.\nno-such-folder/new\n\nPath: " "  5     Write Digits To: +new-digits\n"
                    "Unexpected end of input\\.")

# A memory limit entered in "Swap Mode" is lowered to the program's cap
# (corvo: 0x77fffff1 bytes, which its address space allows).
if(TARNEX_PROGRAM STREQUAL "vesk")
  set(_capped "3\\.00 GiB")
else()
  set(_capped "1\\.87 GiB")
endif()
program_test(menu_swap_memory_cap CODE 1 ARGS pause:-1 colors:0 INPUT 3 3 1b 7 2 11 2 3G 0
             EXPECT "Please Select a Memory Cap:"
                    " 11     Memory Needed       ${_capped}  \\( Minimum = [^\n]*\n        Disk Needed [^\n]*\n\n  0     Start Computation!\n"
                    "Unexpected end of input\\.")

# Started from a folder outside the source tree, a run still finds the tables
# of known digits beside the program (here the source tree's Digits/, two
# folders above the program built in place).
add_test(NAME program.spot_check_from_any_folder
         COMMAND ${CMAKE_COMMAND} "-DPROGRAM=$<TARGET_FILE:${TARNEX_PROGRAM}>"
                 "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" "-DARGS=pause:-1@@custom@@pi@@-dec:10000@@-hex:0"
                 -DCODE=0 "-DEXPECT=Spot Check: Good through 10,000\n" "-DREJECT=Unavailable"
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/app/check_outside_tree.cmake)
set_tests_properties(program.spot_check_from_any_folder PROPERTIES TIMEOUT 120)
# Euler-Mascheroni with the user's exponent is checked against the table of
# Euler-Mascheroni: one table serves every exponent.
add_test(NAME program.spot_check_of_the_exponent_form
         COMMAND ${CMAKE_COMMAND} "-DPROGRAM=$<TARGET_FILE:${TARNEX_PROGRAM}>"
                 "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" "-DARGS=pause:-1@@custom@@brent:16@@-dec:20000@@-hex:0"
                 -DCODE=0 "-DEXPECT=Spot Check: Good through 10,000\n" "-DREJECT=Unavailable"
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/app/check_outside_tree.cmake)
set_tests_properties(program.spot_check_of_the_exponent_form PROPERTIES TIMEOUT 120)

# The documented benchmark: a validation file that the validator passes, and
# fails once one byte is changed. (Under emulation the benchmark's smallest
# size takes minutes: corvo writes its file from a small custom run.)
if(TARNEX_PROGRAM STREQUAL "vesk")
  set(_validate_args "bench@@1M")
else()
  set(_validate_args "custom@@pi@@-dec:20000@@-hex:0")
endif()
add_test(NAME program.bench_validate
         COMMAND ${CMAKE_COMMAND} "-DPROGRAM=$<TARGET_FILE:${TARNEX_PROGRAM}>"
                 "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" "-DARGS=${_validate_args}"
                 "-DFOLDER=${CMAKE_CURRENT_BINARY_DIR}/bench_validate"
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/app/check_bench_validate.cmake)
set_tests_properties(program.bench_validate PROPERTIES TIMEOUT 300)
program_test(checksum_key_malformed CODE 1 ARGS checksumkey:12 about
             EXPECT "Invalid checksum key: checksumkey:12\n" REJECT "${_about}")

# The BBP extractor and the digit viewer.
if(TARNEX_PROGRAM STREQUAL "vesk")
  set(_bbp_offset 1000000)
  set(_bbp_digits "16\\^-1000001\n\n  6c65e52c b4593500 50e4bb17 8f4c67a0 ")
  set(_bbp_terms "1,000,048")
else()
  set(_bbp_offset 10000)
  set(_bbp_digits "16\\^-10001\n\n  8ac8fcfb 8016cbdb 8bbc1f47 6982c711 ")
  set(_bbp_terms "10,048")
endif()
program_test(bbp_mode CODE 0 ARGS pause:-1 colors:0 bbp ignored words INPUT 2 ${_bbp_offset} 0
             EXPECT "tarnex BBP v2\\.0\\.4\n" "Terms Needed: +${_bbp_terms}\n" "${_bbp_digits}")
program_test(menu_bbp CODE 0 ARGS pause:-1 colors:0 INPUT 4 1 1 2 ${_bbp_offset} 0
             EXPECT "Formula:  Bellard's 7-term BBP\n" "${_bbp_digits}")
program_test(bbp_end_of_input CODE 1 ARGS pause:-1 bbp INPUT 2 EXPECT "Unexpected end of input\\.")
program_test(menu_digit_viewer CODE 1 ARGS pause:-1 colors:0 INPUT 5 no-such-file.txt
             EXPECT "tarnex Digit Viewer v2\\.3\\.306\n" "no-such-file\\.txt")
add_executable(viewer_fixture digits/viewer/fixtures/viewer_fixture.cpp)
target_link_libraries(viewer_fixture PRIVATE tarnex_digits)
# vesk also fills the disk under its compressions (the preloaded shim; corvo is
# linked statically).
set(_viewer_shim "")
if(TARNEX_PROGRAM STREQUAL "vesk")
  set(_viewer_shim "-DSHIM=$<TARGET_FILE:kill_shim>")
endif()
add_test(NAME program.digitviewer_sessions
         COMMAND ${CMAKE_COMMAND} "-DPROGRAM=$<TARGET_FILE:${TARNEX_PROGRAM}>"
                 "-DFIXTURE=$<TARGET_FILE:viewer_fixture>" "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
                 ${_viewer_shim} -DNAME=sessions -P ${CMAKE_CURRENT_SOURCE_DIR}/digits/viewer/check_viewer_sessions.cmake)
set_tests_properties(program.digitviewer_sessions PROPERTIES TIMEOUT 300)
# FIFOs, devices and oversized files named as validation, digit or checkpoint files.
add_test(NAME program.user_files_not_files
         COMMAND ${CMAKE_COMMAND} "-DPROGRAM=$<TARGET_FILE:${TARNEX_PROGRAM}>"
                 "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" "-DFOLDER=${CMAKE_CURRENT_BINARY_DIR}/user_files"
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/storage/check_user_files.cmake)
set_tests_properties(program.user_files_not_files PROPERTIES TIMEOUT 300)
# The benchmark from the main menu: single-threaded, the power-of-two sizes,
# 1M digits (option 20) runs without a framework.
if(TARNEX_PROGRAM STREQUAL "vesk")
  program_test(menu_benchmark_single_threaded CODE 0 ARGS pause:-1 colors:0 INPUT 0 0 0 20
               EXPECT "Select a Benchmark Type:" "Option      Decimal Digits          Approx\\. Memory Needed"
                      "  0     I prefer SuperPi sizes\\.\\.\\. \\(1M, 2M, 4M\\.\\.\\.\\)"
                      " 20    1M   - +1,048,576 " "Multi-Threading: +None \\(No Multi-threading\\)"
                      "Decimal Digits: +1,048,576\n" "Validation File: Pi - ")
  set_tests_properties(program.menu_benchmark_single_threaded PROPERTIES WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endif()

# Main-menu entry 2 opens the I/O performance analysis screen; a memory cap
# entered there shows with the test file of 8 times its size, and the end of
# the input ends the dialogue before anything is reserved.
program_test(menu_io_analysis_screen CODE 1 ARGS pause:-1 colors:0 INPUT 2 1 200M
             EXPECT "\n\nI/O Performance Analysis:\n" "   1    Memory: +200 MiB\n" "        Swap file Size: +1\\.56 GiB\n"
                    "   4    Normalized Min I/O Size: +256 KiB\n" "   0    Start I/O Performance Analysis!\n"
                    "Unexpected end of input\\.")

# Advanced Options, fifth item: the notice and the settings of Test Swap Multiply
# at its default size; the end of the input ends the dialogue.
program_test(menu_test_swap_multiply CODE 1 ARGS pause:-1 colors:0 INPUT 6 4
             EXPECT "This is developer-only feature that has been enabled to aid those attempting\n"
                    "  1     Test Type: +Square \\(N x N -> 2N\\)\n" "  3     Decimal Digits: +1,000,000,000\n"
                    "        Internal Words: +51,906,126\n" "  0     Start Computation!\n"
                    "Unexpected end of input\\.")

# component_bench: every size once (0 seconds) within a small memory cap.
function(component_bench_test name)
  cmake_parse_arguments(P "" "CODE" "ARGS;INPUT;EXPECT" ${ARGN})
  list(JOIN P_ARGS "@@" args)
  list(JOIN P_INPUT "@@" input)
  list(JOIN P_EXPECT "@@" expect)
  add_test(NAME component_bench.${name}
           COMMAND ${CMAKE_COMMAND} "-DPROGRAM=$<TARGET_FILE:component_bench>"
                   "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" "-DARGS=${args}" "-DINPUT=${input}"
                   "-DCODE=${P_CODE}" "-DEXPECT=${expect}" "-DNAME=component_bench_${name}"
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/app/check_program.cmake)
  set_tests_properties(component_bench.${name} PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
endfunction()
# corvo runs the portable kernels under an emulator: a smaller cap, fewer sizes.
if(TARNEX_PROGRAM STREQUAL "vesk")
  set(_component_memory 24M)
else()
  set(_component_memory 3M)
endif()
component_bench_test(n64 CODE 0 ARGS n64 INPUT ${_component_memory} 2 0
                     EXPECT "Parallelizer: Push Pool  ->  2 / "
                            "\nf = 5 \\| m = 1 \\| k = 11 \\| cbitlen = +262,144 \\| tds/inst =  1/ 2 \\| secs = [0-9.e-]+\n"
                            "\nf = 9 \\| m = 7 \\| k = [0-9]+ \\| (cbitlen|Insufficient)")
# corvo runs VST on its portable kernels, slow under qemu: vesk alone times it here.
if(TARNEX_PROGRAM STREQUAL "vesk")
  component_bench_test(vst CODE 0 ARGS vst INPUT ${_component_memory} 2 0
                       EXPECT "Parallelizer: Push Pool  ->  2 / "
                              "\nf = 4 \\| m = 1 \\| k = 11 \\| cbitlen = +147,456 \\| tds/inst =  1/ 2 \\| secs = [0-9.e-]+\n"
                              "\nf = 9 \\| m = 7 \\| k = [0-9]+ \\| (cbitlen|Insufficient)")
endif()
if(TARNEX_PROGRAM STREQUAL "vesk")
  component_bench_test(fft CODE 0 ARGS fft INPUT 0 16M 3 0
                       EXPECT "\ncbitlen = +[0-9,]+ \\| tds/inst =  1/ 3 \\| secs = [0-9.e-]+\n" "Insufficient Memory\n$")
endif()
component_bench_test(n32 CODE 0 ARGS n32 INPUT ${_component_memory} 2 0
                     EXPECT "Parallelizer: Push Pool  ->  2 / "
                            "\nf = 4 \\| m = 3 \\| k = 11 \\| cbitlen = +294,912 \\| tds/inst =  1/ 2 \\| secs = [0-9.e-]+\n"
                            "\nf = 9 \\| m = 7 \\| k = [0-9]+ \\| (cbitlen|Insufficient)")
component_bench_test(hnt CODE 0 ARGS hnt INPUT 2000000 ${_component_memory} 2 0
                     EXPECT "Parallelizer: Push Pool  ->  2 / "
                            "\nk = [0-9]+ \\| c = [0-9]+ \\| cbitlen = +[0-9,]+ \\| tds/inst =  1/ 2 \\| secs = [0-9.e-]+\n"
                            "Insufficient Memory\n$")
if(TARNEX_PROGRAM STREQUAL "vesk")
  component_bench_test(c17 CODE 0 ARGS c17 INPUT 24M 2 0
                       EXPECT "Parallelizer: Push Pool  ->  2 / "
                              "\nf = 4 \\| m = 1 \\| k = 11 \\| cbitlen = +147,456 \\| tds/inst =  1/ 2 \\| secs = [0-9.e-]+\n"
                              "\nf = 9 \\| m = 7 \\| k = [0-9]+ \\| (cbitlen|Insufficient)")
endif()
component_bench_test(unknown_member CODE 2 ARGS n16 EXPECT "Usage: component_bench")

# Refused command lines, mode by mode: the message, exit code 1, and nothing
# reserved or written in the working folder.
function(refusal_test mode)
  list(JOIN ARGN "##" cases)
  add_test(NAME program.refused_${mode}
           COMMAND ${CMAKE_COMMAND} "-DPROGRAM=$<TARGET_FILE:${TARNEX_PROGRAM}>"
                   "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" "-DCASES=${cases}"
                   "-DFOLDER=${CMAKE_CURRENT_BINARY_DIR}/refused_${mode}"
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/app/check_refusals.cmake)
  set_tests_properties(program.refused_${mode} PROPERTIES TIMEOUT 300)
endfunction()
set(_no_folder ${CMAKE_CURRENT_BINARY_DIR}/no-such-folder)
# A test file of 8 times the memory that no disk here holds, or memory beyond
# corvo's address space.
if(TARNEX_PROGRAM STREQUAL "vesk")
  set(_io_too_large "Cannot Start: Insufficient Disk Space\n")
else()
  set(_io_too_large "Cannot Start: 64-bit is required to use more than 2GB of memory\\.\n")
endif()
refusal_test(custom
  "custom@@pi@@-dec:0|Error: # of digits is out of range\n"
  "custom@@pi@@-dec:1000000000000000000|Error: # of digits is out of range\n"
  "custom@@pi@@-hex:5|Error: # of digits is out of range\n"
  "custom@@pi@@-PF:bogus|Error: Unknown framework\\.\n"
  "custom@@pi@@-dec:1000@@-algorithm:9|Error: Invalid Algorithm\n"
  "custom@@pi@@-C:5|Error: Too few digits per file\\.\n"
  "custom@@pi@@-dec:1000@@-C:5000000|Error: Too few digits to compress\\.\n"
  "custom@@pi@@-dec:1m@@-hex:0@@-o@@${_no_folder}/digits|Error: Unable to write to path\\.\n${_no_folder}/digits\n"
  "custom@@pi@@-dec:1m@@-hex:0@@-o@@/proc/x|Error: Unable to write to path\\.\n/proc/x\n"
  "custom@@pi@@-dec:1m@@-hex:0@@-o@@${CMAKE_SOURCE_DIR}/README.md|Error: Unable to write to path\\.\n${CMAKE_SOURCE_DIR}/README\\.md\n"
  "custom@@pi@@-dec:1000@@-o|Invalid command line: Expected more parameters\\."
  "custom@@pi@@-mode:bogus|Error: Unrecognized mode: -mode:bogus\n"
  "custom@@brent:4@@-dec:1000|Error: The current parameter is too small to meet the target precision\\."
  "custom@@brent:40@@-dec:1000|Error: The current parameter is too large for the target precision\\."
  "custom@@gamma@@-mode:swap@@-swap:raid3@@${_no_folder}|A RAID3 group needs at least 2 paths: one or more for the data and one for the parity\\.\n"
  "custom@@pi@@-mode:swap@@-swap:raid3@@.@@.@@.@@.@@.@@.@@.@@.@@.|Error: There is a limit of 8 paths for RAID3\\.\n"
  "custom@@pi@@-mode:swap@@-swap:raid0@@${_no_folder}/x|This path does not exist\\.\n${_no_folder}/x\n"
  "custom@@pi@@-mode:swap@@-swap:raid3@@.@@.@@${_no_folder}/x|This path does not exist\\.\n${_no_folder}/x\n"
  "custom@@pi@@-mode:swap@@-swap:raid0@@.@@new|This path does not exist\\.\nnew\n"
  "custom@@pi@@-mode:swap@@-swap:raid0@@.@@-minIO:4K|Error: Option -minIO:4K must come before -swap: the arguments after -swap are its paths\\.\n"
  # A minimum I/O size no resume takes (above 1 TiB), alone or over paths.
  "custom@@pi@@-mode:swap@@-minIO:2E|Invalid minimum I/O size: 2305843009213693952\n"
  "custom@@pi@@-dec:20m@@-hex:0@@-TD:2@@-mode:swap@@-M:16M@@-minIO:2E@@-swap:raid0@@.@@.@@.@@.|Invalid minimum I/O size: 2305843009213693952\n"
  "custom@@pie|Error: Unrecognized constant: pie\n")
refusal_test(bench
  "bench@@25m@@-PF:bogus|Error: Unknown framework\\.\n"
  "bench@@-PF:bogus@@25m|Error: Unknown framework\\.\n"
  "bench@@-TD:x@@25m|Invalid task decomposition: -TD:x"
  "bench@@25k|Invalid Parameter: 25k\n")
refusal_test(stress
  "stress@@-M:1Q@@BKT|Invalid memory size: -M:1Q"
  "stress@@-D:x|Invalid duration: -D:x"
  "stress@@-Q:1|Invalid Parameter: -Q\n")
refusal_test(benchio
  "benchio@@-swap:raid0|Expected more parameters\\."
  "benchio@@-swap:raid0@@${_no_folder}/x|This path does not exist\\.\n${_no_folder}/x\n"
  "benchio@@-swap:raid0@@.@@${_no_folder}/x|This path does not exist\\.\n${_no_folder}/x\n"
  "benchio@@-swap:raid0@@.@@-o@@x|Invalid Parameter: -o\n"
  "benchio@@-M:64M@@-swap:raid0@@.@@-M:128M|Option -M:128M must come before -swap: the arguments after -swap are its paths\\.\n"
  "benchio@@-M:999T|${_io_too_large}"
  "benchio@@-M:999T@@-swap:raid0@@.|${_io_too_large}"
  "benchio@@-swap:raid0@@/etc/passwd|This path is not writable\\.\n/etc/passwd\n"
  "benchio@@-swap:raid3@@.|A RAID3 group needs at least 2 paths"
  "benchio@@-M:999T@@-swap:raid3@@.@@.|${_io_too_large}"
  "benchio@@-swap:raid5@@.|Unrecognized mode"
  "benchio@@-PF:bogus|Error: Unknown framework\\.\n"
  "benchio@@-M:64M@@-minIO:1E|The minimum I/O size is larger than the working memory"
  "benchio@@-minIO:x|Invalid minimum I/O size: -minIO:x")
# The modes that ask on screens: an answer that is not a number is asked again,
# and the end of input ends the run.
#
# A size typed at a settings screen is taken by the command line's rule for
# the same setting. The I/O analysis's Min I/O Size (with 128 MiB of memory)
# as benchio's -minIO: 0, an empty line and 1 byte are 4 KiB, 2^63 bytes and
# more are asked again with -minIO's reason. A Min I/O Size that the memory
# cannot hold refuses the start as benchio does, and so does a test file that
# no disk holds: the screen comes back, nothing made. The memory prompts (the
# I/O analysis, the stress tester) as -M; the Min I/O Size of Swap Mode and of
# Test Swap Multiply as custom's -minIO, which also asks again above 1 TiB.
set(_io_min_io "colors:0|Normalized Min I/O Size: +4\\.00 KiB\n        Global     Min I/O Size: +4\\.00 KiB\n[^~]*Unexpected end of input\\.|2@@1@@128M@@4@@")
set(_min_io_too_large "The minimum I/O size is larger than the working memory of the analysis\\.\nMin I/O Size: +")
set(_back_at_the_screen "\nWorking Memory: +128 MiB\n[^~]*\nI/O Performance Analysis:[^~]*Unexpected end of input\\.")
set(_prompt_cases
  "bbp|Please enter a number\\.\n[^~]*Unexpected end of input\\.|q"
  "custom|Please enter a number\\.\n[^~]*Unexpected end of input\\.|y"
  "bench|Please enter a number\\.\n[^~]*Unexpected end of input\\.|q"
  "colors:0|Please enter a number\\.\n[^~]*Unexpected end of input\\.|q"
  "digitviewer|Unexpected end of input\\."
  "validate|Unexpected end of input\\."
  "${_io_min_io}0"
  "${_io_min_io}"
  "${_io_min_io}1"
  "colors:0|Bytes: \nInvalid minimum I/O size: 9223372036854775808\nBytes: \nUnexpected end of input\\.|2@@4@@8E"
  "colors:0|Bytes: \nInvalid minimum I/O size: 18446744073709551615\nBytes: \nUnexpected end of input\\.|2@@4@@18446744073709551615"
  "colors:0|${_min_io_too_large}4\\.00 EiB${_back_at_the_screen}|2@@1@@128M@@4@@4E@@0"
  "colors:0|${_min_io_too_large}1\\.00 GiB${_back_at_the_screen}|2@@1@@128M@@4@@1G@@0"
  "colors:0|Bytes: \nInvalid memory size: 9223372036854775808\nBytes: \nUnexpected end of input\\.|2@@1@@8E"
  "colors:0|Bytes: \nInvalid memory size: 18446744073709551615\nBytes: \nUnexpected end of input\\.|1@@1@@18446744073709551615"
  "colors:0|Bytes: \nInvalid minimum I/O size: 9223372036854775808\nBytes: \nInvalid minimum I/O size: 1100585369600\nBytes: [^~]* 10     Min I/O Size: +4\\.00 KiB[^~]* 10     Min I/O Size: +1\\.00 TiB|3@@7@@2@@10@@8E@@1025G@@0@@10@@1T"
  "colors:0|  7     Min I/O Size +256 KiB[^~]*Bytes: \nInvalid minimum I/O size: 2305843009213693952\nBytes: [^~]*  7     Min I/O Size +4\\.00 KiB|6@@4@@7@@2E@@7"
  # Sizes past 2^64 - 1 are refused as typed.
  "colors:0|Bytes: \nInvalid minimum I/O size: 16E\nBytes: \nInvalid minimum I/O size: 100000000000000000000\nBytes: [^~]* 10     Min I/O Size: +4\\.00 KiB|3@@7@@2@@10@@16E@@ 100000000000000000000 @@0"
  "colors:0|  7     Min I/O Size +256 KiB[^~]*Bytes: \nInvalid minimum I/O size: 16E\nBytes: [^~]*  7     Min I/O Size +4\\.00 KiB|6@@4@@7@@16E@@7"
  "colors:0|Bytes: \nInvalid memory size: 16E\nBytes: \nUnexpected end of input\\.|2@@1@@16E")
# A test file that no disk here holds (8 x 999 TiB). corvo lowers the memory
# typed to its cap, 1.87 GiB, whose test file a disk may hold.
if(TARNEX_PROGRAM STREQUAL "vesk")
  list(APPEND _prompt_cases "colors:0|Cannot Start: Insufficient Disk Space\n[^~]*\nI/O Performance Analysis:[^~]*Unexpected end of input\\.|2@@1@@999T@@0")
endif()
refusal_test(prompts ${_prompt_cases})
# A validation file that cannot be opened is named, also for an empty line
# (given here as @@: an empty line, then another); a text that is no
# validation file is not called a newer version.
refusal_test(validate
  "validate|Unable to open file: \\.txt\n[^~]*No such file or directory|@@"
  "validate|Unable to open file: missing\\.txt\n[^~]*No such file or directory|missing"
  "validate|This file is not a validation file\\.\n|${CMAKE_SOURCE_DIR}/Digits/pi-0.txt")
refusal_test(global
  "checksumkey:zz@@about|Invalid checksum key: checksumkey:zz"
  "bogus|Invalid Parameter: bogus\n"
  "Bench@@25m|Invalid Parameter: Bench\n")

# RAID 3 over two paths, one for the data and one for the parity, as the swap
# configuration menu offers it: a small swap run finishes with good digits.
add_test(NAME program.swap_raid3_two_paths
         COMMAND ${CMAKE_COMMAND} "-DPROGRAM=$<TARGET_FILE:${TARNEX_PROGRAM}>"
                 "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
                 "-DARGS=pause:-1@@colors:0@@custom@@pi@@-dec:20000@@-hex:0@@-mode:swap@@-M:1M@@-swap:raid3@@.@@."
                 -DCODE=0 "-DEXPECT=Swap Configuration: +RAID 3 with 2 paths\n@@Spot Check: Good through 10,000\n"
                 "-DREJECT=Error" -P ${CMAKE_CURRENT_SOURCE_DIR}/app/check_outside_tree.cmake)
set_tests_properties(program.swap_raid3_two_paths PROPERTIES TIMEOUT 300)

# Runs from a working folder that cannot be written, or into an output folder
# that cannot: refused before anything is reserved or computed, nothing written.
add_test(NAME program.refused_unwritable_folders
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/app/readonly_runs.sh $<TARGET_FILE:${TARNEX_PROGRAM}>
                 ${CMAKE_CURRENT_BINARY_DIR}/unwritable ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(program.refused_unwritable_folders PROPERTIES TIMEOUT 300 PASS_REGULAR_EXPRESSION "PASSED"
                     SKIP_REGULAR_EXPRESSION "SKIPPED")

# The command lines of the README, as a user runs them, from a folder outside
# the source tree.
set(_small 0)
string(MD5 _build_key "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${_build_key}" 0 12 _build_key)
if(TARNEX_PROGRAM STREQUAL "corvo")
  set(_small 1)
endif()
add_test(NAME program.readme_examples
         COMMAND ${CMAKE_COMMAND} "-DPROGRAM=$<TARGET_FILE:${TARNEX_PROGRAM}>"
                 "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" "-DFOLDER=/tmp/tarnex-readme-${TARNEX_PROGRAM}-${_build_key}"
                 -DSMALL=${_small} -P ${CMAKE_CURRENT_SOURCE_DIR}/app/check_readme.cmake)
set_tests_properties(program.readme_examples PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE)

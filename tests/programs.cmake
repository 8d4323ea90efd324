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
# Out of range, and entries not available in this build, ask again.
program_test(menu_asks_again CODE 0 ARGS pause:-1 INPUT 8 0 -3 abc 7 7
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
  set_tests_properties(program.${name} PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE)
endfunction()
if(TARNEX_PROGRAM STREQUAL "vesk")
  stress_run_test(stress_passes 14 ARGS stress -M:256M -T:8 -D:2 BKT FFT VST N64
                  EXPECT "Reserving Working Memory\\.\\.\\. +256 MiB"
                         "Iteration: 0" "BKT Test: Passed" "FFT Test: Passed" "VST Test: Passed" "N64 Test: Passed"
                  REJECT "Failed" "not available" "Stopping test")
else()
  stress_run_test(stress_passes 30 ARGS stress -M:8M -T:2 -D:1 BKT VST N64
                  EXPECT "Iteration: 0" "BKT Test: Passed" "VST Test: Passed" "N64 Test: Passed"
                  REJECT "Failed" "not available" "Stopping test")
endif()
program_test(stress_negative_memory CODE 1 ARGS stress -M:-1G BKT EXPECT "Invalid memory size: -1G" REJECT "Reserving")
program_test(stress_unknown_option CODE 1 ARGS stress -X:3 EXPECT "Invalid Parameter: -X\n" REJECT "Reserving")
# Nothing fits: every row is skipped and the test ends instead of looping.
program_test(stress_nothing_fits CODE 0 ARGS stress -M:1K -T:0 BKT
             EXPECT "BKT Test: Insufficient memory to run this test\\.\n" "Nothing was run\\. Stopping test\\.\\.\\."
             REJECT "Passed" "FFT Test" "Iteration: 1")
program_test(menu_stress_tester CODE 0 INPUT 1 1 1K 0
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
resume_test(valid valid CODE 1 ARGS about
            EXPECT "${_found}" "cannot resume swap computations yet\\.\nThe checkpoint and its data files have been left untouched\\."
            REJECT "${_about}")
resume_test(corrupt corrupt CODE 1 EXPECT "${_found}(.|\n)*Checksum Mismatch\\. Checkpoint file is corrupted\\.")
resume_test(other_version other-version CODE 1
            EXPECT "${_found}(.|\n)*Cannot resume computation\\. The version does not match\\."
            REJECT "Checksum")
resume_test(none none CODE 0 ARGS about EXPECT "${_about}" REJECT "unfinished computation")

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
add_test(NAME program.digitviewer_sessions
         COMMAND ${CMAKE_COMMAND} "-DPROGRAM=$<TARGET_FILE:${TARNEX_PROGRAM}>"
                 "-DFIXTURE=$<TARGET_FILE:viewer_fixture>" "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
                 -DNAME=sessions -P ${CMAKE_CURRENT_SOURCE_DIR}/digits/viewer/check_viewer_sessions.cmake)
set_tests_properties(program.digitviewer_sessions PROPERTIES TIMEOUT 300)

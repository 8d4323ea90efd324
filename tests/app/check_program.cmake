# Runs the program once and checks its exit code and output.
#   PROGRAM    the program file;  EMULATOR  what runs it (empty: run directly)
#   ARGS       its arguments, separated by @@
#   INPUT      lines of standard input, separated by @@ (not set: no input at all)
#   CODE       the exit code expected
#   EXPECT     regular expressions the output must match, separated by @@
#   REJECT     regular expressions the output must not match, separated by @@
#   NAME       a name for the input file
string(REPLACE "@@" ";" args "${ARGS}")
string(REPLACE "@@" ";" emulator "${EMULATOR}")
set(input_file /dev/null)
if(DEFINED INPUT)
  string(REPLACE "@@" "\n" lines "${INPUT}")
  set(input_file "${CMAKE_CURRENT_BINARY_DIR}/${NAME}.input")
  file(WRITE "${input_file}" "${lines}\n")
endif()
execute_process(COMMAND ${emulator} ${PROGRAM} ${args}
                INPUT_FILE "${input_file}"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
set(failed "")
if(NOT "${rc}" STREQUAL "${CODE}")
  string(APPEND failed "exit code ${rc}, expected ${CODE}\n")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/check_output.cmake)

# Runs the program once in a fresh folder outside the source and build trees
# (under the system's temporary folder), as a user would, then removes the
# folder and checks the exit code and the output.
#   PROGRAM, EMULATOR, ARGS, CODE, EXPECT, REJECT as in check_program.cmake
string(REPLACE "@@" ";" args "${ARGS}")
string(REPLACE "@@" ";" emulator "${EMULATOR}")
set(base "$ENV{TMPDIR}")
if(base STREQUAL "")
  set(base "/tmp")
endif()
string(RANDOM LENGTH 12 suffix)
set(folder "${base}/tarnex-outside-${suffix}")
file(MAKE_DIRECTORY "${folder}")
execute_process(COMMAND ${emulator} ${PROGRAM} ${args}
                WORKING_DIRECTORY "${folder}" INPUT_FILE /dev/null
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
file(REMOVE_RECURSE "${folder}")
set(failed "")
if(NOT "${rc}" STREQUAL "${CODE}")
  string(APPEND failed "exit code ${rc}, expected ${CODE}\n")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/check_output.cmake)

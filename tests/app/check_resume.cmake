# Runs the program in a folder that holds a checkpoint file and checks what
# it prints, its exit code, and that the checkpoint is left as it was (or,
# for a resume that finished, gone).
#   PROGRAM, EMULATOR, FIXTURE (the program that writes checkpoints), KIND
#   (valid, corrupt, other-version, none), ARGS, CODE, EXPECT, REJECT, NAME
string(REPLACE "@@" ";" args "${ARGS}")
set(folder "${CMAKE_CURRENT_BINARY_DIR}/resume-${NAME}")
file(REMOVE_RECURSE "${folder}")
file(MAKE_DIRECTORY "${folder}")
set(checkpoint "${folder}/tarnex Checkpoint File.txt")
if(NOT KIND STREQUAL "none")
  execute_process(COMMAND ${EMULATOR} ${FIXTURE} "${folder}" ${KIND} RESULT_VARIABLE made)
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "the checkpoint fixture failed: ${made}")
  endif()
  file(READ "${checkpoint}" before HEX)
endif()
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${args}
                WORKING_DIRECTORY "${folder}" INPUT_FILE /dev/null
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
set(failed "")
if(NOT "${rc}" STREQUAL "${CODE}")
  string(APPEND failed "exit code ${rc}, expected ${CODE}\n")
endif()
if(NOT KIND STREQUAL "none" AND CODE STREQUAL "0")
  # A resume that finished: the checkpoint is gone, and the swap folders.
  if(EXISTS "${checkpoint}" OR EXISTS "${folder}/kqs-00-0")
    string(APPEND failed "a finished resume left its checkpoint or its swap folder\n")
  endif()
elseif(NOT KIND STREQUAL "none")
  file(READ "${checkpoint}" after HEX)
  if(NOT before STREQUAL after)
    string(APPEND failed "the checkpoint file was changed\n")
  endif()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/check_output.cmake)

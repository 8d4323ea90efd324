# Runs the endless stress test for a while, then stops it and checks what the
# first iterations printed.
#   PROGRAM, EMULATOR, ARGS (separated by @@), SECONDS (how long it runs),
#   EXPECT and REJECT (regular expressions separated by @@)
string(REPLACE "@@" ";" args "${ARGS}")
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${args}
                INPUT_FILE /dev/null TIMEOUT ${SECONDS}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
set(failed "")
# A passing test never ends by itself: anything but the timeout is a failure.
if(NOT rc MATCHES "timeout")
  string(APPEND failed "ended by itself (${rc})\n")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/../../app/check_output.cmake)

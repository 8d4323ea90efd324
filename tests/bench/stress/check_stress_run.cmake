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
string(REPLACE "@@" ";" expect "${EXPECT}")
foreach(re IN LISTS expect)
  if(NOT out MATCHES "${re}")
    string(APPEND failed "missing: ${re}\n")
  endif()
endforeach()
string(REPLACE "@@" ";" reject "${REJECT}")
foreach(re IN LISTS reject)
  if(out MATCHES "${re}")
    string(APPEND failed "unexpected: ${re}\n")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "${failed}--- output ---\n${out}--- errors ---\n${err}")
endif()

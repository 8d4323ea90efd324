# Runs the endless stress test for a while, then stops it and checks what the
# first iterations printed.
#   PROGRAM, EMULATOR, ARGS (separated by @@), SECONDS (how long it runs),
#   EXPECT and REJECT (regular expressions separated by @@)
# On a busy machine the test may get too little processor time to finish its
# first passes within SECONDS: when nothing was rejected but something expected
# is still missing, it runs again for twice as long (at most three times).
string(REPLACE "@@" ";" args "${ARGS}")
string(REPLACE "@@" ";" expect_list "${EXPECT}")
string(REPLACE "@@" ";" reject_list "${REJECT}")
set(seconds ${SECONDS})
foreach(attempt RANGE 1 3)
  execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${args}
                  INPUT_FILE /dev/null TIMEOUT ${seconds}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  # A passing test never ends by itself: anything but the timeout is a failure.
  if(NOT rc MATCHES "timeout")
    break()
  endif()
  set(starved FALSE)
  foreach(re IN LISTS expect_list)
    if(NOT out MATCHES "${re}")
      set(starved TRUE)
    endif()
  endforeach()
  foreach(re IN LISTS reject_list)
    if(out MATCHES "${re}")
      set(starved FALSE)
    endif()
  endforeach()
  if(NOT starved)
    break()
  endif()
  math(EXPR seconds "${seconds} * 2")
endforeach()
set(failed "")
if(NOT rc MATCHES "timeout")
  string(APPEND failed "ended by itself (${rc})\n")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/../../app/check_output.cmake)

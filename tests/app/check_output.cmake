# Shared by the program-test scripts: checks the captured output `out` against the
# regular expressions in EXPECT and REJECT (separated by @@), appending each miss
# to `failed`, and fails the test with the output when anything was missed.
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

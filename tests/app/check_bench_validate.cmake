# A computation of Pi (the benchmark, or a small custom run under emulation)
# writes a validation file that the validator passes, and the same file with
# one byte changed fails.
#   PROGRAM, EMULATOR, ARGS (the words after pause:-1, separated by @@),
#   FOLDER (a scratch folder)
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
string(REPLACE "@@" ";" args "${ARGS}")
execute_process(COMMAND ${EMULATOR} ${PROGRAM} pause:-1 ${args}
                WORKING_DIRECTORY "${FOLDER}" INPUT_FILE /dev/null
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${ARGS}: exit code ${rc}\n${out}${err}")
endif()
foreach(expected "Computation Mode: +Ram Only" "Hexadecimal Digits: +Disabled" "Total Computation Time:"
                 "Last Digits:" "Validation File: Pi - [0-9]+-[0-9]+\\.txt")
  if(NOT out MATCHES "${expected}")
    message(FATAL_ERROR "${ARGS}: missing ${expected}\n${out}")
  endif()
endforeach()
file(GLOB files RELATIVE "${FOLDER}" "${FOLDER}/Pi - [0-9]*.txt")
list(LENGTH files count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one validation file, found: ${files}")
endif()

function(validate name expect_rc expect_text)
  file(WRITE "${FOLDER}/path.input" "${name}\n")
  execute_process(COMMAND ${EMULATOR} ${PROGRAM} pause:-1 validate
                  WORKING_DIRECTORY "${FOLDER}" INPUT_FILE "${FOLDER}/path.input"
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL expect_rc OR NOT out MATCHES "${expect_text}")
    message(FATAL_ERROR "validate ${name}: exit code ${rc}\n${out}${err}")
  endif()
endfunction()

validate("${files}" 0 "Validation Format 1\\.3\n\nValidation Passed!")

# One digit of the computation time changed, then one byte of the event log.
file(READ "${FOLDER}/${files}" text)
foreach(pattern "Total Computation Time:    [0-9]" "End Computation")
  string(REGEX MATCH "${pattern}" found "${text}")
  string(LENGTH "${found}" length)
  math(EXPR last "${length} - 1")
  string(SUBSTRING "${found}" 0 ${last} head)
  string(SUBSTRING "${found}" ${last} 1 tail)
  if(tail STREQUAL "9" OR tail STREQUAL "n")
    set(tail "8")
  else()
    set(tail "9")
  endif()
  string(REPLACE "${found}" "${head}${tail}" changed "${text}")
  file(WRITE "${FOLDER}/changed.txt" "${changed}")
  validate("changed" 1 "Validation Failed: File is either invalid or has been tampered with\\.")
endforeach()

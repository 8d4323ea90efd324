# Paths the user names that are not files to read: a FIFO (opening it would
# wait for a writer for ever), a link to /dev/zero (it never ends) and a file
# far larger than its kind, given as the validation file, as a digit file and
# as the checkpoint file of the working folder. Every run ends at once with the
# reason and exit code 1.
#   PROGRAM, EMULATOR, FOLDER
string(REPLACE "@@" ";" emulator "${EMULATOR}")
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")

set(failed "")
# run(<name> <folder> <input lines, @@-separated> <args...> EXPECT <re>...)
function(run name folder answers)
  cmake_parse_arguments(R "" "" "ARGS;EXPECT" ${ARGN})
  string(REPLACE "@@" "\n" lines "${answers}")
  file(WRITE "${FOLDER}/${name}.input" "${lines}\n")
  execute_process(COMMAND ${emulator} ${PROGRAM} pause:-1 colors:0 ${R_ARGS}
                  WORKING_DIRECTORY "${folder}" INPUT_FILE "${FOLDER}/${name}.input" TIMEOUT 30
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT "${rc}" STREQUAL "1")
    string(APPEND failed "${name}: exit code ${rc}, expected 1\n${out}\n")
  endif()
  foreach(re IN LISTS R_EXPECT)
    if(NOT out MATCHES "${re}")
      string(APPEND failed "${name}: missing ${re}\n--- output ---\n${out}\n")
    endif()
  endforeach()
  set(failed "${failed}" PARENT_SCOPE)
endfunction()

function(special name)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "could not make ${name}")
  endif()
endfunction()

set(not_regular "This is not a regular file \\(a FIFO, a device or a socket\\)")
special(fifo mkfifo "${FOLDER}/fifo.txt" "${FOLDER}/fifo.kqd")
file(CREATE_LINK /dev/zero "${FOLDER}/zero.txt" SYMBOLIC)
special(big truncate -s 2M "${FOLDER}/big.txt")

foreach(name fifo zero)
  run(validate-${name} "${FOLDER}" "${name}.txt" ARGS validate
      EXPECT "Unable to open file: ${name}\\.txt\n${not_regular}, so it cannot be a benchmark validation file\\.")
endforeach()
run(validate-big "${FOLDER}" "big.txt" ARGS validate
    EXPECT "The file is too large to be a benchmark validation file: 2,097,152 bytes \\(at most 1,048,576\\)\\.")
foreach(file fifo.txt zero.txt fifo.kqd)
  run(viewer-${file} "${FOLDER}" "${file}" ARGS digitviewer EXPECT "Unable to open file\\." "${not_regular}" "${file}")
endforeach()

# The checkpoint of the working folder is read before any mode word.
foreach(kind fifo zero big)
  set(folder "${FOLDER}/checkpoint-${kind}")
  file(MAKE_DIRECTORY "${folder}")
  set(checkpoint "${folder}/tarnex Checkpoint File.txt")
  if(kind STREQUAL "fifo")
    special(fifo mkfifo "${checkpoint}")
    set(why "${not_regular}, so it cannot be a checkpoint file\\.")
  elseif(kind STREQUAL "zero")
    file(CREATE_LINK /dev/zero "${checkpoint}" SYMBOLIC)
    set(why "${not_regular}, so it cannot be a checkpoint file\\.")
  else()
    special(big truncate -s 65M "${checkpoint}")
    set(why "The file is too large to be a checkpoint file: 68,157,440 bytes \\(at most 67,108,864\\)\\.")
  endif()
  run(checkpoint-${kind} "${folder}" "" ARGS about EXPECT "Unable to open file\\." "${why}")
endforeach()

if(failed)
  message(FATAL_ERROR "${failed}")
endif()

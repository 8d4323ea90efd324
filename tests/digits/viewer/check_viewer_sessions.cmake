# The digit viewer end to end: one program run per action on the files the
# fixture writes, each answered through standard input, in one folder:
# counting, hashing, viewing, compressing, writing text, recompressing, the
# refusal to recompress over the source set, damaged text and compressed
# files, and (with SHIM, the preloaded write-failing library) a disk that
# fills up while compressing or recompressing.
#   PROGRAM, EMULATOR, FIXTURE, NAME, SHIM (optional)
string(REPLACE "@@" ";" emulator "${EMULATOR}")
set(folder "${CMAKE_CURRENT_BINARY_DIR}/viewer-${NAME}")
file(REMOVE_RECURSE "${folder}")
file(MAKE_DIRECTORY "${folder}")
execute_process(COMMAND ${emulator} ${FIXTURE} "${folder}" OUTPUT_VARIABLE fixture RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "the viewer fixture failed: ${made}")
endif()
string(REGEX MATCH "counts: ({[0-9,]+})" _ "${fixture}")
set(counts "${CMAKE_MATCH_1}")
string(REGEX MATCH "hash: ([0-9]+)" _ "${fixture}")
set(hash "${CMAKE_MATCH_1}")
file(READ "${folder}/pi.txt" first20 OFFSET 2 LIMIT 20)
string(SUBSTRING "${first20}" 0 10 first10)
string(SUBSTRING "${first20}" 10 10 second10)
file(SHA256 "${folder}/pi.txt" source_hash)

set(failed "")
set(step 0)
# session(<code> <answers> EXPECT <re>...): runs the viewer on the answers
# (lines separated by @@) and checks its exit code and output.
function(session code answers)
  cmake_parse_arguments(S "" "" "EXPECT" ${ARGN})
  math(EXPR n "${step} + 1")
  set(step ${n} PARENT_SCOPE)
  string(REPLACE "@@" "\n" lines "${answers}")
  file(WRITE "${folder}/answers-${n}" "${lines}\n")
  execute_process(COMMAND ${emulator} ${PROGRAM} pause:-1 colors:0 digitviewer
                  WORKING_DIRECTORY "${folder}" INPUT_FILE "${folder}/answers-${n}"
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT "${rc}" STREQUAL "${code}")
    string(APPEND failed "session ${n} (${answers}): exit code ${rc}, expected ${code}\n${out}\n")
  endif()
  foreach(re IN LISTS S_EXPECT)
    if(NOT out MATCHES "${re}")
      string(APPEND failed "session ${n} (${answers}): missing ${re}\n--- output ---\n${out}\n")
    endif()
  endforeach()
  set(failed "${failed}" PARENT_SCOPE)
endfunction()
function(same_digits file what)
  set(h "")
  if(EXISTS "${folder}/${file}")
    file(SHA256 "${folder}/${file}" h)
  endif()
  if(NOT h STREQUAL source_hash)
    string(APPEND failed "${what}: ${file} differs from pi.txt\n")
  endif()
  set(failed "${failed}" PARENT_SCOPE)
endfunction()

session(0 "pi.txt@@1@@1@@2500000" EXPECT "\nText File\n\nTotal Digits after decimal place: 2,500,000\n"
        "1 - 2,500,000 :\t${counts}\n")
session(0 "pi.txt@@2@@2500000" EXPECT "\n2,500,000 :\t${hash}\n")
session(0 "pi.txt@@0@@1@@20" EXPECT "\n${first10} ${second10} \n\n")
session(0 "pi.txt@@3@@2500000@@1,000,000@@pi@@ " EXPECT "Streaming:  2,500,000  digits written")
foreach(id 0 1 2)
  if(NOT EXISTS "${folder}/pi/pi - ${id}.kqd")
    string(APPEND failed "compress: pi/pi - ${id}.kqd is missing\n")
  endif()
endforeach()
session(0 "pi/pi - 2.kqd@@3@@1@@2500000@@back" EXPECT "\nCompressed Digit File\n\nDigits Found:\n2,500,000\n")
same_digits(back.txt "decompress")
file(MAKE_DIRECTORY "${folder}/out")
session(0 "pi/pi - 2.kqd@@4@@100000@@0@@24@@out" EXPECT "Streaming:  2,500,000  digits written")
session(0 "out/pi/pi - 24.kqd@@3@@1@@2500000@@again.txt")
same_digits(again.txt "recompress")

# Recompressing into the folder the set is read from: refused, nothing changed.
file(GLOB before "${folder}/pi/*")
set(before_hashes "")
foreach(f IN LISTS before)
  file(SHA256 "${f}" h)
  list(APPEND before_hashes "${h}")
endforeach()
session(1 "pi/pi - 2.kqd@@4@@100000@@0@@9@@ " EXPECT "The destination holds the files being recompressed")
session(1 "pi/pi - 2.kqd@@4@@100000@@0@@9@@." EXPECT "The destination holds the files being recompressed")
file(GLOB after "${folder}/pi/*")
set(after_hashes "")
foreach(f IN LISTS after)
  file(SHA256 "${f}" h)
  list(APPEND after_hashes "${h}")
endforeach()
if(NOT before STREQUAL after OR NOT before_hashes STREQUAL after_hashes)
  string(APPEND failed "the source set was changed by a refused recompression\n")
endif()

# Recompressing a set opened through its first file, which does not know the
# total: the same file as through the last.
file(MAKE_DIRECTORY "${folder}/first")
session(0 "pi/pi - 0.kqd@@4@@1000000@@2@@5@@first" EXPECT "Streaming:  500,000  digits written")
if(NOT EXISTS "${folder}/first/pi/pi - 2.kqd")
  string(APPEND failed "recompress through the first file: first/pi/pi - 2.kqd is missing\n")
endif()
# Zero digits a file is asked again, as 1 to 99 are: files of no digits
# would leave only an empty folder.
file(MAKE_DIRECTORY "${folder}/zero")
session(0 "pi/pi - 2.kqd@@4@@0@@1000000@@2@@5@@zero"
        EXPECT "Must be at least 100\\.\n[^~]*Streaming:  500,000  digits written")
if(NOT EXISTS "${folder}/zero/pi/pi - 2.kqd")
  string(APPEND failed "recompress after 0 digits a file: zero/pi/pi - 2.kqd is missing\n")
endif()

# Refusals end the run with exit code 1 and write nothing.
session(1 "pi/pi - 0.kqd@@4@@1000000@@2@@5@@nowhere" EXPECT "This destination folder does not exist: \"nowhere\"")
session(1 "pi/pi - 2.kqd@@4@@1000000@@3@@5" EXPECT "\nNo Digits to Recompress\\.")
session(1 "gap/gap - 0.kqd@@3@@1@@250@@gap-out"
        EXPECT "The following needed files are missing or inaccessible:\ngap - 1\\.kqd\nThis range of digits is not accessible\\.")
if(EXISTS "${folder}/nowhere" OR EXISTS "${folder}/gap-out.txt")
  string(APPEND failed "a refused action wrote a file\n")
endif()

# A line break that ends a text file is no digit.
foreach(name pi-lf pi-crlf)
  session(0 "${name}.txt@@1@@1@@2500000" EXPECT "\nTotal Digits after decimal place: 2,500,000\n"
          "1 - 2,500,000 :\t${counts}\n")
  session(0 "${name}.txt@@2@@2500000" EXPECT "\n2,500,000 :\t${hash}\n")
endforeach()
# The same at every length around the 64 bytes the radix is found from and
# the 50 the text menu shows: "3." and ones; a hexadecimal file has its one
# 'a' at the last of those 64 bytes that is no line break (its last digit up
# to 64 bytes). Each shows its digit count and first digits and counts all.
foreach(radix 10 16)
  foreach(break lf crlf)
    foreach(length 50 51 52 62 63 64 65 66)
      set(eol "\n")
      if(break STREQUAL "crlf")
        set(eol "\r\n")
      endif()
      string(LENGTH "${eol}" bytes)
      math(EXPR digits "${length} - ${bytes} - 2")
      string(REPEAT "1" ${digits} ones)
      set(text "3.${ones}")
      set(tally "${digits}")
      if(radix EQUAL 16)
        math(EXPR letter "${length} - ${bytes}")
        if(letter GREATER 64)
          set(letter 64)
        endif()
        math(EXPR before "${letter} - 3")
        math(EXPR after "${digits} - ${before} - 1")
        string(REPEAT "1" ${before} head)
        string(REPEAT "1" ${after} tail)
        set(text "3.${head}a${tail}")
        math(EXPR tally "${digits} - 1")
        set(tally "${tally},0,0,0,0,0,0,0,0,1,0,0,0,0,0")
      else()
        set(tally "${tally},0,0,0,0,0,0,0,0")
      endif()
      set(file "len-${radix}-${length}-${break}.txt")
      file(WRITE "${folder}/${file}" "${text}${eol}")
      string(SUBSTRING "${text}" 2 48 shown)
      session(0 "${file}@@1@@1@@${digits}" EXPECT "\nTotal Digits after decimal place: ${digits}\n"
              "\nFirst Digits:\n3\\.${shown}\n\n\nWhat" "\n1 - ${digits} :\t{0,${tally}}\n")
    endforeach()
  endforeach()
endforeach()
# The hash is not offered for hexadecimal digits: choosing it is asked again,
# and the session goes on.
session(0 "len-16-64-lf.txt@@2@@1@@1@@61" EXPECT "\noption: option: \n" "\n1 - 61 :\t{0,60,")

# A byte that is no digit among the digits of a text file (past the first 64
# bytes, from which the radix is found): view, count, hash and compress all
# refuse the file with the same error, and nothing is written.
foreach(kind nul letter dot crlf)
  session(1 "bad-${kind}.txt@@0@@91@@20" EXPECT "\nInvalid Digit: 90 - 110\n")
  session(1 "bad-${kind}.txt@@1@@1@@1000000" EXPECT "\nInvalid Digit: 0 - 1000000\n")
  session(1 "bad-${kind}.txt@@2@@1000000" EXPECT "\nInvalid Digit: 0 - 1000000\n")
  session(1 "bad-${kind}.txt@@3@@1000000@@0@@bad@@ " EXPECT "\nInvalid Digit: 0 - 1000000\n")
endforeach()
if(EXISTS "${folder}/bad - 0.kqd")
  string(APPEND failed "compressing a damaged text file left bad - 0.kqd\n")
endif()

# Damaged compressed files: an error and exit code 1.
session(1 "x - 0.kqd@@0@@101@@20" EXPECT "Block ID does not match the file name\\.\nx - 0\\.kqd")
session(1 "cut/cut - 2.kqd" EXPECT "The last word holds digits past the file's end")
# A decimal word of 10^19 or more: every action that reads it says the file is
# damaged, and what an action began to write is deleted.
set(_damaged "\nInvalid File Format\nword - 0\\.kqd\nThe file is damaged: a word of this decimal file is 10\\^19")
file(MAKE_DIRECTORY "${folder}/word-out")
session(1 "word - 0.kqd@@0@@1@@20" EXPECT "${_damaged}")
session(1 "word - 0.kqd@@1@@1@@1000" EXPECT "${_damaged}")
session(1 "word - 0.kqd@@2@@1000" EXPECT "${_damaged}")
session(1 "word - 0.kqd@@3@@1@@1000@@word-out/text" EXPECT "${_damaged}")
session(1 "word - 0.kqd@@4@@100@@0@@9@@word-out" EXPECT "${_damaged}")
file(GLOB word_out "${folder}/word-out/*")
if(word_out)
  string(APPEND failed "actions on a damaged file left ${word_out}\n")
endif()
session(1 "number - 0.kqd" EXPECT "not a number below 2\\^64")
session(1 "control - 0.kqd" EXPECT "a byte that is not text")
session(1 "missing.kqd" EXPECT "missing\\.kqd")

# A disk that fills up at the n-th write into full/ (n = 0, 1, ... until the
# action gets through): every compress and recompress that fails says so,
# exits 1 and leaves nothing in full/, neither a part-written set nor the
# folder it made.
if(SHIM)
  foreach(answers "pi.txt@@3@@2500000@@1000000@@pi@@full" "pi/pi - 2.kqd@@4@@1000000@@0@@2@@full")
    string(REPLACE "@@" "\n" lines "${answers}")
    file(WRITE "${folder}/answers-full" "${lines}\n")
    set(refused 0)
    foreach(n RANGE 0 40)
      file(REMOVE_RECURSE "${folder}/full")
      file(MAKE_DIRECTORY "${folder}/full")
      execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_PRELOAD=${SHIM} TARNEX_FAIL_PATH=/full/
                              TARNEX_FAIL_AFTER=${n} TARNEX_FAIL_ERRNO=28 ${PROGRAM} pause:-1 colors:0 digitviewer
                      WORKING_DIRECTORY "${folder}" INPUT_FILE "${folder}/answers-full"
                      OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
      if(rc EQUAL 0)
        break()
      endif()
      math(EXPR refused "${refused} + 1")
      file(GLOB_RECURSE left LIST_DIRECTORIES true "${folder}/full/*")
      if(NOT rc EQUAL 1 OR NOT out MATCHES "\nThe action did not complete\\." OR NOT out MATCHES "Error Code: 28\n" OR left)
        string(APPEND failed "full disk after ${n} writes (${answers}): exit code ${rc}, left: ${left}\n${out}\n")
      endif()
    endforeach()
    if(NOT rc EQUAL 0 OR refused LESS 4)
      string(APPEND failed "full disk (${answers}): ${refused} failing writes, then exit code ${rc}\n")
    endif()
  endforeach()
endif()

if(failed)
  message(FATAL_ERROR "${failed}")
endif()

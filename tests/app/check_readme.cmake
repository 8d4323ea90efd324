# Runs the command lines of the README the way a user would, at small sizes,
# from a working folder outside the source tree, with standard input empty
# unless the example reads it; checks exit codes and the files written.
#   PROGRAM, EMULATOR (separated by @@), FOLDER (outside the source tree),
#   SMALL (1 for the 32-bit program under the emulator: the slow runs are left out)
string(REPLACE "@@" ";" emulator "${EMULATOR}")
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
set(failed "")

# run(<name> <expected exit code> <input lines or -> <words...>): output in ${out}.
macro(run name code input)
  set(input_file /dev/null)
  if(NOT "${input}" STREQUAL "-")
    string(REPLACE "@@" "\n" lines "${input}")
    set(input_file "${FOLDER}/${name}.input")
    file(WRITE "${input_file}" "${lines}\n")
  endif()
  execute_process(COMMAND ${emulator} ${PROGRAM} ${ARGN} WORKING_DIRECTORY "${FOLDER}" INPUT_FILE "${input_file}"
                  TIMEOUT 120 OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  set(out "${out}${err}")
  if(NOT "${rc}" STREQUAL "${code}")
    string(APPEND failed "${name}: exit code ${rc}, expected ${code}:\n${out}\n")
  endif()
  file(REMOVE "${FOLDER}/${name}.input")
endmacro()
macro(expect name pattern)
  if(NOT out MATCHES "${pattern}")
    string(APPEND failed "${name}: no \"${pattern}\" in the output\n")
  endif()
endmacro()
macro(expect_files name)
  foreach(pattern ${ARGN})
    file(GLOB found "${pattern}")
    if(NOT found)
      string(APPEND failed "${name}: no file ${pattern}\n")
    endif()
  endforeach()
endmacro()

run(menu 0 "7")
expect(menu "Enter your choice:")
run(about 0 - about)
expect(about "Disclaimer:")
run(about_plain 0 - pause:-1 colors:0 about)
string(ASCII 27 escape)
if(out MATCHES "${escape}")
  string(APPEND failed "about_plain: colour sequences with colors:0\n")
endif()

# "custom pi -dec:1m -hex:0 -o /tmp/digits": the folder is made beside the others.
run(custom_pi 0 - pause:-1 custom pi -dec:20000 -hex:0 -o "${FOLDER}/digits")
expect_files(custom_pi "${FOLDER}/digits/Pi - Dec - *.txt")
# digitviewer: the digit file's path, then an action (0: view digits 1 to 20).
run(digitviewer 0 "${FOLDER}/digits/Pi - Dec - Chudnovsky.txt@@0@@1@@20" pause:-1 digitviewer)
expect(digitviewer "1415926535 8979323846")
# bbp: its settings menu; option 2 sets the hexadecimal offset, 0 computes.
run(bbp 0 "2@@10000@@0" pause:-1 bbp)
expect(bbp "\n\n  8ac8fcfb 8016cbdb ")
# -dec and -hex set one count: the last one given wins, the other follows.
run(dec_hex 0 - pause:-1 custom pi -dec:1000 -hex:100 -o "${FOLDER}/dec-hex")
foreach(file_size "Dec:122" "Hex:102")
  string(REPLACE ":" ";" file_size "${file_size}")
  list(GET file_size 0 tag)
  list(GET file_size 1 size)
  set(bytes 0)
  if(EXISTS "${FOLDER}/dec-hex/Pi - ${tag} - Chudnovsky.txt")
    file(SIZE "${FOLDER}/dec-hex/Pi - ${tag} - Chudnovsky.txt" bytes)
  endif()
  if(NOT bytes EQUAL size)
    string(APPEND failed "dec_hex: Pi - ${tag} - Chudnovsky.txt holds ${bytes} bytes, expected ${size}\n")
  endif()
endforeach()
run(custom_sqrt 0 - pause:-1 custom sqrt:2 -dec:20000)
expect_files(custom_sqrt "${FOLDER}/*Sqrt*2* - Dec - *.txt" "${FOLDER}/*Sqrt*2* - Hex - *.txt")

# validate: the path of a validation file on standard input.
file(GLOB validation_files "${FOLDER}/*.txt")
list(FILTER validation_files EXCLUDE REGEX " - (Dec|Hex) - ")
if(validation_files)
  list(GET validation_files 0 validation)
  run(validate 0 "${validation}" pause:-1 validate)
  expect(validate "Validation Passed")
else()
  string(APPEND failed "custom_sqrt: no validation file beside the digits\n")
endif()

if(NOT SMALL)
  run(bench 0 - pause:-1 bench 1M)
  expect(bench "Validation File:")
endif()

# The I/O analysis with folders that do not exist: the path is named, nothing runs.
run(benchio 1 - pause:-1 benchio -M:1G -swap:raid0 /mnt/no-disk1 /mnt/no-disk2)
expect(benchio "This path does not exist.\n/mnt/no-disk1\n")

# stress runs until it is stopped: a few seconds of it.
execute_process(COMMAND ${emulator} ${PROGRAM} pause:-1 stress -M:16M -T:2 -D:1 BKT WORKING_DIRECTORY "${FOLDER}"
                INPUT_FILE /dev/null TIMEOUT 15 OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect(stress "BKT Test: Passed")

file(REMOVE_RECURSE "${FOLDER}")
if(failed)
  message(FATAL_ERROR "${failed}")
endif()

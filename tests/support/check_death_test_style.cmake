cmake_minimum_required(VERSION 3.20)
# Checks that no test chooses the death-test style on its own: tests/support/
# test_main.cpp chooses it for every test program (a test that asks for
# "threadsafe" in the 32-bit program fails wherever the kernel cannot start a
# 32-bit program file by itself).
#   cmake -DROOT=<source root> -P tests/support/check_death_test_style.cmake
file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/tests/*.h ${ROOT}/tests/*.cpp ${ROOT}/examples/*.cpp
     ${ROOT}/bench/*.cpp)
set(problems "")
foreach(f ${files})
  if(f STREQUAL "tests/support/test_main.cpp")
    continue()
  endif()
  file(STRINGS ${ROOT}/${f} lines REGEX "death_test_style")
  if(lines)
    string(APPEND problems "  ${f}\n")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "These files set the death-test style; leave it to tests/support/test_main.cpp:\n${problems}")
endif()

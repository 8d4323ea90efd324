# GoogleTest is built from Debian's sources (package googletest) so that the
# 32-bit tests get a 32-bit library.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
if(EXISTS /usr/src/googletest/CMakeLists.txt)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  message(FATAL_ERROR "GoogleTest sources not found: install Debian's googletest package")
endif()
include(GoogleTest)

# Every test program starts in one main() (tests/support/test_main.cpp), which
# chooses the death-test style for all of them: no test sets it on its own.
function(tarnex_test_main_library)
  if(NOT TARGET tarnex_test_main)
    add_library(tarnex_test_main STATIC ${PROJECT_SOURCE_DIR}/tests/support/test_main.cpp)
    target_link_libraries(tarnex_test_main PUBLIC GTest::gtest)
  endif()
endfunction()

# tarnex_test(<name> <dir> <libs...>): one test program from the program's files of
# tests/<dir>. Tests that need GMP/MPFR end in _gmp_test.cpp and exist in vesk only.
function(tarnex_test name dir)
  tarnex_sources(files ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
  if(TARNEX_PROGRAM STREQUAL "corvo")
    list(FILTER files EXCLUDE REGEX "_gmp_test\\.cpp$")
  endif()
  if(NOT files)
    return()
  endif()
  tarnex_test_main_library()
  add_executable(${name} ${files})
  target_link_libraries(${name} PRIVATE ${ARGN} tarnex_test_main Threads::Threads)
  if(TARNEX_PROGRAM STREQUAL "vesk" AND files MATCHES "_gmp_test\\.cpp")
    target_link_libraries(${name} PRIVATE gmp mpfr)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 600)
endfunction()

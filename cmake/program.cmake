# Flags and file selection that differ between the two programs.
#
# Exact-rounding arithmetic (rounding constants, error-free products) must never
# be contracted into FMAs behind our back, so contraction is off everywhere and
# kernels that want an FMA write it explicitly.
add_compile_options(-Wall -Wextra -Wno-unused-parameter -ffp-contract=off -fno-fast-math)

if(TARNEX_PROGRAM STREQUAL "vesk")
  set(TARNEX_WORD_BITS 64)
  # The program as a whole runs on any x86-64 processor, so that the start-up
  # check can warn on one without AVX2 instead of dying of an illegal
  # instruction. Only the kernel files (suffix _avx2) get the processor tier the
  # program is made for: AVX2, FMA, BMI1/BMI2, LZCNT and ADX (TARNEX_KERNEL_FLAGS).
  add_compile_options(-march=x86-64 -mtune=generic)
  set(TARNEX_KERNEL_FLAGS -march=x86-64-v3 -madx -mtune=generic -DTARNEX_AVX2_FILE=1)
  add_compile_definitions(TARNEX_X64=1 TARNEX_PROGRAM_NAME="vesk")
elseif(TARNEX_PROGRAM STREQUAL "corvo")
  set(TARNEX_WORD_BITS 32)
  # x87 arithmetic; -mpc64 makes the process (and the threads it starts) run the
  # x87 unit at 53-bit precision, as the rounding tricks of the kernels assume.
  add_compile_options(-m32 -march=i686 -mfpmath=387 -mpc64)
  # 64-bit file offsets and inode numbers: swap files pass 2 GiB, and readdir/stat
  # fail on file systems with large inode numbers without them.
  add_compile_definitions(_FILE_OFFSET_BITS=64 _TIME_BITS=64)
  add_link_options(-m32 -mpc64 -static -pthread)
  add_compile_definitions(TARNEX_X86=1 TARNEX_PROGRAM_NAME="corvo")
  find_program(QEMU_I386 qemu-i386 REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_I386})
else()
  message(FATAL_ERROR "TARNEX_PROGRAM must be vesk or corvo")
endif()

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

# tarnex_kernel_files(<files>...): gives the kernel files among the files (suffix
# _avx2.cpp, tests _avx2_test.cpp) the kernel flags. Source properties hold in the
# folder that sets them, so every folder that builds a file sets them itself.
function(tarnex_kernel_files)
  foreach(f ${ARGN})
    if(TARNEX_PROGRAM STREQUAL "vesk" AND f MATCHES "_avx2(_test)?\\.cpp$")
      set_source_files_properties(${f} PROPERTIES COMPILE_OPTIONS "${TARNEX_KERNEL_FLAGS}")
    endif()
  endforeach()
endfunction()

# tarnex_sources(<var> <dir>): the .cpp files of one folder that belong to this
# program. Files ending in _x64.cpp or _avx2.cpp (tests: _x64_test.cpp,
# _avx2_test.cpp) exist in vesk only; files ending in _x86.cpp (_x86_test.cpp) exist
# in corvo only. The _avx2 files get the kernel flags.
function(tarnex_sources out dir)
  file(GLOB files CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(kept "")
  foreach(f ${files})
    if(TARNEX_PROGRAM STREQUAL "vesk" AND f MATCHES "_x86(_test)?\\.cpp$")
      continue()
    endif()
    if(TARNEX_PROGRAM STREQUAL "corvo" AND f MATCHES "_(x64|avx2)(_test)?\\.cpp$")
      continue()
    endif()
    list(APPEND kept ${f})
  endforeach()
  tarnex_kernel_files(${kept})
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# tarnex_library(<name> <dir>...): a static library from the program's files of
# the folders given.
function(tarnex_library name)
  set(all "")
  foreach(d ${ARGN})
    tarnex_sources(s ${CMAKE_CURRENT_SOURCE_DIR}/${d})
    list(APPEND all ${s})
  endforeach()
  if(NOT all)
    # A folder whose first files have not landed yet still makes a library.
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${empty} "")
    list(APPEND all ${empty})
  endif()
  add_library(${name} STATIC ${all})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

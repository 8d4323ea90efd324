cmake_minimum_required(VERSION 3.20)
# Checks the object files of vesk's libraries for the two ways in which code
# built for the kernels' processor tier (the _avx2 files) could run on a
# processor that lacks it before the start-up check has warned:
#  - a kernel file that runs code before main (a dynamic initialiser: a section
#    .init_array or .ctors);
#  - an inline function or template instance compiled both in a kernel file and
#    in a baseline file: the linker keeps one copy at will, so baseline code may
#    end up calling the kernel file's copy. Such helpers take per-instruction-set
#    names (TARNEX_ISA_BEGIN in platform/isa.h) or an anonymous namespace.
#   cmake -DOBJECTS=<objects separated by @@> -DNM=<nm> -DREADELF=<readelf> -P check_kernel_objects.cmake
string(REPLACE "@@" ";" objects "${OBJECTS}")
set(kernel_objects "")
set(baseline_objects "")
foreach(o ${objects})
  if(o MATCHES "_avx2\\.cpp\\.o$")
    list(APPEND kernel_objects ${o})
  else()
    list(APPEND baseline_objects ${o})
  endif()
endforeach()
if(NOT kernel_objects)
  message(FATAL_ERROR "No kernel objects among the ${OBJECTS}")
endif()

set(problems "")
foreach(o ${kernel_objects})
  execute_process(COMMAND ${READELF} -SW ${o} OUTPUT_VARIABLE sections RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${READELF} failed on ${o}")
  endif()
  if(sections MATCHES "\\.init_array|\\.ctors")
    string(APPEND problems "  ${o}: runs code before main (a dynamic initialiser)\n")
  endif()
endforeach()

# Weak definitions (W, V, u: inline functions, template instances, their
# variables) of the kernel files against every definition of the baseline files.
execute_process(COMMAND ${NM} --defined-only ${kernel_objects} OUTPUT_VARIABLE kernel_symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on the kernel objects")
endif()
execute_process(COMMAND ${NM} --defined-only ${baseline_objects} OUTPUT_VARIABLE baseline_symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on the baseline objects")
endif()
string(REGEX MATCHALL "[0-9a-f]+ [WVu] [^\n]+" weak "${kernel_symbols}")
string(REGEX MATCHALL "[0-9a-f]+ [A-Za-z] [^\n]+" defined "${baseline_symbols}")
set(baseline_names "")
foreach(d ${defined})
  string(REGEX REPLACE "^[0-9a-f]+ [A-Za-z] " "" name "${d}")
  list(APPEND baseline_names "${name}")
endforeach()
set(shared "")
foreach(w ${weak})
  string(REGEX REPLACE "^[0-9a-f]+ [WVu] " "" name "${w}")
  if(name IN_LIST baseline_names)
    list(APPEND shared "${name}")
  endif()
endforeach()
list(REMOVE_DUPLICATES shared)
foreach(name ${shared})
  execute_process(COMMAND c++filt "${name}" OUTPUT_VARIABLE readable OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(APPEND problems "  compiled in a kernel file and a baseline file: ${readable}\n")
endforeach()

if(problems)
  message(FATAL_ERROR "Kernel code that baseline code may run:\n${problems}")
endif()
list(LENGTH kernel_objects k)
list(LENGTH baseline_objects b)
message(STATUS "${k} kernel objects and ${b} baseline objects checked")

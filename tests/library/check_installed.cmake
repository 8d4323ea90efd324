# Installs the library as a user would, builds a C program against it with a
# plain compiler line (the flags from its pkg-config file) and runs it.
#   BUILD     the build tree;  PREFIX  where to install
#   CC        the C compiler;  EXTRA   further flags (;-separated)
#   SOURCE    the C program;   EMULATOR  what runs it (empty: run directly)
#   EXPECT    a regular expression its output must match
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} --component kzp
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "installing the library failed")
endif()
set(ENV{PKG_CONFIG_PATH} ${PREFIX}/lib/pkgconfig)
execute_process(COMMAND pkg-config --cflags --libs kzp OUTPUT_VARIABLE flags RESULT_VARIABLE rc
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know kzp")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
get_filename_component(name ${SOURCE} NAME_WE)
set(program ${PREFIX}/${name})
# The libraries follow the source, as the linker needs them.
execute_process(COMMAND ${CC} ${SOURCE} -o ${program} ${flags} ${EXTRA} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${CC} ${SOURCE} -o ${program} ${flags} ${EXTRA}\n${err}")
endif()
string(REPLACE "@@" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} ${program} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
message("${out}${err}")
if(NOT rc EQUAL 0 OR NOT out MATCHES "${EXPECT}")
  message(FATAL_ERROR "${name} exited with ${rc}")
endif()

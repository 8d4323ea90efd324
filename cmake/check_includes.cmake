cmake_minimum_required(VERSION 3.20)
# Checks that the layers stand at the top level, that no source file includes a
# header of a higher layer (the order of cmake/layers.cmake), and that every
# folder with sources stands in a layer.
#   cmake -DROOT=<source root> -P cmake/check_includes.cmake
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

tarnex_check_folders(problems)
tarnex_check_includes(include_problems ${ROOT} checked)
string(APPEND problems "${include_problems}")
if(problems)
  message(FATAL_ERROR "Includes against the layer order of cmake/layers.cmake (lowest first):\n"
                      "  ${TARNEX_LAYERS}\n${problems}")
endif()
message(STATUS "${checked} files checked against the layer order")

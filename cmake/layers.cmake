# The layers of the code, lowest first. Code may include the headers and link
# the libraries of its own layer and of the layers below it, never of one above,
# so the libraries form no cycle. Each entry is "layer" (the folder of that name)
# or "layer:folder,folder..."; a folder belongs to the entry with the longest
# folder that is a prefix of its path (a nested entry before the one it stands in), and every
# folder below it belongs there too (multiply/fft, bench/stress).
#
# Storage stands below the multiplication layer and the numbers: the swap floats
# (numbers) and the out-of-core product pipeline (multiply) keep their data in
# swap files.
#
# tests/ and examples/ stand above everything and are not checked.
set(TARNEX_LAYERS
    "platform"
    "words"
    "storage"
    "multiply"
    "numbers"
    "series"
    "digits"
    "radix"
    "constants"
    "library"
    "bench"
    "app")

# Folders whose code is not part of any layer.
set(TARNEX_UNLAYERED tests examples cmake scripts build)

# tarnex_layer_of(<index var> <name var> <path>): the layer of a path relative to
# the source root (a folder or a file); index -1 when no entry holds it.
function(tarnex_layer_of out_index out_name path)
  set(best_index -1)
  set(best_name "")
  set(best_length 0)
  set(index 0)
  foreach(entry ${TARNEX_LAYERS})
    if(entry MATCHES "^([^:]+):(.+)$")
      set(name ${CMAKE_MATCH_1})
      string(REPLACE "," ";" folders "${CMAKE_MATCH_2}")
    else()
      set(name ${entry})
      set(folders ${entry})
    endif()
    foreach(folder ${folders})
      string(LENGTH "${folder}" length)
      if((path STREQUAL folder OR path MATCHES "^${folder}/") AND length GREATER best_length)
        set(best_index ${index})
        set(best_name ${name})
        set(best_length ${length})
      endif()
    endforeach()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${out_index} ${best_index} PARENT_SCOPE)
  set(${out_name} ${best_name} PARENT_SCOPE)
endfunction()

# tarnex_unlayered(<var> <path>): whether a path lies in a folder outside the layers.
function(tarnex_unlayered out path)
  set(result FALSE)
  foreach(folder ${TARNEX_UNLAYERED})
    if(path STREQUAL folder OR path MATCHES "^${folder}/")
      set(result TRUE)
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# tarnex_check_layers(): run once all folders are read (deferred from the top
# level). Every static library of the project must stand in a layer and link
# only libraries of lower layers.
function(tarnex_check_layers)
  set(dirs ${PROJECT_SOURCE_DIR})
  set(libraries "")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
      get_target_property(type ${t} TYPE)
      get_target_property(source_dir ${t} SOURCE_DIR)
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${source_dir})
      if(type STREQUAL "STATIC_LIBRARY" AND NOT rel MATCHES "^\\.\\.")
        tarnex_unlayered(skip "${rel}")
        if(NOT skip)
          list(APPEND libraries ${t})
        endif()
      endif()
    endforeach()
  endwhile()
  set(problems "")
  foreach(t ${libraries})
    get_target_property(source_dir ${t} SOURCE_DIR)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${source_dir})
    tarnex_layer_of(layer name "${rel}")
    if(layer LESS 0)
      string(APPEND problems "  library ${t} (${rel}/) stands in no layer: add its folder to cmake/layers.cmake\n")
      continue()
    endif()
    get_target_property(links ${t} LINK_LIBRARIES)
    foreach(l ${links})
      if(NOT l IN_LIST libraries)
        continue()
      endif()
      get_target_property(other_dir ${l} SOURCE_DIR)
      file(RELATIVE_PATH other_rel ${PROJECT_SOURCE_DIR} ${other_dir})
      tarnex_layer_of(other other_name "${other_rel}")
      if(NOT other LESS layer)
        string(APPEND problems "  ${t} (layer ${name}) links ${l} (layer ${other_name}): only lower layers may be linked\n")
      endif()
    endforeach()
  endforeach()
  if(problems)
    message(FATAL_ERROR "The libraries break the layer order of cmake/layers.cmake:\n${problems}")
  endif()

  # The includes, as a test (a configure step does not see edits of files).
  add_test(NAME layers COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR}
                               -P ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake)
  # vesk: the objects of the libraries, for kernel code that baseline code may run.
  if(TARNEX_PROGRAM STREQUAL "vesk")
    set(objects "")
    foreach(t ${libraries})
      list(APPEND objects "$<JOIN:$<TARGET_OBJECTS:${t}>,@@>")
    endforeach()
    list(JOIN objects "@@" objects)
    add_test(NAME kernel_objects COMMAND ${CMAKE_COMMAND} "-DOBJECTS=${objects}" -DNM=${CMAKE_NM}
                                         -DREADELF=${CMAKE_READELF}
                                         -P ${PROJECT_SOURCE_DIR}/cmake/check_kernel_objects.cmake)
  endif()
endfunction()

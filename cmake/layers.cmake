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

# Folders whose subfolders are engines (multiply/fft, multiply/vst, ...): a file
# in one engine's folder never includes a header of another engine's folder, and
# the files of the folder itself (the shared engine parts) include none; what
# two engines share moves up into the folder. Only the files that list the
# engines (TARNEX_ENGINE_CATALOGUES) reach into every engine's folder, and an
# engine built on another one's transforms says so in TARNEX_ENGINE_USES
# ("user:used"). Higher layers (bench, app) may include any engine.
set(TARNEX_ENGINE_ROOTS multiply)
set(TARNEX_ENGINE_CATALOGUES multiply/catalogue.cpp)
set(TARNEX_ENGINE_USES "multiply/hnt:multiply/fft")  # HNT's products run on FFT transforms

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

# tarnex_check_folders(<var>): the folder tree shows the layer order: every
# layer's folders stand at the top level of the source tree, so a folder's layer
# is the one of its top folder and no layer hides inside another one's folder
# (where an include from a lower layer's folder could reach up unseen).
function(tarnex_check_folders out)
  set(problems "")
  foreach(entry ${TARNEX_LAYERS})
    if(entry MATCHES "^([^:]+):(.+)$")
      string(REPLACE "," ";" folders "${CMAKE_MATCH_2}")
    else()
      set(folders ${entry})
    endif()
    foreach(folder ${folders})
      if(folder MATCHES "/")
        string(APPEND problems "  ${folder}/ is a layer inside another folder: layers stand at the top level\n")
      endif()
    endforeach()
  endforeach()
  set(${out} "${problems}" PARENT_SCOPE)
endfunction()

# tarnex_engine_of(<engine var> <root var> <path>): the engine folder
# (multiply/vst) of a file or header path, empty outside an engine's folder, and
# the engine root (multiply) that holds the path, itself or in an engine's
# folder, empty elsewhere.
function(tarnex_engine_of out_engine out_root path)
  set(engine "")
  set(engine_root "")
  foreach(root ${TARNEX_ENGINE_ROOTS})
    if(path MATCHES "^${root}/")
      set(engine_root "${root}")
    endif()
    if(path MATCHES "^${root}/([^/]+)/")
      set(engine "${root}/${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out_engine} "${engine}" PARENT_SCOPE)
  set(${out_root} "${engine_root}" PARENT_SCOPE)
endfunction()

# tarnex_check_includes(<var> <root> <checked var>): every file of a layer
# includes headers of its own layer and below only, no engine's folder
# (tarnex_engine_of) is included from the rest of its root but by the
# catalogues and the declared uses, and
# every folder with sources stands in a layer. Answers the problems (empty when none) and the
# number of files checked.
function(tarnex_check_includes out root checked_out)
  file(GLOB_RECURSE files RELATIVE ${root} ${root}/*.h ${root}/*.cpp ${root}/*.c)
  set(problems "")
  set(checked 0)
  foreach(f ${files})
    tarnex_unlayered(skip "${f}")
    if(skip)
      continue()
    endif()
    get_filename_component(dir "${f}" DIRECTORY)
    tarnex_layer_of(layer name "${dir}")
    if(layer LESS 0)
      string(APPEND problems "  ${f}: its folder stands in no layer (add it to cmake/layers.cmake)\n")
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    tarnex_engine_of(engine file_root "${f}")
    file(STRINGS ${root}/${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      if(NOT line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        continue()
      endif()
      set(header ${CMAKE_MATCH_1})
      if(NOT header MATCHES "/")
        continue()  # beside the file: same folder, same layer
      endif()
      tarnex_layer_of(other other_name "${header}")
      if(other LESS 0)
        tarnex_unlayered(outside "${header}")
        if(outside)
          string(APPEND problems "  ${f} includes ${header}, which belongs to no layer\n")
        endif()
        continue()  # a header of a library outside the project
      endif()
      if(other GREATER layer)
        string(APPEND problems "  ${f} (layer ${name}) includes ${header} (layer ${other_name})\n")
      endif()
      tarnex_engine_of(header_engine header_root "${header}")
      if(header_engine AND header_root STREQUAL file_root AND NOT header_engine STREQUAL engine
         AND NOT f IN_LIST TARNEX_ENGINE_CATALOGUES AND NOT "${engine}:${header_engine}" IN_LIST TARNEX_ENGINE_USES)
        string(APPEND problems "  ${f} includes ${header}, inside the engine folder ${header_engine}/: "
                               "what engines share stands in the folder above them\n")
      endif()
    endforeach()
  endforeach()
  set(${out} "${problems}" PARENT_SCOPE)
  set(${checked_out} ${checked} PARENT_SCOPE)
endfunction()

# tarnex_check_layers(): run once all folders are read (deferred from the top
# level). The layers stand at the top level, every static library of the
# project stands in a layer and links only libraries of lower layers, and no
# file includes a header of a higher layer.
function(tarnex_check_layers)
  tarnex_check_folders(folder_problems)
  if(folder_problems)
    message(FATAL_ERROR "The folders hide the layer order of cmake/layers.cmake:\n${folder_problems}")
  endif()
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
  tarnex_check_includes(include_problems ${PROJECT_SOURCE_DIR} checked)
  if(include_problems)
    message(FATAL_ERROR "Includes against the layer order of cmake/layers.cmake (lowest first):\n"
                        "  ${TARNEX_LAYERS}\n${include_problems}")
  endif()

  # The includes once more as a test: a configure step does not see edits of files.
  add_test(NAME layers COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR}
                               -P ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake)
  # ... and the check itself refuses an upward include in a small tree.
  add_test(NAME layers_refuse_upward_include
           COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR}/tests/support/layer_fixture
                   -P ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake)
  set_tests_properties(layers_refuse_upward_include PROPERTIES PASS_REGULAR_EXPRESSION
                       "words/reaches_up.h \\(layer words\\) includes app/main_menu.h \\(layer app\\)")
  # ... and an engine's header included by another engine and by a shared part.
  add_test(NAME layers_refuse_engine_include
           COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR}/tests/support/layer_fixture
                   -P ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake)
  set_tests_properties(layers_refuse_engine_include PROPERTIES PASS_REGULAR_EXPRESSION
                       "multiply/b/b_stage.h includes multiply/a/a_window.h, inside the engine folder multiply/a/.*multiply/shared_part.h includes multiply/a/a_window.h, inside"
                       FAIL_REGULAR_EXPRESSION "multiply/(catalogue.cpp|a/a_stage.h) includes")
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

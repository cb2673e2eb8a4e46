# The layers of the project and which headers each may include.
#
# tolvane_layer(<folder> MAY_INCLUDE <path or folder/>...)
#   The sources directly in <folder> (relative to the project root) may
#   include the project's headers directly in their own folder (not in its
#   subfolders, which are layers of their own) and those the list names: a
#   folder ends in "/" and covers its subfolders, anything else is one header.
# tolvane_check_layers(<target>...)
#   Adds a build step, run before the given targets are built, that fails on
#   an include of a project header that the including file's layer may not
#   include. System headers (<...>) are not checked.
include_guard(GLOBAL)

function(tolvane_layer folder)
  cmake_parse_arguments(LAYER "" "" "MAY_INCLUDE" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY TOLVANE_LAYERS "${folder}")
  string(MAKE_C_IDENTIFIER "${folder}" id)
  set_property(GLOBAL PROPERTY TOLVANE_LAYER_${id} "${folder}/*;${LAYER_MAY_INCLUDE}")
endfunction()

function(tolvane_check_layers)
  get_property(layers GLOBAL PROPERTY TOLVANE_LAYERS)
  set(rules "")
  set(sources "")
  foreach(folder IN LISTS layers)
    string(MAKE_C_IDENTIFIER "${folder}" id)
    get_property(allowed GLOBAL PROPERTY TOLVANE_LAYER_${id})
    string(REPLACE ";" "," allowed "${allowed}")
    string(APPEND rules "${folder}=${allowed}\n")
    file(GLOB files CONFIGURE_DEPENDS
         "${PROJECT_SOURCE_DIR}/${folder}/*.h" "${PROJECT_SOURCE_DIR}/${folder}/*.cpp")
    list(APPEND sources ${files})
  endforeach()
  set(rules_file "${PROJECT_BINARY_DIR}/layers.txt")
  file(WRITE "${rules_file}" "${rules}")
  set(stamp "${PROJECT_BINARY_DIR}/layers.checked")
  add_custom_command(
    OUTPUT "${stamp}"
    COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DRULES=${rules_file} -DSTAMP=${stamp}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayersScript.cmake
    DEPENDS ${sources} "${rules_file}" "${PROJECT_SOURCE_DIR}/cmake/CheckLayersScript.cmake"
    COMMENT "Checking that each layer includes only what it may"
    VERBATIM)
  add_custom_target(tolvane_layer_check DEPENDS "${stamp}")
  foreach(target IN LISTS ARGN)
    add_dependencies(${target} tolvane_layer_check)
  endforeach()
endfunction()

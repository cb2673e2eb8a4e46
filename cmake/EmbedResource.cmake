# tolvane_embed_resources(<target> NAME <resource name> FILE <path> [NAME ... FILE ...])
#
# Compiles each file into the target as a named, read-only byte array, in
# the constant table the platform's resources are found in, so an
# executable carries its form resources and its icon inside itself.
function(tolvane_embed_resources target)
  set(pairs ${ARGN})
  list(LENGTH pairs n)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp")
  set(entries "")
  set(deps "")
  set(i 0)
  while(i LESS n)
    list(GET pairs ${i} kw1)
    math(EXPR j "${i} + 1")
    list(GET pairs ${j} name)
    math(EXPR k "${i} + 2")
    list(GET pairs ${k} kw2)
    math(EXPR l "${i} + 3")
    list(GET pairs ${l} file)
    if(NOT kw1 STREQUAL "NAME" OR NOT kw2 STREQUAL "FILE")
      message(FATAL_ERROR "tolvane_embed_resources: expected NAME <name> FILE <file>")
    endif()
    get_filename_component(file "${file}" ABSOLUTE)
    list(APPEND entries "${name}=${file}")
    list(APPEND deps "${file}")
    math(EXPR i "${i} + 4")
  endwhile()
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} "-DOUT=${out}" "-DENTRIES=${entries}" "-DROOT=${PROJECT_SOURCE_DIR}"
            -P "${PROJECT_SOURCE_DIR}/cmake/EmbedResourceScript.cmake"
    DEPENDS ${deps} "${PROJECT_SOURCE_DIR}/cmake/EmbedResourceScript.cmake"
    COMMENT "Embedding resources into ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()

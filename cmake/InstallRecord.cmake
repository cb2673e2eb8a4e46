# The install's own record, for tools/uninstall.sh: every file that
# `cmake --install` wrote, with its SHA-256 as written, in
# BUILD/install-records/<prefix>.sha256 (the prefix's slashes as "%"), one
# record per prefix. cmake's own build/install_manifest.txt names only the
# last install from the build tree, whatever its prefix: cpack's staging
# install and the package tests write it too.
#
# Installs into a staging folder (DESTDIR set, or cpack's, which installs
# below the build tree's _CPack_Packages) are no install onto this machine
# and leave no record. Included last, after every other install rule, so
# that the record sees every file (the rules run in the order they were
# declared).
install(CODE "set(tolvane_record_dir \"${CMAKE_BINARY_DIR}/install-records\")
set(tolvane_staging_dir \"${CMAKE_BINARY_DIR}/_CPack_Packages\")")
install(CODE [[
  string(FIND "${CMAKE_INSTALL_PREFIX}/" "${tolvane_staging_dir}/" tolvane_staged)
  if("$ENV{DESTDIR}" STREQUAL "" AND NOT tolvane_staged EQUAL 0)
    string(REPLACE "/" "%" tolvane_record_name "${CMAKE_INSTALL_PREFIX}")
    set(tolvane_record "${tolvane_record_dir}/${tolvane_record_name}.sha256")
    set(tolvane_lines "# tolvane installed into ${CMAKE_INSTALL_PREFIX}\n")
    foreach(tolvane_file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
      if(EXISTS "${tolvane_file}" AND NOT IS_DIRECTORY "${tolvane_file}")
        file(SHA256 "${tolvane_file}" tolvane_hash)
        string(APPEND tolvane_lines "${tolvane_hash}  ${tolvane_file}\n")
      endif()
    endforeach()
    file(WRITE "${tolvane_record}" "${tolvane_lines}")
    message(STATUS "Recorded: ${tolvane_record} (bash tools/uninstall.sh ${CMAKE_INSTALL_PREFIX} removes these files)")
  endif()
]])

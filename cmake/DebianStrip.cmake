# Run by cpack on the staged Debian package before it is packed: removes the
# compiler's .comment and .note sections from the programs, as Debian's own
# packaging (dh_strip) does; cpack's strip leaves them.
file(GLOB programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND "${CPACK_TOLVANE_STRIP}" --remove-section=.comment --remove-section=.note "${program}"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# Run by cpack on the staged Debian package before it is packed: the
# changelog's entry is signed by the package's Maintainer, who made it
# (the installed tree's copy names whoever built that).
set(changelog "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/share/doc/tolvane/changelog.gz")
execute_process(COMMAND "${CPACK_TOLVANE_GZIP}" -dc "${changelog}" OUTPUT_VARIABLE text COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE "\n -- [^\n]*  " "\n -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  " text "${text}")
file(WRITE "${changelog}.tmp" "${text}")
execute_process(COMMAND "${CPACK_TOLVANE_GZIP}" -9 -n -c "${changelog}.tmp" OUTPUT_FILE "${changelog}" COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE "${changelog}.tmp")

# Windows packages from a mingw build: a .zip with both programs, the README
# and the licence, and an NSIS installer (Debian's makensis) with Start-menu
# shortcuts, the program's icon, an uninstaller and an entry under the
# installed programs. Included by cmake/Packaging.cmake.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(bits win64)
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
else()
  set(bits win32)
endif()
set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_FILE_NAME tolvane-${PROJECT_VERSION}-${bits})
set(CPACK_PACKAGE_INSTALL_DIRECTORY tolvane)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY tolvane)
# Start-menu shortcuts: program, then the shortcut's name.
set(CPACK_PACKAGE_EXECUTABLES tolvane-mesh "tolvane mesh" tolvane-points "tolvane points")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_PACKAGE_NAME tolvane)
set(CPACK_NSIS_DISPLAY_NAME tolvane)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/app/MAINICON.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/app/MAINICON.ico)
# The icon shown under the installed programs.
set(CPACK_NSIS_INSTALLED_ICON_NAME tolvane-mesh.exe)
if(NOT TOLVANE_HOMEPAGE STREQUAL "")
  # The "about" link under the installed programs, where there is an address.
  set(CPACK_NSIS_URL_INFO_ABOUT "${TOLVANE_HOMEPAGE}")
endif()
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)

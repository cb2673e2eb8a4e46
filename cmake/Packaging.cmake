# Packages made by cpack from the installed tree (dist/CMakeLists.txt says
# what that holds):
#   Linux:   a Debian package with both programs, its dependencies found by
#            dpkg-shlibdeps (cpack -G DEB in a build directory);
#   Windows: a .zip and an NSIS installer (cpack -G "ZIP;NSIS" in a mingw
#            build directory);
#   browser: a .zip of the pages (an emscripten build directory).
set(CPACK_PACKAGE_NAME tolvane)
set(CPACK_PACKAGE_VENDOR "${TOLVANE_DEVELOPER}")
# The Maintainer and contact: TOLVANE_MAINTAINER, or whoever runs cpack,
# found when it runs (cmake/PackageMaintainer.cmake).
set(CPACK_TOLVANE_MAINTAINER "${TOLVANE_MAINTAINER}")
set(CPACK_TOLVANE_MODULES "${CMAKE_CURRENT_LIST_DIR}")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/PackageMaintainer.cmake")
if(NOT TOLVANE_HOMEPAGE STREQUAL "")
  set(CPACK_PACKAGE_HOMEPAGE_URL "${TOLVANE_HOMEPAGE}")  # the Debian package's Homepage
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ripples spreading on a water surface, drawn with OpenGL")
set(CPACK_PACKAGE_DESCRIPTION [=[A small, fast OpenGL program that animates a water surface. A 30 x 30
grid of vertices is sorted into 59 concentric rings around its centre; the
rings start to bob one after another, each oscillation smaller than the one
before, like the ripples around a stone dropped into water.

Two programs show the same surface: tolvane-points draws every vertex as a
white point, tolvane-mesh draws the grid as a white wireframe. Both render
as fast as the machine allows and write the frame rate into the window
caption every two seconds.]=])
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git" "/build[^/]*/")

if(EMSCRIPTEN)
  # The pages: a .zip of the static files, for any web server
  # (cmake --build build-web --target package).
  # It unpacks into one folder of that name, with a README saying how to
  # serve it.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME tolvane-web-${PROJECT_VERSION})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_STRIP_FILES OFF)
  install(FILES ${PROJECT_SOURCE_DIR}/dist/web/README.txt DESTINATION .)
elseif(WIN32)
  include(${PROJECT_SOURCE_DIR}/dist/windows/Packaging.cmake)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Besides the libraries: a decoration plugin for libdecor, which SDL uses
  # on Wayland; without one every Wayland run starts with libdecor's two
  # lines about its missing plugins.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libdecor-0-plugin-1-cairo | libdecor-0-plugin-1")
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_TOLVANE_STRIP "${CMAKE_STRIP}")
  set(CPACK_TOLVANE_GZIP "${TOLVANE_GZIP}")
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebianStrip.cmake ${CMAKE_CURRENT_LIST_DIR}/DebianChangelog.cmake)
endif()

include(CPack)

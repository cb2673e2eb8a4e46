# The X test harness library, shared by the end-to-end tests and by
# tools/ (tolvane-xwin). Included from both places; defined once.
include_guard(GLOBAL)

find_package(PkgConfig REQUIRED)
pkg_check_modules(TOLVANE_XH_X11 REQUIRED IMPORTED_TARGET x11 xfixes)
pkg_check_modules(TOLVANE_XH_PNG REQUIRED IMPORTED_TARGET libpng)

add_library(tolvane_xharness STATIC
  ${CMAKE_CURRENT_LIST_DIR}/xharness.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xharness.h)
target_include_directories(tolvane_xharness PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_features(tolvane_xharness PUBLIC cxx_std_17)
target_link_libraries(tolvane_xharness
  PUBLIC PkgConfig::TOLVANE_XH_X11
  PRIVATE PkgConfig::TOLVANE_XH_PNG)

# Cross build for 32-bit Windows with Debian's mingw-w64 (package
# g++-mingw-w64-i686-posix):
#   cmake -S . -B /tmp/build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(TOLVANE_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

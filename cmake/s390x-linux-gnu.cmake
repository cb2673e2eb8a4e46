# Cross build for IBM Z (big-endian; long double is binary128) with
# Debian's g++-s390x-linux-gnu; the tests run under qemu-s390x (qemu-user):
#   cmake -S . -B /tmp/build-s390x -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(TOLVANE_CROSS_TRIPLET s390x-linux-gnu)
set(TOLVANE_QEMU_CPU s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)

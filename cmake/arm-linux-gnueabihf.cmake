# Cross build for 32-bit ARM with hardware floating point (long double is double) with
# Debian's g++-arm-linux-gnueabihf; the tests run under qemu-arm (qemu-user):
#   cmake -S . -B /tmp/build-arm -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_PROCESSOR arm)
set(TOLVANE_CROSS_TRIPLET arm-linux-gnueabihf)
set(TOLVANE_QEMU_CPU arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)

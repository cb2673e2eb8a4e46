# Cross build for ARM64 (little-endian; long double is binary128) with
# Debian's g++-aarch64-linux-gnu; the tests run under qemu-aarch64 (qemu-user):
#   cmake -S . -B /tmp/build-aarch64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TOLVANE_CROSS_TRIPLET aarch64-linux-gnu)
set(TOLVANE_QEMU_CPU aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)

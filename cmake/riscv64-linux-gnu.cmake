# Cross build for 64-bit RISC-V (little-endian; long double is binary128) with
# Debian's g++-riscv64-linux-gnu; the tests run under qemu-riscv64 (qemu-user).
# GCC fuses multiplies with adds there unless told not to: the build's
# -ffp-contract=off must reach every object.
#   cmake -S . -B /tmp/build-riscv64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/riscv64-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(TOLVANE_CROSS_TRIPLET riscv64-linux-gnu)
set(TOLVANE_QEMU_CPU riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)

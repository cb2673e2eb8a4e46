# Cross build for 64-bit POWER, little-endian (Debian's ppc64el; long double
# is IBM double-double, a pair of doubles, which nothing may rely on) with
# Debian's g++-powerpc64le-linux-gnu; the tests run under qemu-ppc64le
# (qemu-user):
#   cmake -S . -B /tmp/build-ppc64el -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/powerpc64le-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(TOLVANE_CROSS_TRIPLET powerpc64le-linux-gnu)
set(TOLVANE_QEMU_CPU ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)

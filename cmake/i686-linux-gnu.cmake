# Build for 32-bit x86 Linux (i686, x87 arithmetic: FLT_EVAL_METHOD 2, long
# double the x87's 80-bit format, TOLVANE_EXTENDED_EVALUATION on) with
# Debian's g++-i686-linux-gnu, against Debian's i386 libraries (multiarch:
# libsdl2-dev:i386 ...). An x86-64 machine runs the result itself: no
# emulator.
#   cmake -S . -B /tmp/build-i686 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TOLVANE_CROSS_TRIPLET i686-linux-gnu)
set(TOLVANE_CROSS_NATIVE ON)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)

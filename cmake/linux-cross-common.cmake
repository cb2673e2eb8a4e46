# Shared part of the toolchain files for Debian's Linux cross compilers;
# TOLVANE_CROSS_TRIPLET names the target (package g++-<triplet>). The test
# programs run under Debian's qemu-user, which ctest calls as the emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${TOLVANE_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TOLVANE_CROSS_TRIPLET}-g++)

# Libraries of the target architecture come from Debian's multiarch
# packages (<package>:<arch>), found through the target's pkg-config.
find_program(TOLVANE_CROSS_PKG_CONFIG NAMES ${TOLVANE_CROSS_TRIPLET}-pkg-config)
if(TOLVANE_CROSS_PKG_CONFIG)
  set(PKG_CONFIG_EXECUTABLE ${TOLVANE_CROSS_PKG_CONFIG} CACHE FILEPATH "pkg-config of the target")
endif()

# Where qemu finds the target's dynamic loader and libraries. Once the
# multiarch C library of the target is installed (with its SDL and Mesa),
# that is the root: the cross toolchain's own copy under /usr/<triplet>
# would then mix two versions of the C library, and threads hang.
if(EXISTS /lib/${TOLVANE_CROSS_TRIPLET}/libc.so.6)
  set(tolvane_qemu_root /)
else()
  set(tolvane_qemu_root /usr/${TOLVANE_CROSS_TRIPLET})
endif()
if(NOT TOLVANE_CROSS_NATIVE)
  find_program(TOLVANE_QEMU NAMES qemu-${TOLVANE_QEMU_CPU})
endif()
if(TOLVANE_QEMU)
  # In the cache, where tools/cross-checks.sh reads it too.
  set(CMAKE_CROSSCOMPILING_EMULATOR "${TOLVANE_QEMU};-L;${tolvane_qemu_root}" CACHE STRING
      "How to run the target's programs on this machine")
endif()

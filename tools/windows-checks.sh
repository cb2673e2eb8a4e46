#!/usr/bin/env bash
# Builds the Windows executables (64- and 32-bit) with Debian's mingw-w64
# cross compilers and checks them under Wine in a private X display
# (tests/windows/run-wine-tests.sh), with their zip and installer.
#
#   tools/windows-checks.sh        (as root on a fresh Debian 12 machine:
#                                   installs what is missing first, with the
#                                   i386 architecture for the 32-bit Wine)
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib.sh
options -- "$@"
(($# == 0)) || usage_error "it takes no arguments"

# The Linux build first: its tolvane-xwin finds, measures, drags and closes
# the Wine windows.
tools/bootstrap.sh build

# The cross compilers and Wine, 64- and 32-bit with Mesa's OpenGL for both
# (the 64-bit Mesa is this machine's, from tools/bootstrap.sh; the 32-bit
# one the same packages for i386); imagemagick judges the screenshots,
# makensis builds the installer and python3 reads the zip.
packages=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools
          binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 wine wine64
          wine32:i386 libgl1:i386 imagemagick nsis python3)
for p in "${program_runtime_packages[@]}"; do packages+=("$p:i386"); done
ensure_packages "${packages[@]}"
packages_only

# The comma check runs under de_DE.UTF-8, as the locale tests of tools/test.sh.
tools/german-locale.sh

tests/windows/run-wine-tests.sh win64 win32

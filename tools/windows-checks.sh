#!/usr/bin/env bash
# Builds the Windows executables (64- and 32-bit) with Debian's mingw-w64
# cross compilers and checks them under Wine in a private X display.
#
#   tools/windows-checks.sh        (as root on a fresh Debian 12 machine)
set -euo pipefail
cd "$(dirname "$0")/.."

# The Linux build first: its tolvane-xwin closes the Wine windows.
tools/bootstrap.sh build

packages=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools
          binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 wine wine64
          wine32:i386 libgl1:i386 libgl1-mesa-dri:i386 imagemagick xdotool)
# The packages: makensis builds the installer, python3 reads the zip.
packages+=(nsis python3)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  dpkg --add-architecture i386
  apt-get -o DPkg::Lock::Timeout=1200 update
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=1200 install -y --no-install-recommends "${missing[@]}"
fi

# The comma check runs under de_DE.UTF-8, as the locale tests of tools/test.sh.
tools/german-locale.sh

tests/windows/run-wine-tests.sh win64 win32

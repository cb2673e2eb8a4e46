#!/usr/bin/env bash
# Configuring the programs for another CPU whose SDL2 is not installed stops
# at configure time with a message that says what to do, instead of
# configuring and then failing the build on the host's SDL headers. The
# other CPU is a stand-in (this machine's compiler, a CPU name no Debian
# package provides a pkg-config for), so the check needs no cross compiler.
#
#   cross_configure_test.sh SOURCE_DIR
set -euo pipefail
source_dir=${1:?SOURCE_DIR}
source "$source_dir/tools/lib.sh"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-cross-configure.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

cat >"$tmp/toolchain.cmake" <<'TOOLCHAIN'
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR tolvanecpu)
set(TOLVANE_CROSS_TRIPLET tolvanecpu-linux-gnu)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
find_program(TOLVANE_CROSS_PKG_CONFIG NAMES ${TOLVANE_CROSS_TRIPLET}-pkg-config)
if(TOLVANE_CROSS_PKG_CONFIG)
  set(PKG_CONFIG_EXECUTABLE ${TOLVANE_CROSS_PKG_CONFIG} CACHE FILEPATH "")
endif()
TOOLCHAIN

status=0
cmake -S "$source_dir" -B "$tmp/programs" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$tmp/toolchain.cmake" \
  -DTOLVANE_BUILD_BENCH=OFF >"$tmp/programs.log" 2>&1 || status=$?
message=$(tr -s ' \n' ' ' <"$tmp/programs.log")
if ((status == 0)); then
  fail "configuring the programs without the target's SDL2 succeeded"
else
  for want in "needs that CPU's SDL2, GL and GLU" "tolvanecpu-linux-gnu-pkg-config" "-DTOLVANE_BUILD_PROGRAMS=OFF" \
    "dpkg --add-architecture tolvanecpu" "libsdl2-dev:tolvanecpu"; do
    [[ $message == *"$want"* ]] || fail "the configure message lacks \"$want\": $message"
  done
fi

cmake -S "$source_dir" -B "$tmp/pure" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$tmp/toolchain.cmake" \
  -DTOLVANE_BUILD_PROGRAMS=OFF -DTOLVANE_BUILD_TESTS=OFF -DTOLVANE_BUILD_BENCH=OFF >"$tmp/pure.log" 2>&1 ||
  fail "configuring with -DTOLVANE_BUILD_PROGRAMS=OFF failed: $(tail -n 20 "$tmp/pure.log")"
finish "cross configure"

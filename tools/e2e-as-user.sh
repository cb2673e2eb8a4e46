#!/usr/bin/env bash
# Runs the end-to-end suite of a build once more as an ordinary user, as
# someone without root meets the programs: refused a raised priority (the
# priority box), with the tests that need root skipping and saying why.
#
#   tools/e2e-as-user.sh [build-dir] [user]     (as root; default: build tester)
#
# The user is created if missing (useradd -m). ctest runs as that user, in a
# private folder holding its own copy of what the suite needs (the test
# programs and their ctest lists, both programs, tolvane-xwin, tools/run.sh)
# and a TMPDIR of its own, so root's build tree stays as it is and nothing
# is rebuilt. ctest's parallel level is CTEST_PARALLEL_LEVEL (default: the
# number of CPUs). A run in which no test passed fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib.sh
options -- "$@"
(($# <= 2)) || usage_error "too many arguments"
build=${1:-build}
user=${2:-tester}

[[ $(id -u) -eq 0 ]] || die "run as root: it makes the user and runs the tests as that user"
for f in app/tolvane-mesh app/tolvane-points tools/tolvane-xwin tests/e2e/test-seat.so \
  tests/e2e/libtolvane-fast-math.so tests/e2e/libtolvane-fail-alloc.so tests/e2e/libtolvane-held-initialiser.so \
  tests/cross/tolvane-fp-shim.so tests/cross/tolvane-draw-dump.so \
  tests/cross/tolvane-wave-dump; do
  [[ -e $build/$f ]] || die "$build/$f is missing (build first)"
done
lists=("$build"/tests/e2e/*_tests.cmake)
[[ -e ${lists[0]} ]] || die "$build/tests/e2e has no test lists (build first)"
if ! id -u "$user" >/dev/null 2>&1; then
  useradd -m -s /bin/bash "$user"
  say "created the user $user"
fi

build_abs=$(cd "$build" && pwd)
stage=$(mktemp -d "/tmp/tolvane-e2e-$user.XXXXXX")
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage"/build/{app,tools,tests/e2e} "$stage"/src/tools "$stage"/artifacts "$stage"/tmp
cp "$build"/app/tolvane-mesh "$build"/app/tolvane-points "$stage"/build/app/
cp "$build"/tools/tolvane-xwin "$stage"/build/tools/
cp "$build"/tests/e2e/test-seat.so "$stage"/build/tests/e2e/
# What the floating-point tests preload into the programs, and the surface's
# own record of the heights.
mkdir -p "$stage"/build/tests/cross
cp "$build"/tests/e2e/libtolvane-fast-math.so "$build"/tests/e2e/libtolvane-fail-alloc.so \
  "$build"/tests/e2e/libtolvane-held-initialiser.so "$stage"/build/tests/e2e/
cp "$build"/tests/cross/tolvane-fp-shim.so "$build"/tests/cross/tolvane-draw-dump.so \
  "$build"/tests/cross/tolvane-wave-dump "$stage"/build/tests/cross/
cp tools/run.sh tools/lib.sh "$stage"/src/tools/
# The test programs, and the lists of their tests that ctest reads, with the
# build's paths turned into the copy's.
for list in "${lists[@]}"; do
  name=${list##*/}
  program=${name%%\[*}
  [[ -x $build/tests/e2e/$program ]] || die "$build/tests/e2e/$program is missing (build first)"
  cp -n "$build/tests/e2e/$program" "$stage/build/tests/e2e/"
  sed "s|$build_abs/|$stage/build/|g" "$list" >"$stage/build/tests/e2e/$name"
  printf 'include("tests/e2e/%s")\n' "$name" >>"$stage/build/CTestTestfile.cmake"
done
chmod 755 "$stage"
chown -R "$user:" "$stage"

jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
say "the end-to-end suite as $user (uid $(id -u "$user")), ctest -j $jobs"
status=0
suite_as_user() {
(cd "$stage" && runuser -u "$user" -- env -u DISPLAY -u WAYLAND_DISPLAY -u XAUTHORITY \
  HOME="$(getent passwd "$user" | cut -d: -f6)" TMPDIR="$stage/tmp" \
  TOLVANE_MESH_BIN="$stage/build/app/tolvane-mesh" TOLVANE_POINTS_BIN="$stage/build/app/tolvane-points" \
  TOLVANE_XWIN_BIN="$stage/build/tools/tolvane-xwin" TOLVANE_WESTON_TEST_SEAT="$stage/build/tests/e2e/test-seat.so" \
  TOLVANE_FAST_MATH_LIBRARY="$stage/build/tests/e2e/libtolvane-fast-math.so" \
  TOLVANE_FAIL_ALLOC_LIBRARY="$stage/build/tests/e2e/libtolvane-fail-alloc.so" \
  TOLVANE_HELD_INITIALISER_LIBRARY="$stage/build/tests/e2e/libtolvane-held-initialiser.so" \
  TOLVANE_FP_SHIM_LIBRARY="$stage/build/tests/cross/tolvane-fp-shim.so" \
  TOLVANE_DRAW_DUMP_LIBRARY="$stage/build/tests/cross/tolvane-draw-dump.so" \
  TOLVANE_WAVE_DUMP_BIN="$stage/build/tests/cross/tolvane-wave-dump" \
  TOLVANE_E2E_SOURCE_DIR="$stage/src" TOLVANE_E2E_BINARY_DIR="$stage/build" \
  TOLVANE_E2E_ARTIFACTS="$stage/artifacts" \
  ctest --test-dir "$stage/build" -j "$jobs" --output-on-failure --no-tests=error) | tee "$stage/ctest.out"
}
run suite_as_user || status=$?

read -r passed failed skipped < <(ctest_tally "$stage/ctest.out")
skip_reasons "$stage/build/Testing/Temporary/LastTest.log" | sed "s/^ */$me: skipped, /"
# A run in which nothing passed proves nothing, whatever ctest says.
if ((status != 0 || passed == 0)); then
  die "FAILED as $user ($passed passed, $failed failed, $skipped skipped; ctest status $status)"
fi
say "all passed as $user ($passed passed, $skipped skipped)"

#!/usr/bin/env bash
# Builds tolvane and runs every test: the unit and end-to-end suites of the
# normal build, then the same suites built with AddressSanitizer and
# UndefinedBehaviorSanitizer in a separate build directory. At the end it
# says why each skipped test skipped (ctest itself shows only "Skipped").
#
#   tools/test.sh            (as root on a fresh Debian 12 machine: installs
#                             what is missing first, and runs the end-to-end
#                             suite once more as the ordinary user tester;
#                             as any other user once root has installed the
#                             packages)
#
# ctest's parallel level is CTEST_PARALLEL_LEVEL (default: the number of CPUs).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib.sh

tools/bootstrap.sh build

# The locale tests need a German locale; generate it once. Without it they
# are skipped, or fail when CI is set.
tools/german-locale.sh

jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
# The reasons of the skipped tests of each build that ran, at the end, also
# when a test failed.
ran=()
report_skips() {
  local dir reasons
  for dir in "${ran[@]}"; do
    reasons=$(skip_reasons "$dir/Testing/Temporary/LastTest.log")
    [[ -n $reasons ]] || continue
    say "skipped in $dir (tests, reason):"
    sed 's/^ */  /' <<<"$reasons"
  done
}
trap report_skips EXIT

ran+=(build)
ctest --test-dir build --output-on-failure -j "$jobs"

# The end-to-end suite once more as an ordinary user (the user tester, made
# if missing), from a copy of this build: what a user without root meets.
if [[ $(id -u) -eq 0 ]]; then
  tools/e2e-as-user.sh build tester
fi

# The browser pages: built with emscripten, the surface in wasm against
# x86-64, and both pages in headless Chromium against the desktop programs
# (as root, also as the user tester).
tools/web-checks.sh

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOLVANE_SANITIZE=ON
cmake --build build-sanitize
# A sanitized Debian build runs the programs several times slower; the
# end-to-end tests' time limits (the 2 s to end after a SIGTERM or a lost
# display among them) stretch by as much.
ran+=(build-sanitize)
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  TOLVANE_E2E_TIMEOUT_SCALE=${TOLVANE_E2E_TIMEOUT_SCALE:-3} \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

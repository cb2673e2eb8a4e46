#!/usr/bin/env bash
# The long checks, apart from the normal test run: both programs for ~10 s
# under valgrind memcheck, then each for 60 s with its resident size watched.
#
#   tools/long-checks.sh        (as root on a fresh Debian 12 machine)
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib.sh

tools/bootstrap.sh build
ensure_packages valgrind
cmake --build build --target tolvane-long-checks
build/tests/long/tolvane-long-checks memcheck 10
build/tests/long/tolvane-long-checks soak 60

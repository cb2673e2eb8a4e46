#!/usr/bin/env bash
# The long checks, apart from the normal test run: both programs for ~10 s
# under valgrind memcheck (until their second frame-rate report), then each
# and its bare twin for 60 s with its resident size watched. Each run's last
# frame-rate report must be at least one frame a second. About 5 minutes.
#
#   tools/long-checks.sh        (as root on a fresh Debian 12 machine, which
#                                installs valgrind, 14 MB; as any user once
#                                root has)
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib.sh
options -- "$@"
(($# == 0)) || usage_error "it takes no arguments"

tools/bootstrap.sh build
ensure_packages valgrind
packages_only
build_lock build
cmake --build build --target tolvane-long-checks
build_unlock
build/tests/long/tolvane-long-checks memcheck 10
build/tests/long/tolvane-long-checks soak 60

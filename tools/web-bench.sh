#!/usr/bin/env bash
# Each page beside its bare twin (bench/web/bare.cpp) in one headless
# Chromium, the sides swapped every round (bench/web/bench.mjs):
#
#   tools/web-bench.sh [ROUNDS] [SECONDS]      (default: 6 rounds of 9 s, an even number)
#
# Then each by itself in turn, for their own costs without each other.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib.sh
command -v emcmake >/dev/null || die "emscripten is missing (run tools/bootstrap.sh as root)"
[[ -d tests/web/node_modules/puppeteer-core ]] || die "tests/web/node_modules is missing (run tools/bootstrap.sh)"
emcmake cmake -S . -B build-web -G Ninja >/dev/null
cmake --build build-web >/dev/null
node bench/web/bench.mjs build-web "${1:-6}" "${2:-9}"
node bench/web/bench.mjs build-web "${1:-6}" "${2:-9}" alone

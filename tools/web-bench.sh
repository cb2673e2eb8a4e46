#!/usr/bin/env bash
# Each page against its like-for-like bare twin (bench/web/bare.cpp), each
# alone in a fresh headless Chromium, A B B A in every round, per frame:
# the renderer process's CPU time and the frame rate; then the twin against
# itself the same way, the control (bench/web/bench.mjs):
#
#   tools/web-bench.sh [ROUNDS] [SECONDS] [points|mesh]...   (default: 4 rounds, 8 s a run, both)
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib.sh
options -- "$@"
numbers=()
while (($#)) && [[ $1 =~ ^[0-9]+$ ]]; do
  [[ $1 =~ ^[1-9][0-9]*$ ]] || usage_error "ROUNDS and SECONDS are whole numbers above 0"
  numbers+=("$1")
  shift
done
((${#numbers[@]} <= 2)) || usage_error "too many numbers: ROUNDS and SECONDS"
for variant in "$@"; do
  [[ $variant == points || $variant == mesh ]] || usage_error "unknown program '$variant' (points or mesh)"
done
command -v emcmake >/dev/null || die "emscripten is missing (run tools/bootstrap.sh as root)"
[[ -d tests/web/node_modules/puppeteer-core ]] || die "tests/web/node_modules is missing (run tools/bootstrap.sh)"
emcmake cmake -S . -B build-web -G Ninja >/dev/null
cmake --build build-web >/dev/null
node bench/web/bench.mjs build-web "${numbers[0]:-4}" "${numbers[1]:-8}" "$@"

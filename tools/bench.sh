#!/usr/bin/env bash
# Measures the programs against their bare twins (frame rate, start-up and
# CPU time per frame), side by side: both at once, each on its own private
# Xvfb, the displays swapped every round; then the bare twin against itself
# the same way, which shows how far two equal programs differ in this
# measurement; then the start, step by step, exec to the first frame and
# the steady memory, in turn (20 rounds, A B B A); then runs the micro
# benchmarks. A benchmark: it reports, it
# does not pass or fail.
#
#   tools/bench.sh [rounds] [seconds]      (default: 6 rounds of 10 s)
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib.sh
options -- "$@"
(($# <= 2)) || usage_error "too many arguments"
for n in "$@"; do [[ $n =~ ^[1-9][0-9]*$ ]] || usage_error "rounds and seconds are whole numbers above 0"; done

run tools/bootstrap.sh build
run build/bench/tolvane-compare --side-by-side --rounds "${1:-6}" --seconds "${2:-10}"
say "the bare twin against itself, measured the same way"
run build/bench/tolvane-compare --side-by-side --twin --rounds "${1:-6}" --seconds "${2:-10}"
say "the start: exec to the first frame and the steady memory, against the bare twin, in turn"
run build/bench/tolvane-startup --rounds 20
# Debian 12's libbenchmark is built with its own assertions on, and says so
# at the top of each run ("***WARNING*** Library was built as DEBUG"). That
# is the harness around the measured code; the code measured is this
# build's, optimised as the programs are.
say "micro benchmarks (Debian's libbenchmark warns that it was built as DEBUG: its own harness, not the code measured)"
run build/bench/tolvane-micro-points --benchmark_min_time=0.5
# The mesh binary differs only in the draw step.
run build/bench/tolvane-micro-mesh --benchmark_min_time=0.5 --benchmark_filter=DrawSurface

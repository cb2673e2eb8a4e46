#!/usr/bin/env bash
# Measures the programs against their bare twins (frame rate and start-up,
# in turn A B B A A B ... under a private Xvfb), then runs the micro
# benchmarks. A benchmark: it reports, it does not pass or fail.
#
#   tools/bench.sh [rounds] [seconds]      (default: 7 rounds of 8 s)
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib.sh

tools/bootstrap.sh build
build/bench/tolvane-compare --rounds "${1:-7}" --seconds "${2:-8}"
# Debian 12's libbenchmark is built with its own assertions on, and says so
# at the top of each run ("***WARNING*** Library was built as DEBUG"). That
# is the harness around the measured code; the code measured is this
# build's, optimised as the programs are.
say "micro benchmarks (Debian's libbenchmark warns that it was built as DEBUG: its own harness, not the code measured)"
build/bench/tolvane-micro-points --benchmark_min_time=0.5
# The mesh binary differs only in the draw step.
build/bench/tolvane-micro-mesh --benchmark_min_time=0.5 --benchmark_filter=DrawSurface

#!/usr/bin/env bash
# Measures the programs against their bare twins (frame rate and start-up,
# A B A B under a private Xvfb), then runs the micro benchmarks.
#
#   tools/bench.sh [rounds] [seconds]      (default: 7 rounds of 8 s)
set -euo pipefail
cd "$(dirname "$0")/.."

tools/bootstrap.sh build
build/bench/tolvane-compare --rounds "${1:-7}" --seconds "${2:-8}"
build/bench/tolvane-micro-points --benchmark_min_time=0.5
# The mesh binary differs only in the draw step.
build/bench/tolvane-micro-mesh --benchmark_min_time=0.5 --benchmark_filter=DrawSurface

#!/usr/bin/env bash
# The frame rate of the Windows programs against their bare Win32 + WGL
# twins (bench/bare_win32.cpp), under Wine. A benchmark: it reports, it
# does not pass or fail.
#
#   tools/windows-bench.sh [rounds] [seconds]     (default: 6 rounds of 10 s)
#
# Builds the 64-bit Windows targets into build-win64 (tools/windows-checks.sh
# installs the cross compilers and Wine), then for each program runs it and
# its twin at the same time, each on its own Xvfb with its own Wine prefix,
# and swaps the two displays between rounds. Each run's rate is the mean of
# its caption reports after the first. Prints program / twin for each round
# and their min, median and max.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib.sh
options -- "$@"
(($# <= 2)) || usage_error "too many arguments"
root=$PWD
rounds=${1:-6}
seconds=${2:-10}
[[ $rounds =~ ^[1-9][0-9]*$ && $seconds =~ ^[1-9][0-9]*$ ]] || usage_error "rounds and seconds are whole numbers above 0"
for tool in cmake ninja wine wineserver Xvfb; do
  command -v "$tool" >/dev/null || die "'$tool' is missing (tools/windows-checks.sh installs it)"
done
# The Linux build's tolvane-xwin finds the windows and reads their captions.
xwin=$root/build/tools/tolvane-xwin
[[ -x $xwin ]] || die "$xwin is missing (tools/bootstrap.sh builds it)"

build=$root/build-win64
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" >/dev/null
cmake --build "$build"

export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C

displays=()
prefixes=("$build/wineprefix-bench-a" "$build/wineprefix-bench-b")
cleanup() {
  for p in "${prefixes[@]}"; do WINEPREFIX=$p wineserver -k 2>/dev/null || true; done
  stop_xvfb
}
trap cleanup EXIT

start_xvfb
displays+=("$xvfb_display")
start_xvfb
displays+=("$xvfb_display")
# Each prefix's wine server (and with it its desktop process) is gone
# before the first run, so that it starts on that run's display.
for p in "${prefixes[@]}"; do
  WINEPREFIX=$p timeout 300 wineboot -i >/dev/null 2>&1
  WINEPREFIX=$p wineserver -k 2>/dev/null || true
  WINEPREFIX=$p wineserver -w 2>/dev/null || true
done

# run_side DISPLAY PREFIX DIR EXE OUT: runs EXE for $seconds s and writes
# every caption it shows, one a line, to OUT.
run_side() {
  local display=$1 prefix=$2 dir=$3 exe=$4 out=$5
  (cd "$dir" && export DISPLAY=$display WINEPREFIX=$prefix && exec setsid wine "$exe") >"$out.log" 2>&1 &
  local id= last= title end
  : >"$out"
  end=$((SECONDS + seconds + 30))
  while [[ -z $id ]] && ((SECONDS < end)); do
    id=$(DISPLAY=$display "$xwin" --unmapped wait "class:$exe&Brellow|class:$exe&bare|class:$exe&FPS: " 1 2>/dev/null) || id=
  done
  [[ -n $id ]] || { say "$exe showed no window on $display" >&2; return 1; }
  end=$((SECONDS + seconds))
  while ((SECONDS < end)); do
    title=$(DISPLAY=$display "$xwin" title "id:$id" 2>/dev/null) || title=
    if [[ $title == FPS:* && $title != "$last" ]]; then
      echo "${title#FPS: }" >>"$out"
      last=$title
    fi
    sleep 0.2
  done
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
}

# The mean of the reports after the first.
mean_rate() { awk 'NR > 1 { s += $1; n++ } END { if (n) printf "%.1f", s / n; else print "nan" }' "$1"; }

tmp=$(mktemp -d)
for variant in points mesh; do
  ratios=()
  for ((r = 0; r < rounds; r++)); do
    # Even rounds: the program on the first display; odd: on the second.
    a=$((r % 2)) b=$((1 - r % 2))
    run_side "${displays[$a]}" "${prefixes[$a]}" "$build/app" "tolvane-$variant.exe" "$tmp/program" &
    p1=$!
    run_side "${displays[$b]}" "${prefixes[$b]}" "$build/bench" "tolvane-bare-$variant.exe" "$tmp/bare" &
    p2=$!
    wait "$p1" "$p2"
    program=$(mean_rate "$tmp/program") bare=$(mean_rate "$tmp/bare")
    ratio=$(awk -v p="$program" -v b="$bare" 'BEGIN { if (b > 0) printf "%.3f", p / b; else print "nan" }')
    ratios+=("$ratio")
    printf '%s round %d: program %s fps on %s, twin %s fps on %s: %s\n' "$variant" $((r + 1)) "$program" \
      "${displays[$a]}" "$bare" "${displays[$b]}" "$ratio"
  done
  printf '%s\n' "${ratios[@]}" | sort -g | awk -v v="$variant" '{ x[NR] = $1 } END {
    m = (NR % 2) ? x[(NR + 1) / 2] : (x[NR / 2] + x[NR / 2 + 1]) / 2
    printf "tolvane-%s.exe / twin: min %.3f, median %.3f, max %.3f over %d rounds\n", v, x[1], m, x[NR], NR }'
done
rm -rf "$tmp"

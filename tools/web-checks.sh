#!/usr/bin/env bash
# Builds the browser pages and checks them against the desktop programs:
#
#   - the surface's unit tests compiled to wasm, under node (ctest in
#     build-web);
#   - everything the surface model computes (tolvane-wave-dump: the model,
#     the heights over every wave step to rest, the frame rates), in wasm
#     under node, equal to x86-64's byte for byte;
#   - tools/web-run.sh without a display: by default (a screenshot from
#     headless Chromium, status 0), and serving on with --serve and with
#     TOLVANE_WEB_SERVE=1;
#   - both pages in each browser: Debian's headless Chromium, and Firefox
#     ESR with a window on a private Xvfb (tests/web/page-tests.mjs, the
#     two engines side by side):
#     caption, cursor, resize, the size bound, the frames in flight, a lost
#     context, close, the German comma, no WebGL (and the CPU it takes), a
#     page opened hidden, the pictures at pixel ratios 1 to 3, pages that
#     cannot start; and the heights each hands to WebGL and the pictures it
#     draws at chosen wave steps against the desktop program's, run under a
#     private Xvfb with tolvane-draw-dump in front of libGL.
#   Run as root, the browser tests run once more as the ordinary user
#   tester, from a copy in a private folder. The pages built with
#   emscripten's assertions (build-web-checked) run them in Chromium too:
#   there a wait reached through a function that Asyncify left alone traps.
#
#   tools/web-checks.sh     (after tools/bootstrap.sh; the desktop build is
#                            ./build, the pages go to ./build-web)
#
# The run's files (the desktop frames, the page's frames as PNG, the
# screenshots) go to build-web/checks.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib.sh
options -- "$@"
(($# == 0)) || usage_error "it takes no arguments"

[[ -x build/tests/cross/tolvane-wave-dump && -e build/tests/cross/tolvane-draw-dump.so ]] ||
  die "the desktop build is missing (run tools/bootstrap.sh first)"
[[ -d tests/web/node_modules/puppeteer-core ]] ||
  die "tests/web/node_modules is missing (tools/bootstrap.sh installs it with npm ci)"

say "building the pages (build-web), and with emscripten's assertions (build-web-checked)"
emcmake cmake -S . -B build-web -G Ninja >/dev/null
cmake --build build-web
emcmake cmake -S . -B build-web-checked -G Ninja -DTOLVANE_WEB_ASSERTIONS=ON >/dev/null
cmake --build build-web-checked --target tolvane-points tolvane-mesh

say "the surface's tests in wasm under node"
ctest --test-dir build-web --output-on-failure --no-tests=error -j "$(nproc)" || fail "the wasm unit tests"

out=build-web/checks
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)

build/tests/cross/tolvane-wave-dump "$out/heights-x86_64.bin" "$out/model-x86_64.bin" >/dev/null
steps=$(node --no-experimental-fetch build-web/tests/cross/tolvane-wave-dump.js "$out/heights-wasm.bin" \
  "$out/model-wasm.bin")
for part in heights model; do
  if cmp "$out/$part-x86_64.bin" "$out/$part-wasm.bin"; then
    say "wasm: surface $part equal to x86-64's, $(stat -c %s "$out/$part-wasm.bin") bytes ($steps)"
  else
    fail "wasm: surface $part differ from x86-64's"
  fi
done

# Each page whole (HTML, JS, wasm) weighs at most 300 KiB before compression.
for variant in points mesh; do
  bytes=$(cat build-web/app/tolvane-$variant.{html,js,wasm} | wc -c)
  if ((bytes <= 300 * 1024)); then
    say "tolvane-$variant page: $bytes bytes ($((bytes * 10 / 1024 / 10)).$((bytes * 10 / 1024 % 10)) KiB) with its JS and wasm"
  else
    fail "tolvane-$variant page: $bytes bytes, more than 300 KiB"
  fi
done

# The package: the static pages in a zip that unpacks into one folder named
# like it, with a README, and runs as it is from any web server (here
# node's, from the unpacked folder).
cmake --build build-web --target package >/dev/null
zip=$(ls "$PWD"/build-web/tolvane-web-*.zip)
mkdir -p "$out/zip"
(cd "$out/zip" && cmake -E tar xf "$zip")
top=$(basename "$zip" .zip)
[[ $(ls -A "$out/zip") == "$top" ]] || fail "$zip does not unpack into the one folder $top: $(ls -A "$out/zip" | tr '\n' ' ')"
for f in index.html tolvane-points.html tolvane-mesh.html tolvane-points.wasm tolvane-mesh.js LICENSE README.txt; do
  [[ -s $out/zip/$top/$f ]] || fail "$zip has no $top/$f"
done
# What its README says of a page opened from the disk is what the page
# does (the page tests check its "cannot start" box).
grep -q '"cannot start" box' "$out/zip/$top/README.txt" ||
  fail "$zip: README.txt does not say what a page opened from the disk shows"
if title=$(node tests/web/screenshot.mjs "$out/zip/$top" tolvane-mesh.html 0 "$out/zip-mesh.png") &&
  [[ $title =~ ^FPS:\ [0-9] ]]; then
  say "$zip: tolvane-mesh.html from the unpacked zip runs (\"$title\")"
else
  fail "$zip: tolvane-mesh.html from the unpacked zip did not run (\"${title:-}\")"
fi

# tools/web-run.sh without a display: with --serve, or TOLVANE_WEB_SERVE=1,
# it serves on until it is stopped: the page and its wasm come from it, it
# opens no headless browser (which would stop serving after its
# screenshot), it is still running after both were fetched, and it ends on
# SIGTERM.
web_run_serves() {
  local how=$1 log=$out/web-run-$1.log url="" pid state ended=0
  shift
  setsid env -u DISPLAY -u WAYLAND_DISPLAY "$@" >"$log" 2>&1 &
  pid=$!
  for _ in $(seq 1200); do
    url=$(sed -n 's/.*open \(http:[^ ]*\) .*/\1/p' "$log")
    [[ -n $url ]] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [[ -n $url ]] && ! grep -q 'headless' "$log" &&
    python3 -c 'import sys, urllib.request
for u in sys.argv[1:]: urllib.request.urlopen(u, timeout=30).read()' "$url" "${url%.html}.wasm" &&
    kill -0 "$pid" 2>/dev/null; then
    # It has ended once it is a zombie (not yet waited for) or gone: at
    # most 30 s.
    kill -TERM -- -"$pid" 2>/dev/null || true
    for _ in $(seq 300); do
      state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null) || state=
      [[ -z $state || $state == Z ]] && { ended=1; break; }
      sleep 0.1
    done
    if ((ended)); then
      say "tools/web-run.sh $how without a display serves $url until stopped"
    else
      fail "tools/web-run.sh $how without a display did not end within 30 s of SIGTERM (see $log)"
    fi
  else
    fail "tools/web-run.sh $how without a display did not serve on (see $log)"
  fi
  kill -KILL -- -"$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
# By default it photographs the page in headless Chromium, says where the
# screenshot is, and ends with status 0 once it has stopped its server.
for variant in mesh points; do
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY TOLVANE_RUN_SECONDS=3 tools/web-run.sh "$variant" >"$out/web-run-$variant.log" 2>&1 ||
    status=$?
  shot=$(sed -n 's/^.*screenshot: //p' "$out/web-run-$variant.log")
  if ((status == 0)) && [[ -n $shot && -s $shot ]] && grep -q 'caption: "' "$out/web-run-$variant.log"; then
    say "tools/web-run.sh $variant without a display: a screenshot ($shot), status 0"
  else
    fail "tools/web-run.sh $variant without a display: status $status, screenshot '${shot:-}' (see $out/web-run-$variant.log)"
  fi
done
web_run_serves --serve tools/web-run.sh --serve mesh
web_run_serves TOLVANE_WEB_SERVE=1 env TOLVANE_WEB_SERVE=1 tools/web-run.sh points

# The desktop programs, each on its own Xvfb for a few seconds with the
# draw dump in front of libGL: the heights they hand to GL and the frames
# at the wave steps the browser tests photograph.
frames=0:30:60:150
run_native() {
  local variant=$1 dir=$out/run-$1
  mkdir -p "$dir/app" "$dir/tools"
  ln -s "$PWD/build/tools/tolvane-xwin" "$dir/tools/tolvane-xwin"
  printf '#!/bin/sh\nexec env LD_PRELOAD=%s TOLVANE_DRAW_DUMP=%s TOLVANE_DRAW_DUMP_FRAMES=%s %s\n' \
    "$PWD/build/tests/cross/tolvane-draw-dump.so" "$dir/heights.bin" "$frames" "$PWD/build/app/tolvane-$variant" \
    >"$dir/app/tolvane-$variant"
  chmod +x "$dir/app/tolvane-$variant"
  env -u DISPLAY -u WAYLAND_DISPLAY TOLVANE_RUN_SECONDS=7 tools/run.sh "$variant" "$dir" >"$dir/run.log" 2>&1
}
say "the desktop programs under Xvfb, for the heights and pictures to compare with"
pids=()
for variant in points mesh; do
  run_native "$variant" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || fail "a desktop run failed (see $out/run-*/run.log)"; done

# run_browser_tests USER PAGES NATIVE TESTS ARTIFACTS [TMPDIR]: the page
# tests as USER, in each engine at once (each its own browsers), their
# outputs one after the other, each after a line naming its engine. Another
# user gets a TMPDIR of their own (the caller's may be one only the caller
# may enter).
run_browser_tests() {
  local user=$1 pages=$2 native=$3 tests=$4 artifacts=$5 tmpdir=${6:-${TMPDIR:-/tmp}} engine status=0
  local -a as=() pids=()
  [[ $user == "$(id -un)" ]] || as=(runuser -u "$user" --)
  for engine in chromium firefox; do
    "${as[@]}" env -u DISPLAY -u WAYLAND_DISPLAY TMPDIR="$tmpdir" TOLVANE_WEB_BROWSER=$engine TOLVANE_WEB_PAGES="$pages" \
      TOLVANE_WEB_NATIVE="$native" TOLVANE_WEB_ARTIFACTS="$artifacts" node --test "$tests/page-tests.mjs" \
      >"$out/page-tests-$engine-$user.log" 2>&1 &
    pids+=($!)
  done
  for engine in chromium firefox; do
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
    say "page tests: $engine, as $user"
    cat "$out/page-tests-$engine-$user.log"
  done
  return $status
}

# The pages built with emscripten's assertions, in Chromium beside the
# others: Asyncify instruments only the functions that can be on the stack
# at a wait (platform/backends/web/waits.json), and in these pages a wait
# reached through any other function traps, where the pages as shipped
# would run that function again from its start.
say "the pages with emscripten's assertions in headless Chromium, beside the others"
env -u DISPLAY -u WAYLAND_DISPLAY TOLVANE_WEB_BROWSER=chromium TOLVANE_WEB_PAGES="$PWD/build-web-checked/app" \
  TOLVANE_WEB_NATIVE="$out" TOLVANE_WEB_ARTIFACTS="$out/browser-checked" node --test tests/web/page-tests.mjs \
  >"$out/page-tests-checked.log" 2>&1 &
checked=$!

say "the pages in headless Chromium and in Firefox ESR, as $(id -un)"
run_browser_tests "$(id -un)" "$PWD/build-web/app" "$out" "$PWD/tests/web" "$out/browser-$(id -un)" ||
  fail "the browser tests as $(id -un)"
checked_status=0
wait "$checked" || checked_status=$?
say "page tests: checked, as $(id -un) (in chromium, the pages built with emscripten's assertions)"
cat "$out/page-tests-checked.log"
((checked_status == 0)) || fail "the pages with emscripten's assertions (a wait through a function not in waits.json?)"

if [[ $(id -u) -eq 0 ]]; then
  user=tester
  id -u "$user" >/dev/null 2>&1 || { useradd -m -s /bin/bash "$user"; say "created the user $user"; }
  stage=$(mktemp -d "/tmp/tolvane-web-$user.XXXXXX")
  trap 'rm -rf "$stage"' EXIT
  mkdir -p "$stage/pages" "$stage/native" "$stage/artifacts" "$stage/tmp"
  cp build-web/app/*.html build-web/app/*.js build-web/app/*.wasm "$stage/pages/"
  cp -r "$out/run-points" "$out/run-mesh" "$stage/native/"
  cp -r tests/web "$stage/tests"
  chmod 755 "$stage"
  chown -R "$user:" "$stage"
  say "the pages in headless Chromium and in Firefox ESR, as $user (uid $(id -u "$user"))"
  run_browser_tests "$user" "$stage/pages" "$stage/native" "$stage/tests" "$stage/artifacts" "$stage/tmp" ||
    fail "the browser tests as $user"
fi

if ((failures)); then
  die "$failures check(s) failed"
fi
say "all web checks passed; pictures and screenshots in $out"

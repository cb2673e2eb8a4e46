#!/usr/bin/env bash
# Builds the browser pages and serves them on 127.0.0.1.
#
#   tools/web-run.sh [--serve] [mesh|points] [port]   (default: mesh, any free port)
#
# With a display (DISPLAY or WAYLAND_DISPLAY set), or with --serve (or
# TOLVANE_WEB_SERVE=1), it prints the page's address to open in a browser
# and serves until Ctrl-C: on a machine without a display (over ssh), give
# the port and forward it (ssh -L PORT:127.0.0.1:PORT host) to open the
# page in a browser at home.
#
# Without a display and without --serve it opens the page in headless
# Chromium for a few seconds (TOLVANE_RUN_SECONDS, default 5), saves a
# screenshot to build-web/screenshot-<variant>.png, prints where it is and
# stops serving.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib.sh
options --serve -- "$@"

keep=${TOLVANE_WEB_SERVE:-0}
[[ $keep =~ ^[01]$ ]] || die "TOLVANE_WEB_SERVE must be 0 or 1"
if [[ ${1:-} == --serve ]]; then
  keep=1
  shift
fi
variant=${1:-mesh}
case $variant in
  mesh | points) ;;
  *) usage_error "unknown program '$variant' (mesh or points)" ;;
esac
(($# <= 2)) || usage_error "too many arguments"
port=${2:-0}
[[ $port =~ ^[0-9]+$ ]] || die "the port must be a number (0: any free one)"
command -v emcmake >/dev/null || die "emscripten is missing (run tools/bootstrap.sh as root)"

emcmake cmake -S . -B build-web -G Ninja >/dev/null
cmake --build build-web >/dev/null
pages=$PWD/build-web/app

# Python's own server, on the loopback only; port 0 lets it pick one, which
# it names in its first line.
log=$(mktemp "${TMPDIR:-/tmp}/tolvane-web-run.XXXXXX")
python3 -u -m http.server --bind 127.0.0.1 --directory "$pages" "$port" >"$log" 2>&1 &
server=$!
# Stopping the server ends it with SIGTERM (status 143): that is not this
# script's status, which stays what it was when the trap ran.
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true; rm -f "$log"' EXIT
for _ in $(seq 50); do
  grep -q '^Serving HTTP' "$log" && break
  kill -0 "$server" 2>/dev/null || { cat "$log" >&2; die "the server did not start"; }
  sleep 0.1
done
port=$(sed -n 's/^Serving HTTP on [0-9.]* port \([0-9]*\).*/\1/p' "$log")
[[ -n $port ]] || { cat "$log" >&2; die "the server did not say its port"; }
url=http://127.0.0.1:$port/tolvane-$variant.html

if [[ $keep == 1 || -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
  say "serving the pages of $pages"
  say "open $url (Ctrl-C stops the server)"
  wait "$server"
  exit 0
fi

seconds=${TOLVANE_RUN_SECONDS:-5}
[[ $seconds =~ ^[0-9]+$ ]] || die "TOLVANE_RUN_SECONDS must be a whole number of seconds"
[[ -d tests/web/node_modules/puppeteer-core ]] || die "tests/web/node_modules is missing (run tools/bootstrap.sh)"
screenshot=$PWD/build-web/screenshot-$variant.png
say "no display: opening $url in headless Chromium for $seconds s"
title=$(node tests/web/screenshot.mjs "$url" "$seconds" "$screenshot") || die "the headless browser failed"
say "caption: \"$title\""
say "screenshot: $screenshot"

#!/usr/bin/env bash
# Installs what tolvane needs on Debian 12 (as root), then configures and
# builds it into ./build (or the directory given as the first argument).
# As an ordinary user, once root has run it, it checks that nothing is
# missing and builds; if something is, it says what and stops.
#
#   tools/bootstrap.sh [build-dir]     (default: build, in the project)
#
# A build folder named relative is one in the project's folder.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib.sh
options -- "$@"
(($# <= 1)) || usage_error "too many arguments"
build="${1:-build}"

packages=(
  # toolchain
  g++ cmake ninja-build pkg-config
  # the programs: SDL2 for windows and events, Mesa's GL and GLU (and its
  # drivers, program_runtime_packages in tools/lib.sh), and
  # libwayland-client, which the SDL backend uses on Wayland. The builds
  # for other CPUs install the packages of the same pkg-config modules for
  # theirs (program_packages in tools/lib.sh).
  libsdl2-dev libgl-dev libglu1-mesa-dev "${program_runtime_packages[@]}" libwayland-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # a virtual X display and the X libraries the end-to-end tests drive it with
  xvfb xauth xfonts-base x11-utils x11-apps libx11-dev libx11-xcb-dev libxfixes-dev libxtst-dev libpng-dev
  # a Wayland compositor with Xwayland for the Wayland end-to-end tests, the
  # headers of its seat module, zenity, with which SDL shows message boxes
  # on Wayland, and a decoration plugin for libdecor, which SDL uses there
  # (without one libdecor says so on every start)
  weston xwayland libweston-10-dev zenity libdecor-0-plugin-1-cairo
  # a real window manager, for the placement and resizing under one
  openbox
  # locales for the locale tests
  locales
  # the icons, manual pages and Debian package, and their validators
  python3 gzip file dpkg-dev man-db desktop-file-utils appstream lintian
  # the desktop's way to a raised priority for an ordinary user, and what
  # the end-to-end tests run it on: a private system bus with polkitd
  dbus-daemon dbus-bin dbus-system-bus-common polkitd rtkit
  # the browser pages: emscripten with the acorn module its JavaScript
  # optimiser needs, and the browsers of the browser tests: a headless
  # Chromium, and Firefox ESR (run with a window on the tests' Xvfb)
  emscripten node-acorn chromium-headless-shell firefox-esr
)

ensure_packages "${packages[@]}"
# npm fetches the browser tests' one dependency; any node installation's
# own npm will do.
command -v npm >/dev/null || ensure_packages npm

# Scripts that run side by side (.ci/run) build here one at a time.
build_lock "$build"
run cmake -S . -B "$build" -G Ninja
run cmake --build "$build"

# The browser tests drive Chromium with puppeteer-core, from the npm
# registry at the version package-lock.json names (its own browser download
# is not used: the tests run Debian's Chromium).
if [[ ! -e tests/web/node_modules/.package-lock.json || tests/web/package-lock.json -nt tests/web/node_modules/.package-lock.json ]]; then
  (cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 run npm ci --no-audit --no-fund --no-update-notifier --loglevel=error)
fi

next="bash tools/run.sh mesh"
[[ $build == build ]] || next+=" $build"
say "built tolvane-mesh and tolvane-points into $build/app/; next: $next (or points) runs one, bash tools/test.sh tests"

#!/usr/bin/env bash
# Installs what tolvane needs on Debian 12 (run as root), then configures and
# builds it into ./build (or the directory given as the first argument).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"

packages=(
  # toolchain
  g++ cmake ninja-build pkg-config
  # the programs: SDL2 for windows and events, Mesa's GL and GLU, and
  # libwayland-client, which the SDL backend uses on Wayland
  libsdl2-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri libwayland-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # a virtual X display and the X libraries the end-to-end tests drive it with
  xvfb xauth xfonts-base x11-utils x11-apps libx11-dev libxfixes-dev libpng-dev
  # a Wayland compositor with Xwayland for the Wayland end-to-end tests, the
  # headers of its seat module, and zenity, with which SDL shows message
  # boxes on Wayland
  weston xwayland libweston-10-dev zenity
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
  # optimiser needs, and a headless Chromium for the browser tests
  emscripten node-acorn chromium-headless-shell
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm drives the browser tests' one dependency; any node installation's own
# npm will do.
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "bootstrap: missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  apt-get -o DPkg::Lock::Timeout=1200 update
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=1200 install -y --no-install-recommends "${missing[@]}"
fi

cmake -S . -B "$build" -G Ninja
cmake --build "$build"

# The browser tests drive Chromium with puppeteer-core, from the npm
# registry at the version package-lock.json names (its own browser download
# is not used: the tests run Debian's Chromium).
if [[ ! -e tests/web/node_modules/.package-lock.json || tests/web/package-lock.json -nt tests/web/node_modules/.package-lock.json ]]; then
  (cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi

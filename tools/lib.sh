# shellcheck shell=bash
# Sourced by the project's scripts: how they speak, install packages, start
# a private X server and watch the processes they start.
#
#   source "$(dirname "$0")/lib.sh"     (from tools/; bash, set -euo pipefail)
#
# say/fail/die  a message that starts with the script's name; `fail` counts a
#               failed check and goes on, `die` stops, `finish` ends with
#               the tally
# ensure_packages PKG...   installs what is missing (as root) or stops saying
#               what is missing and how to get it (as anyone else); one
#               script at a time installs
# program_packages ARCH    the packages the programs need to be built and run
#               for Debian architecture ARCH, derived from the pkg-config
#               modules their CMake files name (program_modules)
# build_lock DIR, build_unlock   one script at a time builds in DIR
# start_xvfb    a private Xvfb on a free display: $xvfb_display, $xvfb_pid
# alive PID, wait_gone PID TENTHS, wait_exit PID TENTHS, png_size FILE,
# ctest_tally OUTPUT, skip_reasons LASTTEST.LOG, failed_outputs OUTPUT,
# failed_names OUTPUT
me=${0##*/}
failures=0
say() { printf '%s: %s\n' "$me" "$*"; }
fail() {
  printf '%s: FAIL: %s\n' "$me" "$*" >&2
  failures=$((failures + 1))
}
die() {
  printf '%s: %s\n' "$me" "$*" >&2
  exit 1
}
# finish [WHAT]: status 1 after any failed check, else "all checks passed".
finish() {
  if ((failures)); then
    printf '%s: %d check(s) failed%s\n' "$me" "$failures" "${1:+ ($1)}" >&2
    exit 1
  fi
  say "all checks passed${1:+ ($1)}"
}
# need TOOL PACKAGE: stops if TOOL is not on PATH.
need() {
  command -v "$1" >/dev/null || die "'$1' is missing (Debian package $2; tools/bootstrap.sh installs it)"
}

# ---- packages ---------------------------------------------------------------

# True if PKG (name or name:arch) is unpacked and configured. A package whose
# dpkg triggers have not run yet (triggers-pending, triggers-awaited: another
# apt job is still busy) is installed all the same. A name without an
# architecture means this machine's own (or "all"), also where other
# architectures of the package are installed beside it (multiarch).
package_installed() {
  local lines arch state native
  lines=$(dpkg-query -W -f='${Architecture} ${db:Status-Status}\n' "$1" 2>/dev/null) || return 1
  native=$(dpkg --print-architecture)
  while read -r arch state; do
    [[ $1 == *:* || $arch == "$native" || $arch == all ]] || continue
    [[ $state == installed || $state == triggers-pending || $state == triggers-awaited ]] && return 0
  done <<<"$lines"
  return 1
}

# The package jobs running now (apt, apt-get, aptitude, dpkg,
# unattended-upgrades), as "NAME (pid N)", one a line.
package_jobs() {
  local d comm
  for d in /proc/[0-9]*; do
    { read -r comm <"$d/comm"; } 2>/dev/null || continue
    case $comm in
      apt | apt-get | aptitude | dpkg | unattended-upgr*) echo "$comm (pid ${d#/proc/})" ;;
    esac
  done
}

# ensure_packages PKG...: installs those of PKG that are missing. Packages of
# another architecture (name:i386) add it to dpkg first. As an ordinary user
# it only says what is missing, and stops.
ensure_packages() {
  local p missing=() arch archs=() jobs
  for p in "$@"; do
    package_installed "$p" || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  jobs=$(package_jobs | paste -sd, - | sed 's/,/, /g')
  if [[ $(id -u) -ne 0 ]]; then
    die "missing packages: ${missing[*]}. Root installs them: this script ($me) does when run as root, or" \
      "apt-get install --no-install-recommends ${missing[*]}${jobs:+ (a package job is running now: $jobs; once it ends, run this again)}"
  fi
  # Scripts running side by side (.ci/run) install one at a time; what
  # another one installed meanwhile is not installed again.
  lock_packages
  missing=()
  for p in "$@"; do
    package_installed "$p" || missing+=("$p")
  done
  if ((${#missing[@]} == 0)); then
    unlock_packages
    return 0
  fi
  jobs=$(package_jobs | paste -sd, - | sed 's/,/, /g')
  say "installing ${missing[*]}"
  [[ -z $jobs ]] || say "another package job is running ($jobs): apt waits for it, up to 20 minutes"
  for p in "${missing[@]}"; do
    [[ $p == *:* ]] || continue
    arch=${p##*:}
    [[ $arch == "$(dpkg --print-architecture)" ]] || dpkg --print-foreign-architectures | grep -qx "$arch" ||
      archs+=("$arch")
  done
  for arch in $(printf '%s\n' "${archs[@]}" | sort -u); do dpkg --add-architecture "$arch"; done
  apt-get -o DPkg::Lock::Timeout=1200 update
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=1200 install -y --no-install-recommends "${missing[@]}" ||
    { unlock_packages; return 1; }
  unlock_packages
}

# lock_packages / unlock_packages: one of the project's scripts at a time
# adds architectures, updates apt's lists and installs (apt's own lock
# would make a second `apt-get update` fail at once rather than wait).
packages_lock_fd=
lock_packages() {
  exec {packages_lock_fd}>>/run/lock/tolvane-packages.lock
  flock -w 3600 "$packages_lock_fd" || die "another script has been installing packages for an hour"
}
unlock_packages() {
  [[ -z $packages_lock_fd ]] || exec {packages_lock_fd}>&-
  packages_lock_fd=
}

# program_modules [SOURCE_DIR]: the pkg-config modules of the programs'
# build, one a line: every module that a pkg_check_modules call names in
# the CMake files outside tests/, testing/, tools/ and bench/ (the parts a
# build for another CPU leaves out), as in
#   pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 x11-xcb xcb)
# Version conditions (sdl2>=2.0) are dropped.
program_modules() {
  local src=${1:-.}
  find "$src" \( -path "$src/build*" -o -path "$src/tests" -o -path "$src/testing" -o -path "$src/tools" \
    -o -path "$src/bench" -o -name node_modules -o -name .git \) -prune -o \
    \( -name CMakeLists.txt -o -name '*.cmake' \) -type f -print | sort |
    while read -r f; do sed 's/#.*//' "$f"; done | tr '\n' ' ' |
    grep -o 'pkg_check_modules *([^)]*)' | sed 's/^pkg_check_modules *( *[^ )]*//; s/)$//' | tr ' ' '\n' |
    grep -vxE '|REQUIRED|QUIET|IMPORTED_TARGET|GLOBAL|NO_CMAKE_PATH|NO_CMAKE_ENVIRONMENT_PATH' |
    sed 's/[<>=].*//' | sort -u
}

# The packages the programs load when they run, beyond those of their
# pkg-config modules: Mesa's drivers. tools/bootstrap.sh installs them for
# this machine, the cross and Windows checks for the CPUs they run the
# programs of.
program_runtime_packages=(libgl1-mesa-dri)

# module_package MODULE: the package of this machine that holds MODULE's
# .pc file (tools/bootstrap.sh installed it: the native build needs it).
module_package() {
  local dir pkg
  dir=$(pkg-config --variable=pcfiledir "$1" 2>/dev/null) && [[ -n $dir ]] ||
    die "pkg-config module '$1' (named in a pkg_check_modules of the programs) is not installed here:" \
      "add its Debian -dev package to the list in tools/bootstrap.sh"
  pkg=$(dpkg-query -S "$dir/$1.pc" 2>/dev/null | grep -v '^diversion' | head -n 1) && [[ -n $pkg ]] ||
    die "no package holds $dir/$1.pc"
  echo "${pkg%%:*}"
}

# program_packages ARCH [SOURCE_DIR]: the packages a build of the programs
# for Debian architecture ARCH needs, one a line: the package here that
# holds each of program_modules' .pc files, and program_runtime_packages,
# each as NAME:ARCH (one for all architectures without the suffix). So a
# module added to a pkg_check_modules call of the programs reaches every
# architecture's list with no second edit.
program_packages() {
  local arch=$1 src=${2:-.} m p a names=()
  for m in $(program_modules "$src"); do
    p=$(module_package "$m") || return 1
    names+=("$p")
  done
  names+=("${program_runtime_packages[@]}")
  for p in $(printf '%s\n' "${names[@]}" | sort -u); do
    a=$(dpkg-query -W -f='${Architecture}' "$p" 2>/dev/null ||
      apt-cache show --no-all-versions "$p" 2>/dev/null | sed -n 's/^Architecture: //p' | head -n 1)
    if [[ $a == all ]]; then echo "$p"; else echo "$p:$arch"; fi
  done
}

# build_lock DIR / build_unlock: waits until no other of the project's
# scripts builds in DIR, then holds it until build_unlock or the end of this
# script (the scripts that .ci/run runs side by side share the native build).
build_lock_fd=
build_lock() {
  mkdir -p "$1"
  exec {build_lock_fd}>>"$1/.tolvane-build.lock"
  flock -w 7200 "$build_lock_fd" || die "$1: another script has been building there for two hours"
}
build_unlock() {
  [[ -z $build_lock_fd ]] || exec {build_lock_fd}>&-
  build_lock_fd=
}

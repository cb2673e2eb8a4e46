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
# program_packages ARCH... the packages the programs need to be built and run
#               for Debian architecture ARCH, derived from the pkg-config
#               modules their CMake files name (program_modules)
# build_lock DIR, build_unlock   one script at a time builds in DIR
# packages_only  ends the script here if TOLVANE_PACKAGES_ONLY=1 (what it
#               needs is installed; .ci/run installs before it runs checks)
# start_xvfb    a private Xvfb on a free display: $xvfb_display, $xvfb_pid
# alive PID, wait_gone PID TENTHS, wait_exit PID TENTHS, png_size FILE,
# ctest_tally OUTPUT, skip_reasons LASTTEST.LOG, failed_outputs OUTPUT,
# failed_names OUTPUT
# options [KNOWN...] -- "$@"   -h/--help and unknown options, the same in
#               every script (usage_error MESSAGE for the script's own)
# run CMD...    runs CMD and waits for it, so that a Ctrl-C or SIGTERM stops
#               it at once; on either, everything the script started is
#               stopped (stop_started) and the script ends with 130 or 143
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

# ---- the command line ----------------------------------------------------------

# script_help: the script's own header comment, the lines after "#!" up to
# the first that is no comment, without their "# ".
script_help() {
  sed -n '2,/^[^#]/p' "$0" | sed '/^[^#]/d; /^# *shellcheck /d; s/^# \{0,1\}//'
}

# script_synopsis: the lines of the header that show how it is called, as
# "tools/NAME.sh [ARGUMENTS]" (what follows two spaces is a remark).
script_synopsis() {
  script_help | grep -E "^ +([A-Z_]+=[^ ]+ )*tools/$me( |$)" | sed 's/^ *//; s/  .*//; s/ *(.*//'
}

# usage_error MESSAGE: MESSAGE, how the script is called, status 2.
usage_error() {
  {
    printf '%s: %s\n' "$me" "$1"
    script_synopsis | sed '1s/^/usage: /; 2,$s/^/       /'
    printf '(bash tools/%s --help says more)\n' "$me"
  } >&2
  exit 2
}

# options [KNOWN...] -- ARG...: -h or --help among ARG prints the script's
# help and ends it with status 0, before it does anything; an option (a word
# that starts with "-") that is not one of KNOWN ends it with its usage and
# status 2. Words after "--" are no options.
options() {
  local known=() arg k
  while (($#)) && [[ $1 != -- ]]; do
    known+=("$1")
    shift
  done
  (($#)) && shift
  for arg in "$@"; do
    [[ $arg == -- ]] && break
    case $arg in
      -h | --help)
        script_synopsis | sed '1s/^/usage: /; 2,$s/^/       /'
        echo
        script_help
        exit 0
        ;;
      -?*)
        for k in "${known[@]}"; do [[ $arg == "$k" ]] && continue 2; done
        usage_error "unknown option '$arg'"
        ;;
    esac
  done
}

# ---- what the script starts -------------------------------------------------------

# started_pids: every process below this script, children first seen first.
started_pids() {
  ps -e -o pid=,ppid= | awk -v top=$$ '
    { parent[$1] = $2; pids[NR] = $1 }
    END {
      for (i = 1; i <= NR; i++) {
        p = pids[i]
        for (q = parent[p]; q != "" && q > 1; q = parent[q])
          if (q == top) { print p; break }
      }
    }'
}

# stop_started: ends every process this script started that still runs,
# children of children too (SIGTERM, then SIGKILL after 5 s); also those
# that made a session of their own (setsid), which a Ctrl-C does not reach.
stop_started() {
  local pids=() pid left running
  mapfile -t pids < <(started_pids)
  ((${#pids[@]})) || return 0
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for ((left = 50; left > 0; left--)); do
    running=0
    for pid in "${pids[@]}"; do alive "$pid" && running=1 && break; done
    ((running)) || break
    sleep 0.1
  done
  for pid in "${pids[@]}"; do alive "$pid" && kill -KILL "$pid" 2>/dev/null; done
  return 0
}

# run CMD...: runs CMD (a program or a function) as a child and waits for it;
# returns its status. bash runs a signal's trap only once the command in
# the foreground has ended, but at once while it waits: so a Ctrl-C or a
# SIGTERM stops CMD at once, and what CMD started with it. (A child started
# with & ignores Ctrl-C unless told otherwise: CMD is told.)
run() {
  (
    trap - INT QUIT TERM
    "$@"
  ) <&0 &
  wait "$!"
}

# On Ctrl-C and SIGTERM: stop what the script started, then end with 130 or
# 143 (its EXIT trap, if any, runs as it ends). A script that needs more sets
# its own traps.
# shellcheck disable=SC2317  # reached through the traps
on_signal() {
  trap - INT TERM
  printf '\n%s: %s: stopping what it started\n' "$me" "$1" >&2
  stop_started
  exit "$2"
}
trap 'on_signal interrupted 130' INT
trap 'on_signal terminated 143' TERM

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

# module_packages MODULE...: the packages of this machine that hold the
# modules' .pc files, one a line (tools/bootstrap.sh installed them: the
# native build needs them). One dpkg-query for all: each one reads every
# package's file list.
module_packages() {
  local m dir paths=() found
  for m in "$@"; do
    dir=$(pkg-config --variable=pcfiledir "$m" 2>/dev/null) && [[ -n $dir ]] ||
      die "pkg-config module '$m' (named in a pkg_check_modules of the programs) is not installed here:" \
        "add its Debian -dev package to the list in tools/bootstrap.sh"
    paths+=("$dir/$m.pc")
  done
  ((${#paths[@]})) || return 0
  found=$(dpkg-query -S "${paths[@]}" 2>/dev/null | grep -v '^diversion') || true
  for m in "${paths[@]}"; do
    grep -q ": $m\$" <<<"$found" || die "no package holds $m"
  done
  sed 's/[:,].*//' <<<"$found" | sort -u
}

# program_packages ARCH... [-C SOURCE_DIR]: the packages a build of the
# programs for each Debian architecture ARCH needs, one a line: the package
# here that holds each of program_modules' .pc files, and
# program_runtime_packages, each as NAME:ARCH (one for all architectures
# without the suffix). So a module added to a pkg_check_modules call of the
# programs reaches every architecture's list with no second edit.
program_packages() {
  local src=. archs=() names p a arch
  while (($#)); do
    if [[ $1 == -C ]]; then src=$2; shift 2; else archs+=("$1"); shift; fi
  done
  # shellcheck disable=SC2046 # module names are single words
  names=$(module_packages $(program_modules "$src")) || return 1
  names=$(printf '%s\n' $names "${program_runtime_packages[@]}" | sort -u)
  for arch in "${archs[@]}"; do
    for p in $names; do
      a=$(dpkg-query -W -f='${Architecture}' "$p" 2>/dev/null ||
        apt-cache show --no-all-versions "$p" 2>/dev/null | sed -n 's/^Architecture: //p' | head -n 1)
      if [[ $a == all ]]; then echo "$p"; else echo "$p:$arch"; fi
    done
  done
}

# packages_only: with TOLVANE_PACKAGES_ONLY=1 the script ends here, once it
# has installed what it needs. .ci/run installs every script's packages this
# way before it runs any of them side by side: an install while a check runs
# can replace what the check runs on (a libc6 upgrade under valgrind).
packages_only() {
  [[ ${TOLVANE_PACKAGES_ONLY:-} == 1 ]] || return 0
  say "installed what it needs (TOLVANE_PACKAGES_ONLY=1: no checks run)"
  exit 0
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

# ---- processes --------------------------------------------------------------

# True while PID runs: it exists and is no zombie (an ended child that is not
# yet waited for). Quiet when it ends between the two looks.
alive() {
  local stat
  [[ -n ${1:-} ]] || return 1
  { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
  stat=${stat##*) }
  [[ ${stat:0:1} != Z ]]
}

# wait_gone PID TENTHS: polls until PID has ended or TENTHS tenths of a second
# have passed; true if it ended.
wait_gone() {
  local i
  for ((i = 0; i < $2; i++)); do
    alive "$1" || return 0
    sleep 0.1
  done
  ! alive "$1"
}

# wait_exit PID TENTHS: as wait_gone, and then the child's exit status in
# $status.
wait_exit() {
  wait_gone "$1" "$2" || return 1
  status=0
  wait "$1" 2>/dev/null || status=$?
}

# ---- a private X server -----------------------------------------------------

# start_xvfb [WxHxD]: a private Xvfb on a random free display number from 200
# up, away from the :0, :1, :99 that other programs assume, started in its
# own session (a Ctrl-C reaches the script, which then stops things in
# order, rather than the X server under a program). Xvfb writes the number
# to fd 3 once it accepts connections, or exits if the number is taken, and
# another is tried. Sets $xvfb_display (":N") and $xvfb_pid, and adds the
# pid to $xvfb_pids; stop_xvfb ends them all. DISPLAY is left alone.
xvfb_pids=()
start_xvfb() {
  local screen=${1:-1280x1024x24} n attempt i fd_file log
  fd_file=$(mktemp "${TMPDIR:-/tmp}/tolvane-xvfb.XXXXXX")
  log=$fd_file.log
  xvfb_display='' xvfb_pid=''
  for ((attempt = 0; attempt < 40; attempt++)); do
    n=$((200 + (RANDOM * 32768 + RANDOM) % 58800))
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    : >"$fd_file"
    setsid Xvfb ":$n" -displayfd 3 -screen 0 "$screen" -nolisten tcp -ac -noreset 3>"$fd_file" 2>"$log" &
    xvfb_pid=$!
    for ((i = 0; i < 300; i++)); do
      [[ -s $fd_file ]] && break
      alive "$xvfb_pid" || break
      sleep 0.1
    done
    if [[ -s $fd_file ]]; then
      xvfb_display=:$(head -n 1 "$fd_file")
      xvfb_pids+=("$xvfb_pid")
      rm -f "$fd_file" "$log"
      return 0
    fi
    if alive "$xvfb_pid"; then
      cat "$log" >&2 || true
      kill -KILL "$xvfb_pid" 2>/dev/null || true
      rm -f "$fd_file" "$log"
      die "Xvfb :$n did not start within 30 s"
    fi
    wait "$xvfb_pid" 2>/dev/null || true
  done
  cat "$log" >&2 || true
  rm -f "$fd_file" "$log"
  die "could not start Xvfb on a free display"
}

# stop_xvfb: ends every Xvfb start_xvfb started (TERM, then KILL after 5 s).
stop_xvfb() {
  local pid
  for pid in "${xvfb_pids[@]}"; do
    alive "$pid" || continue
    kill -TERM "$pid" 2>/dev/null || true
    wait_gone "$pid" 50 || kill -KILL "$pid" 2>/dev/null || true
  done
  xvfb_pids=()
}

# ---- files --------------------------------------------------------------------

# png_size FILE: "WxH" of a PNG, from its IHDR chunk.
png_size() {
  local hex
  hex=$(od -An -tx1 -j16 -N8 "$1" | tr -d ' \n')
  printf '%dx%d\n' "0x${hex:0:8}" "0x${hex:8:8}"
}

# ctest_tally OUTPUT: "PASSED FAILED SKIPPED" from what ctest printed: its
# line "100% tests passed, 0 tests failed out of 124" and the tests that did
# not run, one a line, "  12 - Name (Skipped)". "0 0 0" when no test ran.
ctest_tally() {
  local failed=0 total=0 skipped line
  line=$(sed -n 's/.* tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$/\1 \2/p' "$1" | tail -n 1)
  [[ -z $line ]] || read -r failed total <<<"$line"
  skipped=$(grep -cE '^[[:space:]]*[0-9]+ - .* \(Skipped\)$' "$1" || true)
  echo "$((total - failed - skipped)) $failed $skipped"
}

# skip_reasons LOG: the reasons of the tests that skipped in a ctest log
# (Testing/Temporary/LastTest.log), each once with how many tests gave it:
# "   12 needs root: ...". GoogleTest prints the reason after the line
# "FILE:LINE: Skipped" and before "[  SKIPPED ] Test".
skip_reasons() {
  [[ -f $1 ]] || return 0
  awk '/: Skipped$/ { reason = 1; text = ""; next }
       reason && /^\[  SKIPPED \]/ { if (text != "") print text; reason = 0; next }
       reason { sub(/^ +/, ""); if ($0 != "") text = text (text == "" ? "" : " ") $0 }' "$1" |
    sort | uniq -c | sort -rn
}

# failed_outputs CTEST_OUTPUT: the output of each failed test, as ctest
# printed it with --output-on-failure: from its result line up to the next
# test's start or result, or ctest's closing lines.
failed_outputs() {
  awk '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: .*\*\*\*(Failed|Timeout|Exception|Not Run)/ { show = 1; print; next }
       /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / || /^ *Start +[0-9]+: / || /^[0-9]+% tests passed/ { show = 0 }
       show' "$1"
}

# failed_names OUTPUT: the names of the tests that failed, one a line: from
# ctest's closing list ("  21 - Suite.Name (Failed)"), node's test runner
# ("not ok 3 - name", the innermost), and a script's own "FAIL:" lines.
failed_names() {
  {
    sed -n '/^The following tests FAILED:/,/^Errors while running CTest/p' "$1" |
      sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (\(Failed\|Timeout\|Exception\|Not Run\|SEGFAULT\|Subprocess aborted\)[^)]*)$/\1/p' |
      sed 's/  *# GetParam().*//'
    # A suite whose subtests failed is "not ok" too, after them, with
    # "failureType: 'subtestsFailed'": only the tests themselves are named.
    awk 'function flush() { if (pending != "") print pending; pending = "" }
         /^ *(not )?ok [0-9]+ - / { flush() }
         /^ *not ok [0-9]+ - / { pending = $0; sub(/^ *not ok [0-9]+ - /, "", pending) }
         /failureType: .subtestsFailed./ { pending = "" }
         END { flush() }' "$1"
    sed -n 's/^[^ ]*: FAIL: //p' "$1"
  } | awk '!seen[$0]++'
}

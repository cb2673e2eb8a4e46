#!/usr/bin/env bash
# The real programs' command line: --help and --version are answered with
# status 0 and no window, even with no display or an X display that does
# not exist; any other argument is ignored, so the program runs as it does
# without one (with no display: it says so, status 1). The manual page
# gives the same version line.
#
#   program_options_test.sh SOURCE_DIR VERSION MANPAGE_DIR PROGRAM...
set -euo pipefail
source "${1:?SOURCE_DIR}/tools/lib.sh"
version=${2:?VERSION}
man_dir=${3:?MANPAGE_DIR}
shift 3
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-options-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# check PROGRAM WHAT DISPLAY WANT_STATUS STDOUT_PATTERN STDERR_PATTERN ARG...
check() {
  local program=$1 what=$2 display=$3 want=$4 out_re=$5 err_re=$6 status=0 name
  shift 6
  name=${program##*/}
  local where=(-u DISPLAY)
  [[ -z $display ]] || where=(DISPLAY="$display")
  env -u WAYLAND_DISPLAY "${where[@]}" timeout 30 "$program" "$@" >"$tmp/out" 2>"$tmp/err" || status=$?
  [[ $status == "$want" ]] || fail "$name $what: status $status, want $want (stdout: $(head -c 300 "$tmp/out"); stderr: $(head -c 300 "$tmp/err"))"
  [[ $(cat "$tmp/out") =~ $out_re ]] || fail "$name $what: stdout \"$(cat "$tmp/out")\" does not match /$out_re/"
  [[ $(cat "$tmp/err") =~ $err_re ]] || fail "$name $what: stderr \"$(cat "$tmp/err")\" does not match /$err_re/"
}

for program in "$@"; do
  name=${program##*/}
  v="^$name \\(tolvane\\) ${version//./\\.}\$"
  usage="^usage: $name \\[--help \\| --version\\]"$'\n'".*any other"$'\n'"argument is ignored.*man $name\$"
  nodisplay="^$name: no display: neither DISPLAY nor WAYLAND_DISPLAY is set"
  #     what                            display  status stdout     stderr       arguments
  check "$program" "--version, no display" "" 0 "$v" '^$' --version
  check "$program" "--help, no display" "" 0 "$usage" '^$' --help
  # An X display nobody serves: a program that tried to open its window
  # would fail to connect.
  check "$program" "--version, a display that is not there" ":59999" 0 "$v" '^$' --version
  check "$program" "--help and more" "" 0 "$usage" '^$' --help --version extra
  check "$program" "an unknown option" "" 1 '^$' "$nodisplay" --frobnicate
  check "$program" "--version after another argument" "" 1 '^$' "$nodisplay" extra --version
  check "$program" "-h (no short form)" "" 1 '^$' "$nodisplay" -h
  # The manual page names the same version line.
  page=$man_dir/$name.6
  grep -qF "$name (tolvane) $version" "$page" || fail "$page does not give the version line \"$name (tolvane) $version\""
  grep -qF -- '\-\-help' "$page" || fail "$page does not name --help"
done
finish "the programs' command line"

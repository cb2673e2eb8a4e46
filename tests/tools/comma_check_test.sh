#!/usr/bin/env bash
# The comma check of the Wine runs (check_separator in
# tests/windows/run-wine-tests.sh) on real X windows whose captions are
# frame-rate reports: a report with a fraction and a comma passes; one with
# a point fails; whole numbers alone ("FPS: 350", which shows no separator)
# fail once the wait is over, instead of passing.
#
#   comma_check_test.sh SOURCE_DIR TOLVANE_XWIN
set -euo pipefail
source_dir=${1:?SOURCE_DIR}
xwin=${2:?TOLVANE_XWIN}
source "$source_dir/tools/lib.sh"
need xlogo x11-apps
eval "$(sed -n '/^check_separator() {$/,/^}$/p' "$source_dir/tests/windows/run-wine-tests.sh")"
declare -F check_separator >/dev/null || die "no check_separator in run-wine-tests.sh"

start_xvfb
export DISPLAY=$xvfb_display
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; stop_xvfb' EXIT
separator_wait=10 # a second: the captions here do not change

# caption TITLE EXPECTED-STATUS WANT-TEXT: check_separator on a window titled TITLE.
caption() {
  xlogo -title "$1" 2>/dev/null &
  pids+=($!)
  local id out status=0
  id=$("$xwin" wait "$1" 20) || die "no window titled \"$1\""
  out=$(failures=0; check_separator mesh "$id" "$1" ',' 2>&1; exit "$failures") || status=$?
  ((status == $2)) || fail "\"$1\": check_separator counted $status failures, not $2: $out"
  [[ $out == *"$3"* ]] || fail "\"$1\": \"$out\" does not say \"$3\""
}
caption "FPS: 287,069395906141" 0 "shows the separator ','"
caption "FPS: 287.069395906141" 1 "has another decimal separator"
caption "FPS: 350" 1 "no report with a fractional part"
finish "comma check"

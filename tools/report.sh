# Sourced by the check scripts: how they speak. Each message starts with the
# script's name; `fail` counts a failed check and goes on, `die` stops.
#
#   source "$(dirname "${BASH_SOURCE[0]}")/report.sh"   (from tools/)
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

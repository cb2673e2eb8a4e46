#!/usr/bin/env bash
# Removes what `cmake --install` wrote into a prefix, and nothing else.
#
#   tools/uninstall.sh PREFIX [build-dir]     (default build-dir: the project's build)
#   tools/uninstall.sh --dry-run PREFIX [build-dir]
#
# Each install from a build folder leaves a record of its own prefix,
# BUILD/install-records/<prefix>.sha256: every file it wrote, with its
# SHA-256 as written (cmake/InstallRecord.cmake). This reads that record, so
# builds, packages and other installs since then change nothing. A file is
# removed only if it is still the one the install wrote; it is kept, and
# named, if it has changed since (another install, an edit), or if a Debian
# package owns it (dpkg -S), as the installed .deb owns /usr/bin/tolvane-*.
# The folders the install made stay. --dry-run says what it would remove.
# The record goes once every file it names is gone.
set -euo pipefail
# shellcheck source=tools/lib.sh
source "$(dirname "$0")/lib.sh"
options --dry-run -- "$@"
root=$(cd "$(dirname "$0")/.." && pwd)

dry=0
if [[ ${1:-} == --dry-run ]]; then
  dry=1
  shift
fi
(($# >= 1)) || usage_error "which prefix? (the --prefix of the install, e.g. /usr/local)"
(($# <= 2)) || usage_error "too many arguments"
build=${2:-$root/build}
[[ -d $build ]] || die "no build directory $build"
build=$(cd "$build" && pwd)
# The prefix as cmake --install took it: an absolute path, ~ expanded by the
# shell; a relative one is relative to where the caller stands.
prefix=$(realpath -m "$1")
name=${prefix//\//%}
record=$build/install-records/$name.sha256
if [[ ! -f $record ]]; then
  records=$(sed -n 's/^# tolvane installed into //p' "$build"/install-records/*.sha256 2>/dev/null | paste -sd, - | sed 's/,/, /g')
  die "no record of an install into $prefix from $build (it has ${records:-none})"
fi

# owner FILE: the Debian package that owns FILE, or nothing.
owner() {
  command -v dpkg >/dev/null || return 0
  dpkg -S "$1" 2>/dev/null | awk -v f="$1" '{ i = index($0, ": "); if (substr($0, i + 2) == f) print substr($0, 1, i - 1) }' |
    head -n 1 || true
}

removed=0 kept=0 gone=0
while read -r hash file; do
  [[ $hash == '#'* || -z $hash ]] && continue
  [[ $file == "$prefix"/* ]] || die "$record names $file, which is not in $prefix: the record is not one this script reads"
  if [[ ! -e $file && ! -L $file ]]; then
    gone=$((gone + 1))
    continue
  fi
  package=$(owner "$file")
  if [[ -n $package ]]; then
    say "kept $file: it belongs to the Debian package $package (apt-get remove $package removes it)"
    kept=$((kept + 1))
    continue
  fi
  if [[ $(sha256sum <"$file" | cut -d' ' -f1) != "$hash" ]]; then
    say "kept $file: it has changed since the install"
    kept=$((kept + 1))
    continue
  fi
  if ((dry)); then
    say "would remove $file"
  else
    rm -f -- "$file"
  fi
  removed=$((removed + 1))
done <"$record"

if ((dry)); then
  say "would remove $removed file(s) of the install into $prefix; $kept kept, $gone already gone"
  exit 0
fi
((kept)) || rm -f -- "$record"
say "removed $removed file(s) of the install into $prefix; $kept kept, $gone already gone"
((kept == 0)) || say "the record stays, for the files kept: $record"

#!/usr/bin/env bash
# tools/uninstall.sh removes what the matching install wrote, whatever was
# installed or packaged from the build since, and nothing else:
#
#   1. cmake --install into a prefix that already holds a file of its own;
#   2. then what rewrites build/install_manifest.txt: a second install into
#      another prefix, and the Debian package made with cpack;
#   3. one installed file edited since, and one that a Debian package owns
#      (a stand-in dpkg says so, as dpkg -S answers for the installed .deb);
#   4. tools/uninstall.sh PREFIX: the prefix holds its own file, the edited
#      one and the package's, and its folders; the other prefix is as it
#      was; then that one's uninstall leaves it without files.
#
#   uninstall_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$(cd "${1:?SOURCE_DIR}" && pwd)
build=$(cd "${2:?BUILD_DIR}" && pwd)
source "$src/tools/lib.sh"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-uninstall-test.XXXXXX")
trap 'rm -rf "$tmp" "$build/install-records/${tmp//\//%}"%*' EXIT

files() { (cd "$1" && find . -type f | sort); }
dirs() { (cd "$1" && find . -type d | sort); }

a=$tmp/a b=$tmp/b
mkdir -p "$a/bin"
echo "not tolvane's" >"$a/bin/other-program"
cmake --install "$build" --prefix "$a" >"$tmp/install-a.log"
cmake --install "$build" --prefix "$b" >"$tmp/install-b.log"
(cd "$build" && DEBFULLNAME="uninstall check" DEBEMAIL=uninstall-check@tolvane.invalid cpack -G DEB -B "$tmp/deb" >"$tmp/cpack.log" 2>&1) ||
  { cat "$tmp/cpack.log" >&2; die "cpack failed"; }
# cmake's own manifest now names the package's staged files, not this
# install's: a line that read it would leave a's files and remove others.
[[ -s $build/install_manifest.txt ]] && ! grep -q "^$a/" "$build/install_manifest.txt" ||
  fail "build/install_manifest.txt still names the install into $a"

installed_a=$(files "$a") dirs_a=$(dirs "$a") before_b=$(files "$b")
[[ $(grep -c . <<<"$installed_a") -ge 15 ]] || fail "the install into $a wrote only: $installed_a"
echo "edited" >>"$a/share/doc/tolvane/README.md"
owned=$a/bin/tolvane-points
mkdir -p "$tmp/dpkg-bin"
printf '#!/bin/sh\n[ "$1" = -S ] && [ "$2" = "%s" ] && { echo "tolvane: $2"; exit 0; }\necho "dpkg-query: no path found matching pattern $2" >&2\nexit 1\n' \
  "$owned" >"$tmp/dpkg-bin/dpkg"
chmod +x "$tmp/dpkg-bin/dpkg"

status=0
(cd /tmp && PATH=$tmp/dpkg-bin:$PATH bash "$src/tools/uninstall.sh" "$a" "$build") >"$tmp/uninstall-a.log" 2>&1 || status=$?
cat "$tmp/uninstall-a.log"
[[ $status == 0 ]] || fail "uninstall.sh $a: status $status"
want=$(printf '%s\n' ./bin/other-program ./bin/tolvane-points ./share/doc/tolvane/README.md | sort)
[[ $(files "$a") == "$want" ]] || fail "after the uninstall $a holds (- wanted, + found):
$(diff <(echo "$want") <(files "$a") | grep '^[<>]' | sed 's/^</-/; s/^>/+/')"
[[ $(dirs "$a") == "$dirs_a" ]] || fail "the uninstall removed folders of $a"
grep -q "kept $owned: it belongs to the Debian package tolvane" "$tmp/uninstall-a.log" || fail "the package's file is not named as kept"
grep -q "kept $a/share/doc/tolvane/README.md: it has changed since the install" "$tmp/uninstall-a.log" ||
  fail "the edited file is not named as kept"
[[ $(files "$b") == "$before_b" ]] || fail "the uninstall of $a changed $b"

(cd /tmp && bash "$src/tools/uninstall.sh" "$b" "$build") >"$tmp/uninstall-b.log" 2>&1 || fail "uninstall.sh $b: $(cat "$tmp/uninstall-b.log")"
[[ -z $(files "$b") ]] || fail "after its uninstall $b holds $(files "$b")"
[[ ! -e $build/install-records/${b//\//%}.sha256 ]] || fail "the record of $b stays after every file went"
status=0
bash "$src/tools/uninstall.sh" "$b" "$build" >"$tmp/again.log" 2>&1 || status=$?
[[ $status == 1 ]] && grep -q "no record of an install into $b" "$tmp/again.log" ||
  fail "a second uninstall of $b: status $status: $(cat "$tmp/again.log")"
finish "uninstall"

#!/usr/bin/env bash
# Checks of what tolvane installs and packages, run by ctest:
#
#   check-package.sh entries  BUILD            the desktop entries pass desktop-file-validate
#   check-package.sh metainfo BUILD            the AppStream metadata passes appstreamcli validate
#   check-package.sh tree     BUILD SOURCE     cmake --install gives every file, and they fit together
#   check-package.sh deb      BUILD VERSION    cpack makes a .deb with the same files,
#                                              proper control fields and no lintian error or warning
#
# Each check works in a private temporary folder, so any user can run it on
# their own build. The programs and the icon sizes are the build's own
# (TOLVANE_PROGRAMS, TOLVANE_ICON_SIZES: ctest sets them from the CMake
# lists that make them); what is checked is that each comes out whole.
set -euo pipefail

source "$(dirname "$0")/../../tools/lib.sh"

check=${1:-}
build=${2:-}
[[ -n $check && -d $build ]] || die "usage: $me entries|metainfo|tree|deb BUILD [SOURCE|VERSION]"
build=$(cd "$build" && pwd)
data=$build/dist
read -r -a programs <<<"${TOLVANE_PROGRAMS:-}"
read -r -a icon_sizes <<<"${TOLVANE_ICON_SIZES:-}"
((${#programs[@]} && ${#icon_sizes[@]})) || die "TOLVANE_PROGRAMS and TOLVANE_ICON_SIZES are not set (ctest sets them)"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-package.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# The files an install holds below its prefix, one a line, sorted.
expected_files() {
  local p s
  for p in "${programs[@]}"; do
    echo "bin/$p"
    echo "share/applications/$p.desktop"
    echo "share/man/man6/$p.6.gz"
  done
  for s in "${icon_sizes[@]}"; do echo "share/icons/hicolor/${s}x${s}/apps/tolvane.png"; done
  echo share/metainfo/org.tolvane.tolvane.metainfo.xml
  for s in LICENSE README.md changelog.gz copyright; do echo "share/doc/tolvane/$s"; done
}

# The addresses in standard input in the domains kept for examples and tests
# (RFC 2606, RFC 6761), which name nothing that exists, one a line.
reserved_addresses() {
  grep -Eio '[[:alnum:]._%+@/:-]*[.@/](example|invalid|test|localhost|example\.(com|net|org))([^[:alnum:].-][^[:space:]<>"]*|$)' || true
}

# The value of KEY in the [Desktop Entry] group of FILE.
desktop_value() {
  sed -n "/^\[Desktop Entry\]/,/^\[/s/^$2=//p" "$1" | head -n 1
}

case $check in
  entries)
    need desktop-file-validate desktop-file-utils
    for p in "${programs[@]}"; do
      f=$data/$p.desktop
      [[ -f $f ]] || { fail "$f is missing"; continue; }
      # It prints errors, warnings and hints alike; any of them is a fault.
      if out=$(desktop-file-validate "$f" 2>&1) && [[ -z $out ]]; then
        echo "$p.desktop: valid"
      else
        fail "$p.desktop: $out"
      fi
    done
    finish entries
    ;;

  metainfo)
    need appstreamcli appstream
    f=$data/org.tolvane.tolvane.metainfo.xml
    [[ -f $f ]] || die "$f is missing"
    # Fails on errors and warnings; --pedantic shows the smallest remarks too.
    appstreamcli validate --no-net --pedantic --no-color "$f" || fail "appstreamcli validate: $f"
    finish metainfo
    ;;

  tree)
    source_dir=${3:?SOURCE missing}
    prefix=$tmp/prefix
    cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || {
      cat "$tmp/install.log" >&2
      die "cmake --install failed"
    }
    (cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$tmp/got"
    expected_files | sort >"$tmp/want"
    if ! diff -u "$tmp/want" "$tmp/got" >"$tmp/diff"; then
      fail "the installed files differ from the expected list (- missing, + unexpected):"
      cat "$tmp/diff" >&2
    fi

    for p in "${programs[@]}"; do
      entry=$prefix/share/applications/$p.desktop
      [[ -f $entry ]] || continue
      exec_line=$(desktop_value "$entry" Exec)
      [[ $exec_line == "$p" ]] || fail "$p.desktop: Exec=$exec_line, not $p"
      [[ -x $prefix/bin/${exec_line%% *} ]] || fail "$p.desktop: Exec names no installed program"
      [[ $(desktop_value "$entry" Icon) == tolvane ]] || fail "$p.desktop: Icon is not tolvane"
      [[ $(desktop_value "$entry" Terminal) == false ]] || fail "$p.desktop: not Terminal=false"
      # The installed program starts and, with no display, says why it stops.
      status=0
      out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$prefix/bin/$p" 2>&1) || status=$?
      if ((status != 1)) || [[ $out != *"no display"* ]]; then
        fail "installed $p without a display: status $status, \"$out\""
      fi
      # Manual pages: man renders them without a single warning.
      page=$prefix/share/man/man6/$p.6.gz
      [[ -f $page ]] || continue
      warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 "$page" 2>&1 >"$tmp/$p.raw") || fail "man $page failed"
      [[ -z $warnings ]] || fail "man $page: $warnings"
      sed 's/.\x08//g' "$tmp/$p.raw" >"$tmp/$p.txt"  # no overstrike
      grep -q "^NAME" "$tmp/$p.txt" && grep -qE "^ +$p +- " "$tmp/$p.txt" || fail "man $page: no NAME line for $p"
    done

    for s in "${icon_sizes[@]}"; do
      png=$prefix/share/icons/hicolor/${s}x${s}/apps/tolvane.png
      [[ -f $png ]] || continue
      [[ $(head -c 8 "$png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || { fail "$png is no PNG"; continue; }
      got=$(png_size "$png")
      [[ $got == "${s}x${s}" ]] || fail "$png is $got, not ${s}x${s}"
    done

    # The metadata links the home page and the screenshots only where the
    # build was given an address to name; the screenshots are the README's
    # own pictures.
    meta=$prefix/share/metainfo/org.tolvane.tolvane.metainfo.xml
    if [[ -f $meta ]]; then
      shots=$(sed -n 's|.*<image[^>]*>.*/\([^/<]*\)</image>.*|\1|p' "$meta")
      homepage=$(sed -n 's|.*<url type="homepage">\(.*\)</url>.*|\1|p' "$meta")
      [[ $homepage == "${TOLVANE_HOMEPAGE:-}" ]] || fail "the metadata's home page is \"$homepage\", the build's \"${TOLVANE_HOMEPAGE:-}\""
      if [[ -n ${TOLVANE_HOMEPAGE:-} ]]; then
        [[ -n $shots ]] || fail "the metadata names no screenshot"
      fi
      for shot in $shots; do
        grep -qF "(docs/$shot)" "$source_dir/README.md" || fail "screenshot $shot is not one of the README's pictures"
      done
    fi
    for f in "$meta" "$prefix/share/doc/tolvane/copyright" "$prefix"/share/applications/*.desktop; do
      [[ -f $f ]] || continue
      if reserved=$(reserved_addresses <"$f") && [[ -n $reserved ]]; then
        fail "${f#"$prefix"/} names an address that cannot exist: $reserved"
      fi
    done
    cmp -s "$prefix/share/doc/tolvane/LICENSE" "$source_dir/LICENSE" || fail "the installed LICENSE is not the project's"
    finish tree
    ;;

  deb)
    version=${3:?VERSION missing}
    need cpack cmake
    need dpkg-deb dpkg
    need dpkg-shlibdeps dpkg-dev
    need lintian lintian
    # cpack -G DEB into OUT, with the environment given; prints the package.
    make_deb() {
      local out=$1
      shift
      (cd "$build" && env "$@" cpack -G DEB -B "$out" >"$out.log" 2>&1) || {
        cat "$out.log" >&2
        die "cpack -G DEB failed"
      }
      local debs=("$out"/tolvane_*.deb)
      ((${#debs[@]} == 1)) && [[ -f ${debs[0]} ]] || die "cpack made no single tolvane_*.deb: $(ls "$out")"
      echo "${debs[0]}"
    }
    # The package is its maker's: made by someone who names themselves as
    # Debian's tools ask (this check, at an address that cannot exist), it
    # names them; made by someone who does not, their account here.
    builder_name="tolvane package check"
    builder_mail="package-check@tolvane.invalid"
    deb=$(make_deb "$tmp/out" DEBFULLNAME="$builder_name" DEBEMAIL="$builder_mail")
    echo "package: ${deb##*/}, $(stat -c %s "$deb") bytes"
    maintainer=${TOLVANE_MAINTAINER:-"$builder_name <$builder_mail>"}
    unnamed=$(make_deb "$tmp/unnamed" -u DEBFULLNAME -u DEBEMAIL)
    account="<$(id -un)@$(hostname --fqdn 2>/dev/null || hostname)>"
    if [[ -z ${TOLVANE_MAINTAINER:-} ]]; then
      [[ $(dpkg-deb -f "$unnamed" Maintainer) == *" $account" ]] ||
        fail "made by $(id -un) without DEBEMAIL: Maintainer $(dpkg-deb -f "$unnamed" Maintainer), not at $account"
    fi

    field() { dpkg-deb -f "$deb" "$1"; }
    [[ $(field Package) == tolvane ]] || fail "Package: $(field Package)"
    [[ $(field Version) == "$version" ]] || fail "Version: $(field Version), not the project's $version"
    [[ ${deb##*/} == "tolvane_${version}_$(dpkg --print-architecture).deb" ]] || fail "file name ${deb##*/}"
    [[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
    [[ $(field Maintainer) == "$maintainer" ]] || fail "Maintainer: $(field Maintainer), not $maintainer"
    signed=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/tolvane/changelog.gz | gzip -dc | sed -n 's/^ -- \(.*\)  .*/\1/p')
    [[ $signed == "$maintainer" ]] || fail "the changelog is signed \"$signed\", not by the Maintainer $maintainer"
    [[ $(field Homepage) == "${TOLVANE_HOMEPAGE:-}" ]] || fail "Homepage: \"$(field Homepage)\", not the build's \"${TOLVANE_HOMEPAGE:-}\""
    if reserved=$(dpkg-deb -f "$deb" | grep -v '^Maintainer:' | reserved_addresses) && [[ -n $reserved ]]; then
      fail "the control fields name an address that cannot exist: $reserved"
    fi
    [[ -n $(field Section) ]] || fail "no Section"
    description=$(field Description)
    [[ $(wc -l <<<"$description") -ge 3 ]] || fail "Description has no long description: $description"
    depends=$(field Depends)
    echo "Depends: $depends"
    # From dpkg-shlibdeps: every shared library the programs link.
    for lib in libc6 libgl1 libglu1-mesa libsdl2-2.0-0 libstdc++6; do
      [[ $depends =~ (^|[,|]\ *)"$lib"(\ |,|$) ]] || fail "Depends lacks $lib"
    done
    [[ $depends == *"(>= "* ]] || fail "Depends carries no version from the libraries' symbols"
    # And libdecor's plugin, for a quiet Wayland run.
    [[ $depends == *"libdecor-0-plugin-1-cairo | libdecor-0-plugin-1"* ]] || fail "Depends lacks libdecor's plugin"

    # The same files as cmake --install puts under /usr.
    dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | sort >"$tmp/got"
    expected_files | sort >"$tmp/want"
    if ! diff -u "$tmp/want" "$tmp/got" >"$tmp/diff"; then
      fail "the package's files differ from the expected list (- missing, + unexpected):"
      cat "$tmp/diff" >&2
    fi
    if dpkg-deb -c "$deb" | awk '{print $2}' | grep -qv '^root/root$'; then
      fail "files not owned by root"
    fi

    # Lintian: no error and no warning. Its remarks (I:) are shown too.
    if lintian --fail-on error,warning --display-info --tag-display-limit 0 "$deb" >"$tmp/lintian.log" 2>&1; then
      grep -v 'running with root privileges' "$tmp/lintian.log" || true
      echo "lintian: no error, no warning"
    else
      cat "$tmp/lintian.log" >&2
      fail "lintian reports errors or warnings"
    fi
    finish deb
    ;;

  *) die "unknown check '$check'" ;;
esac

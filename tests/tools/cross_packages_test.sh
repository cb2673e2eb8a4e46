#!/usr/bin/env bash
# The packages tools/cross-checks.sh installs for the CPUs it builds the
# programs for (arm64, i386) follow from the programs' CMake files, with no
# list of their own:
#   - every pkg-config module that a build for another CPU asks for, as
#     CMake's own trace of such a configure shows it (a stand-in CPU with
#     this machine's compiler and pkg-config, so no cross compiler is
#     needed), has its package in both lists, and Mesa's drivers too;
#   - a module added to the SDL backend's pkg_check_modules, in a copy of
#     the tree, adds its package to both lists and nothing else;
#   - a module no package here holds stops the list with its name, rather
#     than leaving it out.
#
#   cross_packages_test.sh SOURCE_DIR
set -euo pipefail
source_dir=${1:?SOURCE_DIR}
source "$source_dir/tools/lib.sh"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-cross-packages.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# list SOURCE: what cross-checks.sh would install, sorted.
list() { TOLVANE_LIST_PACKAGES=1 bash "$1/tools/cross-checks.sh" | sort; }
real=$(list "$source_dir")

# ---- CMake's own account of a build for another CPU -----------------------------
cat >"$tmp/toolchain.cmake" <<'TOOLCHAIN'
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR tolvanecpu)
set(TOLVANE_CROSS_TRIPLET tolvanecpu-linux-gnu)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
find_program(TOLVANE_CROSS_PKG_CONFIG NAMES pkg-config REQUIRED)
set(PKG_CONFIG_EXECUTABLE ${TOLVANE_CROSS_PKG_CONFIG} CACHE FILEPATH "")
TOOLCHAIN
cmake -S "$source_dir" -B "$tmp/cross" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$tmp/toolchain.cmake" \
  -DTOLVANE_BUILD_PROGRAMS=ON -DTOLVANE_BUILD_BENCH=OFF \
  --trace-format=json-v1 --trace-redirect="$tmp/trace.json" >"$tmp/cross.log" 2>&1 ||
  { cat "$tmp/cross.log" >&2; die "the stand-in build for another CPU did not configure"; }
modules=$(python3 - "$tmp/trace.json" <<'PY'
import json, sys
keywords = {"REQUIRED", "QUIET", "IMPORTED_TARGET", "GLOBAL", "NO_CMAKE_PATH", "NO_CMAKE_ENVIRONMENT_PATH"}
found = set()
for line in open(sys.argv[1]):
    entry = json.loads(line)
    if entry.get("cmd", "").lower() == "pkg_check_modules":
        for arg in entry["args"][1:]:
            if arg not in keywords:
                found.add(arg.split(">")[0].split("<")[0].split("=")[0])
print("\n".join(sorted(found)))
PY
)
[[ -n $modules ]] || fail "CMake's trace shows no pkg_check_modules call"
for m in $modules; do
  dir=$(pkg-config --variable=pcfiledir "$m") || { fail "module $m is not installed here"; continue; }
  p=$(dpkg-query -S "$dir/$m.pc" | head -n 1)
  p=${p%%:*}
  for arch in arm64 i386; do
    grep -qxE "$p(:$arch)?" <<<"$real" || fail "module $m: $p:$arch is not in the list"
  done
done
for arch in arm64 i386; do
  grep -qx "libgl1-mesa-dri:$arch" <<<"$real" || fail "Mesa's drivers for $arch are not in the list"
done
say "the build for another CPU asks for $(wc -w <<<"$modules") modules ($(echo $modules)); each one's package is in the arm64 and i386 lists"

# ---- a module added to the SDL backend ---------------------------------------------
# A copy of the tree's CMake files and the two scripts.
mkdir -p "$tmp/tree/tools"
(cd "$source_dir" && find . \( -path './build*' -o -name node_modules -o -name .git \) -prune -o \
  \( -name CMakeLists.txt -o -name '*.cmake' \) -type f -print0 | tar --null -T - -cf - | tar -xf - -C "$tmp/tree")
cp "$source_dir/tools/lib.sh" "$source_dir/tools/cross-checks.sh" "$tmp/tree/tools/"
backend=$tmp/tree/platform/backends/CMakeLists.txt
expect_same() { [[ $(list "$tmp/tree") == "$real" ]] || fail "$1"; }
expect_same "the copy's list differs from the tree's"

# xext: installed here (SDL2's -dev package needs it), not yet in the lists.
add=xext
p=$(module_packages "$add")
grep -q "^$p:" <<<"$real" && die "$p is in the lists already: choose another module for this test"
sed -i 's/pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 x11-xcb xcb)/pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 x11-xcb xcb '"$add"')/' "$backend"
grep -q "x11-xcb xcb $add)" "$backend" || die "the SDL backend's pkg_check_modules call is not where this test looks"
want=$(printf '%s\n' $real "$p:arm64" "$p:i386" | sort)
got=$(list "$tmp/tree")
if [[ $got == "$want" ]]; then
  say "with $add added to the SDL backend's pkg_check_modules the lists gain $p:arm64 and $p:i386, nothing else"
else
  fail "with $add added: $(diff <(echo "$want") <(echo "$got") | grep '^[<>]' | tr '\n' ' ')"
fi

# A call over several lines, with a version condition.
sed -i "s/x11-xcb xcb $add)/x11-xcb\n    xcb $add>=1.0\n  )/" "$backend"
[[ $(list "$tmp/tree") == "$want" ]] || fail "a call over several lines with a version condition is not read"

# ---- a module whose package is not installed -----------------------------------------
sed -i "s/xcb $add>=1.0/xcb tolvane-no-such-module/" "$backend"
if out=$(list "$tmp/tree" 2>&1); then
  fail "a module no package holds gave a list: $(echo $out)"
elif [[ $out != *"tolvane-no-such-module"* ]]; then
  fail "a module no package holds: the message does not name it: $out"
fi

finish "the other CPUs' package lists"

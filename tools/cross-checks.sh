#!/usr/bin/env bash
# Builds tolvane for other CPUs with Debian's cross compilers and checks it
# under qemu-user (32-bit x86 natively), against the x86-64 build:
#
#   ARM64 (aarch64), 32-bit ARM (armhf), IBM Z (s390x, big-endian), 64-bit
#   RISC-V (riscv64), 64-bit POWER little-endian (ppc64el, whose long double
#   is IBM double-double) and 32-bit x86 (i686, x87 arithmetic):
#     - the surface, class-library and resource test suites, under qemu
#       (on ARM64 and i686 the application shell suites too);
#     - everything the surface model computes (tolvane-wave-dump: the model,
#       the heights over every wave step to rest, the frame rates) equal to
#       x86-64's byte for byte.
#   ARM64 and i686, the programs themselves: tolvane-points and
#   tolvane-mesh built against Debian's arm64 and i386 SDL2 and Mesa, run
#   (under qemu-aarch64, or natively) in a private Xvfb each beside the
#   x86-64 programs until the wave has come to rest. The heights each hands
#   to glDrawElements (tolvane-draw-dump) must equal x86-64's over every
#   wave step, each must show the frame-rate caption, and the pictures must
#   be the same: the frames drawn at chosen wave steps, read back before the
#   swap, and the screenshots at rest.
#   ARM64 once more with FPCR.FZ (flush-to-zero) set under the programs at
#   the first glClear and every 100th (tolvane-fp-shim): the heights must
#   still be x86-64's, and each frame must find the state the shim set.
#
#   tools/cross-checks.sh     (as root on a fresh Debian 12 machine: installs
#                              what is missing first, about 1.5 GB)
#   TOLVANE_JOBS=6 tools/cross-checks.sh   (builds and tests at most 6 at a
#                              time, on a shared machine; default: one per core)
#
# Builds go to build-aarch64, build-armhf, build-s390x, build-riscv64,
# build-ppc64el and build-i686, the run's files to build-cross-checks.
# TOLVANE_JOBS, else CTEST_PARALLEL_LEVEL, else the number of CPUs, is how
# many builds and tests run at a time.
set -euo pipefail
cd "$(dirname "$0")/.."

source tools/lib.sh
options -- "$@"
(($# == 0)) || usage_error "it takes no arguments"

# cpu triplet build-programs byte-order debian-architecture
targets=("aarch64 aarch64-linux-gnu ON little arm64" "armhf arm-linux-gnueabihf OFF little armhf"
         "s390x s390x-linux-gnu OFF big s390x" "riscv64 riscv64-linux-gnu OFF little riscv64"
         "ppc64el powerpc64le-linux-gnu OFF little ppc64el" "i686 i686-linux-gnu ON little i386")

# Each target's cross compiler, and qemu-user without its recommended binfmt
# handlers: the host does not run foreign programs by itself, only through
# qemu as named here. (The cross compilers cannot be installed beside
# gcc-multilib, which Debian marks as conflicting with them: apt removes
# it.) Where the programs are built, the packages of their pkg-config
# modules and Mesa's drivers for that CPU, the same ones tools/bootstrap.sh
# installed for this one (program_packages in tools/lib.sh).
cross_packages() {
  local target cpu triplet programs order arch list archs=()
  packages=(qemu-user locales)
  for target in "${targets[@]}"; do
    read -r cpu triplet programs order arch <<<"$target"
    packages+=("g++-$triplet")
    [[ $programs == OFF ]] || archs+=("$arch")
  done
  list=$(program_packages "${archs[@]}") || die "could not make the package lists of ${archs[*]}"
  mapfile -t -O "${#packages[@]}" packages <<<"$list"
}
# TOLVANE_LIST_PACKAGES=1: only print the list, once this machine has the
# native build's packages.
if [[ ${TOLVANE_LIST_PACKAGES:-} == 1 ]]; then
  cross_packages
  printf '%s\n' "${packages[@]}"
  exit 0
fi

# The native build first: its programs and dumps are the reference, and its
# tolvane-xwin drives the X windows of both.
tools/bootstrap.sh build

cross_packages
ensure_packages "${packages[@]}"
packages_only

jobs=${TOLVANE_JOBS:-${CTEST_PARALLEL_LEVEL:-$(nproc)}}
out=build-cross-checks
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)

# The emulator command of a build, as its toolchain file set it: none for
# the native build and for i686, which this machine runs itself.
emulator() {
  local line
  emu=()
  if line=$(grep '^CMAKE_CROSSCOMPILING_EMULATOR:' "$1/CMakeCache.txt"); then
    IFS=';' read -r -a emu <<<"${line#*=}"
  elif [[ $1 != build && $1 != build-i686 ]]; then
    die "$1: no emulator configured"
  fi
}

# The locale tests read a German locale. The target's C library reads the
# compiled locale in its own byte order, so each gets one of its own.
for order in little big; do
  mkdir -p "$out/locale-$order"
  localedef --no-archive "--$order-endian" -i de_DE -f UTF-8 "$out/locale-$order/de_DE.UTF-8" ||
    die "could not compile de_DE.UTF-8 (package locales)"
done

build/tests/cross/tolvane-wave-dump "$out/heights-x86_64.bin" "$out/model-x86_64.bin" >/dev/null


for target in "${targets[@]}"; do
  read -r cpu triplet programs order arch <<<"$target"
  dir=build-$cpu
  say "$cpu: building ($triplet, programs $programs)"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/$triplet.cmake" \
    -DTOLVANE_BUILD_PROGRAMS="$programs" -DTOLVANE_BUILD_BENCH=OFF >/dev/null
  cmake --build "$dir" -j "$jobs"
  [[ $cpu == i686 ]] && how=natively || how="under qemu"
  say "$cpu: test suites $how"
  LOCPATH=$out/locale-$order ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" ||
    fail "$cpu: test suites"
  emulator "$dir"
  "${emu[@]+"${emu[@]}"}" "$dir/tests/cross/tolvane-wave-dump" "$out/heights-$cpu.bin" "$out/model-$cpu.bin" >/dev/null ||
    fail "$cpu: tolvane-wave-dump"
  for part in heights model; do
    if cmp "$out/$part-x86_64.bin" "$out/$part-$cpu.bin"; then
      say "$cpu: surface $part equal to x86-64's, $(stat -c %s "$out/$part-$cpu.bin") bytes"
    else
      fail "$cpu: surface $part differ from x86-64's"
    fi
  done
done

# ---- the ARM64 and i686 programs beside the x86-64 ones ----------------------

# The wave steps whose pictures are compared: the surface at rest before the
# first step, the ripple half-way out, the whole surface moving, later ones.
frames=(0 30 60 300 1500)

# Runs one program through tools/run.sh on its own Xvfb until its heights
# have come to rest: a directory laid out like a build, whose
# app/tolvane-VARIANT starts the real program with the draw dump (and, for
# a run with a shim mode, tolvane-fp-shim) in front of libGL.
#   run_program RUN CPU VARIANT [SHIM-MODE]
run_program() {
  local run=$1 cpu=$2 variant=$3 shim=${4:-} dir=$out/run-$1-$3 launch b preload v
  [[ $cpu == x86_64 ]] && b=build || b=build-$cpu
  mkdir -p "$dir/app" "$dir/tools"
  ln -s "$PWD/build/tools/tolvane-xwin" "$dir/tools/tolvane-xwin"
  preload=$PWD/$b/tests/cross/tolvane-draw-dump.so
  local vars=("TOLVANE_DRAW_DUMP=$dir/heights.bin" "TOLVANE_DRAW_DUMP_FRAMES=$frame_list")
  if [[ -n $shim ]]; then
    preload=$PWD/$b/tests/cross/tolvane-fp-shim.so:$preload
    vars+=("TOLVANE_FP_SHIM=$shim" "TOLVANE_FP_SHIM_REPORT=$dir/shim.txt")
  fi
  vars=("LD_PRELOAD=$preload" "${vars[@]}")
  emulator "$b"
  if ((${#emu[@]})); then
    launch="exec ${emu[*]}"
    for v in "${vars[@]}"; do launch+=" -E $v"; done
  else
    launch="exec env ${vars[*]}"
  fi
  launch+=" $PWD/$b/app/tolvane-$variant"
  printf '#!/bin/sh\n%s\n' "$launch" >"$dir/app/tolvane-$variant"
  chmod +x "$dir/app/tolvane-$variant"
  env -u DISPLAY -u WAYLAND_DISPLAY TOLVANE_RUN_SECONDS=900 TOLVANE_RUN_UNTIL="$dir/heights.bin.done" \
    tools/run.sh "$variant" "$dir" >"$dir/run.log" 2>&1
}

frame_list=$(IFS=:; echo "${frames[*]}")  # no commas: qemu's -E splits at them
# run cpu shim-mode
runs=("x86_64 x86_64" "aarch64 aarch64" "i686 i686" "aarch64-fz aarch64 fz")
say "running tolvane-points and tolvane-mesh for x86-64, ARM64 (also with FPCR.FZ set under it) and i686, until the wave has come to rest"
pids=()
for r in "${runs[@]}"; do
  read -r run cpu shim <<<"$r"
  for variant in points mesh; do
    run_program "$run" "$cpu" "$variant" "$shim" &
    pids+=($!)
  done
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

for variant in points mesh; do
  for r in "${runs[@]}"; do
    read -r run cpu shim <<<"$r"
    dir=$out/run-$run-$variant
    if ! grep -q "exited with status 0" "$dir/run.log"; then
      cat "$dir/run.log" >&2
      fail "$run tolvane-$variant did not run and exit normally"
      continue
    fi
    [[ -e $dir/heights.bin.done ]] || fail "$run tolvane-$variant: the heights did not come to rest"
    caption=$(sed -n 's/.*caption now: "\(.*\)"$/\1/p' "$dir/run.log")
    [[ $caption =~ ^FPS:\ [0-9] ]] || fail "$run tolvane-$variant: caption \"$caption\""
    if cmp "$out/heights-x86_64.bin" "$dir/heights.bin"; then
      say "$run tolvane-$variant: $(cat "$dir/heights.bin.done") sets of heights handed to GL, equal to the surface's on x86-64; caption \"$caption\""
    else
      fail "$run tolvane-$variant: the heights handed to GL differ"
    fi
    if [[ -n $shim ]]; then
      # frames F planted P kept K lost L ...: every frame after the first
      # found the shim's state again, and it was planted every 100 frames.
      read -r _ f _ p _ k _ l _ <"$dir/shim.txt" || true
      if [[ -n ${f:-} ]] && ((p == (f + 99) / 100 && k == f - 1 && l == 0 && p > 1)); then
        say "$run tolvane-$variant: $shim set $p times over $f frames, each frame found it in place"
      else
        fail "$run tolvane-$variant: the shim's state was not kept ($(cat "$dir/shim.txt" 2>/dev/null))"
      fi
    fi
  done
  for cpu in aarch64 i686; do
    for k in "${frames[@]}"; do
      x86=$out/run-x86_64-$variant/heights.bin.frame-$k.ppm
      other=$out/run-$cpu-$variant/heights.bin.frame-$k.ppm
      if [[ -s $x86 && -s $other ]] && cmp -s "$x86" "$other"; then
        say "tolvane-$variant: the $cpu frame after wave step $k is the x86-64 one ($(head -c 20 "$other" | sed -n '2s/ / x /p')): $other"
      else
        fail "tolvane-$variant: the $cpu and x86-64 frames after wave step $k differ ($x86, $other)"
      fi
    done
    x86=$out/run-x86_64-$variant/screenshot-$variant.png
    other=$out/run-$cpu-$variant/screenshot-$variant.png
    if [[ -s $x86 && -s $other ]] && cmp -s "$x86" "$other"; then
      say "tolvane-$variant: the $cpu picture at rest is the x86-64 one ($(png_size "$other")): $other"
    else
      fail "tolvane-$variant: the $cpu and x86-64 screenshots differ ($x86, $other)"
    fi
  done
done
((status == 0)) || fail "a program run failed"

finish "aarch64, armhf, s390x, riscv64, ppc64el and i686"

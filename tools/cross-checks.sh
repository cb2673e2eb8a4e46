#!/usr/bin/env bash
# Builds tolvane for other CPUs with Debian's cross compilers and checks it
# under qemu-user, against the x86-64 build:
#
#   ARM64 (aarch64), 32-bit ARM (armhf) and IBM Z (s390x, big-endian):
#     - the surface, class-library and resource test suites, under qemu
#       (on ARM64 the application shell suites too);
#     - everything the surface model computes (tolvane-wave-dump: the model,
#       the heights over every wave step to rest, the frame rates) equal to
#       x86-64's byte for byte.
#   ARM64, the programs themselves: tolvane-points and tolvane-mesh built
#   against Debian's arm64 SDL2 and Mesa, run under qemu-aarch64 in a
#   private Xvfb beside the x86-64 programs until the wave has come to rest.
#   The heights each hands to glDrawElements (tolvane-draw-dump) must equal
#   x86-64's over every wave step, each must show the frame-rate caption,
#   and the pictures must be the same: the frames drawn at chosen wave
#   steps, read back before the swap, and the screenshots at rest.
#
#   tools/cross-checks.sh     (as root on a fresh Debian 12 machine: installs
#                              what is missing first, about 1 GB)
#
# Builds go to build-aarch64, build-armhf and build-s390x, the run's files
# to build-cross-checks. ctest's parallel level is CTEST_PARALLEL_LEVEL (default: the
# number of CPUs).
set -euo pipefail
cd "$(dirname "$0")/.."

source tools/lib.sh

# The native build first: its programs and dumps are the reference, and its
# tolvane-xwin drives the X windows of both.
tools/bootstrap.sh build

# qemu-user without its recommended binfmt handlers: the host does not run
# foreign programs by itself, only through qemu as named here.
ensure_packages g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-s390x-linux-gnu qemu-user locales \
  libsdl2-dev:arm64 libgl-dev:arm64 libglu1-mesa-dev:arm64 libgl1-mesa-dri:arm64

out=build-cross-checks
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)

# cpu triplet build-programs byte-order
targets=("aarch64 aarch64-linux-gnu ON little" "armhf arm-linux-gnueabihf OFF little"
         "s390x s390x-linux-gnu OFF big")

# The emulator command of a cross build, as its toolchain file set it.
emulator() {
  local line
  line=$(grep '^CMAKE_CROSSCOMPILING_EMULATOR:' "$1/CMakeCache.txt") || die "$1: no emulator configured"
  IFS=';' read -r -a emu <<<"${line#*=}"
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
  read -r cpu triplet programs order <<<"$target"
  dir=build-$cpu
  say "$cpu: building ($triplet, programs $programs)"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/$triplet.cmake" \
    -DTOLVANE_BUILD_PROGRAMS="$programs" -DTOLVANE_BUILD_BENCH=OFF >/dev/null
  cmake --build "$dir"
  say "$cpu: test suites under qemu"
  LOCPATH=$out/locale-$order ctest --test-dir "$dir" --output-on-failure -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}" ||
    fail "$cpu: test suites"
  emulator "$dir"
  "${emu[@]}" "$dir/tests/cross/tolvane-wave-dump" "$out/heights-$cpu.bin" "$out/model-$cpu.bin" >/dev/null ||
    fail "$cpu: tolvane-wave-dump"
  for part in heights model; do
    if cmp "$out/$part-x86_64.bin" "$out/$part-$cpu.bin"; then
      say "$cpu: surface $part equal to x86-64's, $(stat -c %s "$out/$part-$cpu.bin") bytes"
    else
      fail "$cpu: surface $part differ from x86-64's"
    fi
  done
done

# ---- the ARM64 programs beside the x86-64 ones -------------------------------

# The wave steps whose pictures are compared: the surface at rest before the
# first step, the ripple half-way out, the whole surface moving, later ones.
frames=(0 30 60 300 1500)

# Runs one program through tools/run.sh on its own Xvfb until its heights
# have come to rest: a directory laid out like a build, whose
# app/tolvane-VARIANT starts the real program with the draw dump in front
# of libGL.
run_program() {
  local cpu=$1 variant=$2 dir=$out/run-$1-$2 launch
  mkdir -p "$dir/app" "$dir/tools"
  ln -s "$PWD/build/tools/tolvane-xwin" "$dir/tools/tolvane-xwin"
  if [[ $cpu == x86_64 ]]; then
    launch="exec env LD_PRELOAD=$PWD/build/tests/cross/tolvane-draw-dump.so TOLVANE_DRAW_DUMP=$dir/heights.bin"
    launch+=" TOLVANE_DRAW_DUMP_FRAMES=$frame_list $PWD/build/app/tolvane-$variant"
  else
    emulator build-aarch64
    launch="exec ${emu[*]} -E LD_PRELOAD=$PWD/build-aarch64/tests/cross/tolvane-draw-dump.so"
    launch+=" -E TOLVANE_DRAW_DUMP=$dir/heights.bin -E TOLVANE_DRAW_DUMP_FRAMES=$frame_list"
    launch+=" $PWD/build-aarch64/app/tolvane-$variant"
  fi
  printf '#!/bin/sh\n%s\n' "$launch" >"$dir/app/tolvane-$variant"
  chmod +x "$dir/app/tolvane-$variant"
  env -u DISPLAY -u WAYLAND_DISPLAY TOLVANE_RUN_SECONDS=900 TOLVANE_RUN_UNTIL="$dir/heights.bin.done" \
    tools/run.sh "$variant" "$dir" >"$dir/run.log" 2>&1
}

frame_list=$(IFS=:; echo "${frames[*]}")  # no commas: qemu's -E splits at them
say "running tolvane-points and tolvane-mesh, x86-64 and ARM64, until the wave has come to rest"
pids=()
for cpu in x86_64 aarch64; do
  for variant in points mesh; do
    run_program "$cpu" "$variant" &
    pids+=($!)
  done
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

for variant in points mesh; do
  for cpu in x86_64 aarch64; do
    dir=$out/run-$cpu-$variant
    if ! grep -q "exited with status 0" "$dir/run.log"; then
      cat "$dir/run.log" >&2
      fail "$cpu tolvane-$variant did not run and exit normally"
      continue
    fi
    [[ -e $dir/heights.bin.done ]] || fail "$cpu tolvane-$variant: the heights did not come to rest"
    caption=$(sed -n 's/.*caption now: "\(.*\)"$/\1/p' "$dir/run.log")
    [[ $caption =~ ^FPS:\ [0-9] ]] || fail "$cpu tolvane-$variant: caption \"$caption\""
    if cmp "$out/heights-x86_64.bin" "$dir/heights.bin"; then
      say "$cpu tolvane-$variant: $(cat "$dir/heights.bin.done") sets of heights handed to GL, equal to the surface's on x86-64; caption \"$caption\""
    else
      fail "$cpu tolvane-$variant: the heights handed to GL differ"
    fi
  done
  for k in "${frames[@]}"; do
    x86=$out/run-x86_64-$variant/heights.bin.frame-$k.ppm
    arm=$out/run-aarch64-$variant/heights.bin.frame-$k.ppm
    if [[ -s $x86 && -s $arm ]] && cmp -s "$x86" "$arm"; then
      say "tolvane-$variant: the ARM64 frame after wave step $k is the x86-64 one ($(head -c 20 "$arm" | sed -n '2s/ / x /p')): $arm"
    else
      fail "tolvane-$variant: the ARM64 and x86-64 frames after wave step $k differ ($x86, $arm)"
    fi
  done
  x86=$out/run-x86_64-$variant/screenshot-$variant.png
  arm=$out/run-aarch64-$variant/screenshot-$variant.png
  if [[ -s $x86 && -s $arm ]] && cmp -s "$x86" "$arm"; then
    say "tolvane-$variant: the ARM64 picture at rest is the x86-64 one ($(png_size "$arm")): $arm"
  else
    fail "tolvane-$variant: the ARM64 and x86-64 screenshots differ ($x86, $arm)"
  fi
done
((status == 0)) || fail "a program run failed"

finish "aarch64, armhf and s390x"

#!/usr/bin/env bash
# Makes the README's moving pictures, tolvane-mesh.gif and
# tolvane-points.gif: each program filmed on the private Xvfb of
# tools/run.sh during its first seconds, from its first picture on, as the
# rings spread and settle.
#
#   tools/make-animations.sh [--docs] [build-dir]     (default: build)
#
# The pictures go to BUILD/animations/; with --docs they replace the README's
# own, docs/tolvane-*.gif, which git tracks. It needs ffmpeg (Debian package
# ffmpeg, about 100 MB with what it pulls in): as root it installs it if
# missing, and says so; as an ordinary user it stops and says so.
#
# Environment: TOLVANE_ANIMATION_SECONDS (default 3), TOLVANE_ANIMATION_FPS
# (default 25; a GIF counts its frame times in hundredths of a second).
set -euo pipefail
cd "$(dirname "$0")/.."

source tools/lib.sh
options --docs -- "$@"

out_dir=
if [[ ${1:-} == --docs ]]; then
  out_dir=docs
  shift
fi
(($# <= 1)) || usage_error "too many arguments"
build=${1:-build}
out_dir=${out_dir:-$build/animations}
seconds=${TOLVANE_ANIMATION_SECONDS:-3}
fps=${TOLVANE_ANIMATION_FPS:-25}
[[ $seconds =~ ^[1-9][0-9]*$ && $fps =~ ^[1-9][0-9]*$ ]] || die "TOLVANE_ANIMATION_SECONDS and TOLVANE_ANIMATION_FPS are whole numbers"
max_bytes=$((1024 * 1024))

ensure_packages ffmpeg
[[ -x $build/app/tolvane-mesh ]] || die "no build in '$build' (tools/bootstrap.sh $build builds one)"
mkdir -p "$out_dir"
[[ $out_dir != docs ]] || say "--docs: replacing the README's pictures docs/tolvane-mesh.gif and docs/tolvane-points.gif (tracked by git)"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-animations.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

for variant in mesh points; do
  film=$tmp/$variant.mkv
  # One second more than needed: the film starts before the program.
  (unset DISPLAY WAYLAND_DISPLAY
    TOLVANE_RUN_SECONDS=$((seconds + 1)) TOLVANE_RUN_RECORD=$film tools/run.sh "$variant" "$build") ||
    die "tools/run.sh $variant failed"
  IFS='x+' read -r w h x y <"$film.geometry" || die "no window geometry for $variant"
  crop="crop=$w:$h:$x:$y"

  # The film begins on the empty screen: start at the first frame in which
  # the window shows anything (blackframe lists each frame's black share).
  start=$(ffmpeg -hide_banner -nostdin -i "$film" -vf "$crop,format=gray,blackframe=amount=0:threshold=16" -f null - 2>&1 |
    awk '/pblack:/ { for (i = 1; i <= NF; i++) { split($i, kv, ":"); v[kv[1]] = kv[2] }
                     if (v["pblack"] < 100) { print v["t"]; exit } }')
  [[ -n $start ]] || die "$variant: the window shows nothing in the whole film"

  out=$out_dir/tolvane-$variant.gif
  # Two colours are all the picture has (white lines or points on black);
  # a palette made from the film itself, with no dithering.
  ffmpeg -hide_banner -nostdin -loglevel error -ss "$start" -t "$seconds" -i "$film" -filter_complex \
    "$crop,fps=$fps,split[a][b];[a]palettegen=max_colors=8:stats_mode=full[p];[b][p]paletteuse=dither=none" \
    -loop 0 -y "$out"
  bytes=$(stat -c %s "$out")
  frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$out")
  say "$out: ${w}x$h, $frames frames at $fps fps from ${start} s into the film, $bytes bytes"
  ((bytes <= max_bytes)) || die "$out is larger than 1 MiB: lower TOLVANE_ANIMATION_FPS or TOLVANE_ANIMATION_SECONDS"
done

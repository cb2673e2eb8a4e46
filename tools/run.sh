#!/usr/bin/env bash
# Runs one of the programs after a build.
#
#   tools/run.sh [mesh|points] [build-dir]      (default: mesh, the project's build)
#
# With a display (DISPLAY or WAYLAND_DISPLAY set) the program just runs in
# the foreground until you close its window.
#
# Without one it runs headless: a private Xvfb, the program in it for a
# while (TOLVANE_RUN_SECONDS, default 1), a screenshot of its window saved
# to BUILD/screenshot-<variant>.png, then the window is closed the way its
# close button would close it, and the program's exit status is reported.
# One second is while the rings are still spreading (one more starts every
# 21 ms, the last after about 1.3 s); by five the water is calm again and a
# screenshot shows a flat grid.
# The script's own exit status is the program's (1 if the run itself failed).
#
# Headless, TOLVANE_RUN_RECORD=FILE.mkv also films the screen with ffmpeg
# (x11grab, lossless) from just before the program starts until the
# screenshot, and writes the window's place on the screen, WxH+X+Y, to
# FILE.mkv.geometry; tools/make-animations.sh turns that into the README's
# moving pictures.
#
# With TOLVANE_RUN_UNTIL=FILE the run ends as soon as FILE exists (and at the
# latest after TOLVANE_RUN_SECONDS).
set -euo pipefail

# shellcheck source=tools/lib.sh
source "$(dirname "$0")/lib.sh"
options -- "$@"
root=$(cd "$(dirname "$0")/.." && pwd)

variant=${1:-mesh}
case $variant in
  mesh | points) ;;
  *) usage_error "unknown program '$variant' (mesh or points)" ;;
esac
[[ $# -le 2 ]] || usage_error "too many arguments"
# The build folder given is where the caller stands; the default is the
# project's own build/, wherever the script is run from.
build_arg=${2:-$root/build}
bootstrap="bash $root/tools/bootstrap.sh"
[[ -z ${2:-} ]] || bootstrap+=" $(realpath -m "$build_arg")"
[[ -d $build_arg ]] || die "no build directory $build_arg (build it first: $bootstrap)"
build=$(cd "$build_arg" && pwd)

program=$build/app/tolvane-$variant
xwin=$build/tools/tolvane-xwin
[[ -x $program ]] || die "$program is missing (build it first: $bootstrap)"

if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
  exec "$program"
fi

# ---- headless -------------------------------------------------------------

[[ -x $xwin ]] || die "$xwin is missing (build it first: $bootstrap)"
command -v Xvfb >/dev/null || die "no display and no Xvfb (Debian package: xvfb)"

run_seconds=${TOLVANE_RUN_SECONDS:-1}
[[ $run_seconds =~ ^[0-9]+$ ]] || die "TOLVANE_RUN_SECONDS must be a whole number of seconds"
screenshot=$build/screenshot-$variant.png
record=${TOLVANE_RUN_RECORD:-}
if [[ -n $record ]]; then
  command -v ffmpeg >/dev/null || die "TOLVANE_RUN_RECORD needs ffmpeg (Debian package: ffmpeg)"
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-run.XXXXXX")
prog_pid=
ffmpeg_pid=

# shellcheck disable=SC2317  # reached through the trap
cleanup() {
  local rc=$?
  trap - EXIT INT TERM
  if alive "$prog_pid"; then
    kill -TERM "$prog_pid" 2>/dev/null || true
    wait_gone "$prog_pid" 30 || true
  fi
  # The program leads its own process group (setsid below): this also takes
  # any helper process it forked, such as a message box.
  if [[ -n $prog_pid ]]; then
    kill -KILL -- "-$prog_pid" 2>/dev/null || true
  fi
  if alive "$ffmpeg_pid"; then
    kill -TERM "$ffmpeg_pid" 2>/dev/null || true
    wait_gone "$ffmpeg_pid" 50 || kill -KILL "$ffmpeg_pid" 2>/dev/null || true
  fi
  stop_xvfb
  stop_started
  wait 2>/dev/null || true
  rm -rf "$tmp"
  exit "$rc"
}
trap cleanup EXIT
trap 'printf "\n%s: interrupted\n" "$me" >&2; exit 130' INT
trap 'exit 143' TERM

start_xvfb
export DISPLAY=$xvfb_display
unset WAYLAND_DISPLAY
say "no display: running tolvane-$variant for ${run_seconds} s on a private Xvfb ($DISPLAY)"

# ---- recording (TOLVANE_RUN_RECORD) ---------------------------------------
# ffmpeg films the whole screen; the program starts once its first frame is
# written, so the film begins before the program's first picture.
stop_recording() {
  [[ -n $ffmpeg_pid ]] || return 0
  kill -INT "$ffmpeg_pid" 2>/dev/null || true  # ends the file properly
  wait_gone "$ffmpeg_pid" 100 || die "ffmpeg did not stop (log: $tmp/ffmpeg.log)"
  wait "$ffmpeg_pid" 2>/dev/null || true
  ffmpeg_pid=
  say "film: $record"
}
if [[ -n $record ]]; then
  rm -f "$record" "$record.geometry"
  ffmpeg -nostdin -loglevel error -f x11grab -draw_mouse 0 -framerate 50 -video_size 1280x1024 -i "$DISPLAY" \
    -c:v ffv1 -progress "$tmp/ffmpeg.progress" -y "$record" 2>"$tmp/ffmpeg.log" &
  ffmpeg_pid=$!
  for ((i = 0; i < 200; i++)); do
    grep -qs '^frame=[1-9]' "$tmp/ffmpeg.progress" && break
    alive "$ffmpeg_pid" || { cat "$tmp/ffmpeg.log" >&2; die "ffmpeg could not film $DISPLAY"; }
    sleep 0.05
  done
  grep -qs '^frame=[1-9]' "$tmp/ffmpeg.progress" || die "ffmpeg wrote no frame within 10 s (log: $tmp/ffmpeg.log)"
fi

setsid "$program" &
prog_pid=$!

# Its window: by the pid SDL records on it, or by either caption it shows
# ("Brellow" at first, "FPS: ..." once the frame rate is reported), or by
# its WM_CLASS.
selector="pid:$prog_pid|Brellow|FPS: |class:tolvane-$variant"
# Where the system refuses it a raised priority (an ordinary user with no
# desktop's RealtimeKit to ask), the program says so in a box before its
# window opens, and waits for OK. Nobody is at this screen to press it, so
# the script does, once, as the user would.
priority_box="title:Внимание!!!"
box_answered=
wid=
for ((i = 0; i < 60; i++)); do
  if wid=$("$xwin" wait "$selector" 1 2>/dev/null); then break; fi
  wid=
  alive "$prog_pid" || break
  if [[ -z $box_answered ]] && box=$("$xwin" wait "$priority_box" 0 2>/dev/null); then
    say "the system refused tolvane-$variant a raised priority, and it showed its warning box (\"Внимание!!!\"); pressing OK as a user would"
    shot_box=$build/screenshot-$variant-priority-box.png
    "$xwin" shot "id:$box" "$shot_box" >/dev/null 2>&1 && say "the box: $shot_box"
    "$xwin" ok "id:$box" || die "could not press OK in the box"
    box_answered=1
  fi
done
if [[ -z $wid ]]; then
  if ! alive "$prog_pid"; then
    status=0
    wait "$prog_pid" || status=$?
    prog_pid=
    die "tolvane-$variant ended (exit status $status) before its window appeared"
  fi
  "$xwin" list >&2 || true
  die "no window of tolvane-$variant appeared within 60 s"
fi
say "window $wid: \"$("$xwin" title "id:$wid")\""
if [[ -n $record ]]; then
  "$xwin" geometry "id:$wid" >"$record.geometry"
fi

until_file=${TOLVANE_RUN_UNTIL:-}
for ((i = 0; i < run_seconds * 10; i++)); do
  alive "$prog_pid" || break
  [[ -n $until_file && -e $until_file ]] && break
  sleep 0.1
done
if ! alive "$prog_pid"; then
  status=0
  wait "$prog_pid" || status=$?
  prog_pid=
  die "tolvane-$variant ended by itself (exit status $status) before it was closed"
fi

"$xwin" shot "id:$wid" "$screenshot" >/dev/null
stop_recording
say "caption now: \"$("$xwin" title "id:$wid")\""
say "closing the window (WM_DELETE_WINDOW, like its close button)"
"$xwin" close "id:$wid"

if ! wait_gone "$prog_pid" 150; then
  die "tolvane-$variant still running 15 s after its window was closed"
fi
status=0
wait "$prog_pid" || status=$?
prog_pid=
if ((status == 0)); then
  say "tolvane-$variant exited with status 0"
else
  say "tolvane-$variant exited with status $status" >&2
fi
say "screenshot: $screenshot"
exit "$status"

#!/usr/bin/env bash
# Cross-builds tolvane for Windows with mingw-w64 and tests the .exe files
# under Wine, in a private Xvfb display.
#
#   tests/windows/run-wine-tests.sh [win64] [win32]     (default: both)
#
# For each target: configures and builds BUILD_ROOT/build-<target> with
# cmake/mingw-<arch>.cmake, checks that every .exe needs no DLL beyond the
# system's, runs the surface tests under Wine, then runs tolvane-points.exe
# and tolvane-mesh.exe and checks the caption "Brellow", the 640 x 480 client
# area, the drawing (white grid on black in a screenshot), the caption
# "FPS: <number>", and that closing the window as its close button does ends
# the program with exit status 0. Then, in a Wine virtual desktop (where Wine
# draws the frames and runs the sizing loop itself): that the window keeps
# its outer rectangle 258, 192, 648 x 507 under larger frame metrics, with
# the client area, the viewport and the aspect following what remains, and
# that dragging the window's corner with the mouse shows the drawing at each
# new size before the button is released.
#
# Environment:
#   TOLVANE_WIN_BUILD_ROOT  where the build directories go (default: the
#                           source tree, next to build/)
#   TOLVANE_XWIN            the tolvane-xwin tool of a Linux build (default:
#                           build/tools/tolvane-xwin, else it is built into
#                           BUILD_ROOT/build-linux-tools)
# Each build directory gets its own WINEPREFIX (BUILD/wineprefix); the
# screenshots are left in BUILD/wine-artifacts/.
#
# The packages it needs are those tools/windows-checks.sh installs.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build_root=${TOLVANE_WIN_BUILD_ROOT:-$root}
source "$root/tools/lib.sh"

targets=("$@")
((${#targets[@]})) || targets=(win64 win32)
for t in "${targets[@]}"; do
  case $t in
    win64 | win32) ;;
    *) die "unknown target '$t' (win64 or win32)" ;;
  esac
done

for tool in cmake cpack makensis ninja wine Xvfb convert; do
  command -v "$tool" >/dev/null || die "'$tool' is missing (tools/windows-checks.sh installs it)"
done

export WINEDEBUG=-all
# No prompts to download Mono or Gecko: the programs need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="

# ---- the X window tool, from a Linux build ----------------------------------
xwin=${TOLVANE_XWIN:-$root/build/tools/tolvane-xwin}
if [[ ! -x $xwin ]]; then
  say "building tolvane-xwin in $build_root/build-linux-tools"
  cmake -S "$root" -B "$build_root/build-linux-tools" -G Ninja -DTOLVANE_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build_root/build-linux-tools" --target tolvane-xwin >/dev/null
  xwin=$build_root/build-linux-tools/tools/tolvane-xwin
fi

# ---- clean-up of what this script starts --------------------------------------
prog_pid=
prefixes=()
cleanup() {
  if alive "$prog_pid"; then kill -KILL -- "-$prog_pid" 2>/dev/null || true; fi
  for p in "${prefixes[@]}"; do WINEPREFIX=$p wineserver -k 2>/dev/null || true; done
  stop_xvfb
}
trap cleanup EXIT

# find_window SELECTOR TENTHS: the id of a window of the program (unmapped
# ones too: it is titled before it is shown), within TENTHS tenths of a
# second while the program runs.
# The Windows processes running (for a message): their command lines.
wine_processes() { ps -u "$(id -u)" -o pid=,args= | grep -i '\.exe' | grep -v grep | tr '\n' ';' || true; }

find_window() {
  local i
  for ((i = 0; i < $2; i += 2)); do
    "$xwin" --unmapped wait "$1" 0.2 2>/dev/null && return 0
    alive "$prog_pid" || return 1
  done
  return 1
}

# check_separator VARIANT ID FIRST_CAPTION SEPARATOR: waits (up to 10
# reports, 20 s; $separator_wait tenths) for a caption with a fractional
# part; it must have the SEPARATOR, and one must come.
check_separator() {
  local variant=$1 id=$2 title=$3 sep=$4 seen=$3 i
  for ((i = 0; i < ${separator_wait:-200}; i++)); do
    [[ $title =~ ^FPS:\ [0-9]+[.,][0-9] ]] && break
    sleep 0.1
    title=$("$xwin" title "id:$id" 2>/dev/null) || title=
    [[ $title == "${seen##* | }" ]] || seen+=" | $title"
  done
  if [[ $title =~ ^FPS:\ [0-9]+${sep}[0-9]+(E-?[0-9]+)?$ ]]; then
    say "$variant: a report with a fraction shows the separator '${sep//[][]/}': \"$title\""
  elif [[ $title =~ ^FPS:\ [0-9]+[.,][0-9] ]]; then
    fail "$variant: \"$title\" has another decimal separator than '${sep//[][]/}'"
  else
    fail "$variant: no report with a fractional part came within 20 s, so the separator is not seen (captions: $seen)"
  fi
}

# ---- one program under Wine -----------------------------------------------------
# check_program BUILD VARIANT [LOCALE]
# Under a LOCALE whose decimal separator is a comma, the rate must use it.
# The program runs from BUILD/app, or from $program_dir when that is set.
program_dir=
check_program() {
  local build=$1 variant=$2 locale=${3:-}
  local exe=tolvane-$variant.exe art=$build/wine-artifacts sep='[.]'
  mkdir -p "$art"
  say "$variant: starting $exe under Wine${locale:+ with LC_ALL=$locale}"
  if [[ -n $locale ]]; then sep=','; fi
  (cd "${program_dir:-$build/app}" && if [[ -n $locale ]]; then export LC_ALL=$locale; fi && exec setsid wine "$exe") >"$art/$variant.log" 2>&1 &
  prog_pid=$!

  # The main window, found by caption and class while the caption is still
  # the form's own.
  local id
  if ! id=$(find_window "class:$exe&Brellow" 600); then
    fail "$variant: no window captioned \"Brellow\" appeared (log: $art/$variant.log)"
    kill -KILL -- "-$prog_pid" 2>/dev/null || true
    return
  fi
  say "$variant: window $id captioned \"Brellow\""
  if ! "$xwin" wait "id:$id" 60 >/dev/null 2>&1; then
    # Most likely a message box instead (e.g. no OpenGL for this architecture).
    fail "$variant: window $id was not shown; the windows:"
    "$xwin" list >&2 || true
    kill -KILL -- "-$prog_pid" 2>/dev/null || true
    prog_pid=
    return
  fi

  # The client area. Wine may draw a frame of its own when there is no window
  # manager; then the client area is a child window.
  local geometry
  geometry=$("$xwin" geometry "id:$id")
  geometry=${geometry%%+*}
  if [[ $geometry == 640x480 ]]; then
    say "$variant: client area 640 x 480"
  elif "$xwin" children "id:$id" | grep -q ' 640x480+'; then
    say "$variant: client area 640 x 480 (inside a ${geometry} frame)"
  else
    fail "$variant: client area is $geometry, not 640x480"
  fi

  # The drawing: white vertices on black, below the horizon.
  sleep 1
  local shot=$art/shot-$variant.png
  if "$xwin" shot "id:$id" "$shot" >/dev/null; then
    local white black box
    white=$(convert "$shot" -colorspace gray -threshold 78% -format '%[fx:round(mean*w*h)]' info:)
    black=$(convert "$shot" -colorspace gray -threshold 10% -negate -format '%[fx:mean]' info:)
    box=$(convert "$shot" -colorspace gray -threshold 78% -format '%@' info:)  # WxH+X+Y of the white
    say "$variant: screenshot $shot: $white white pixels, black fraction $black, white within $box"
    local bw bh by
    IFS='x+' read -r bw bh _ by <<<"$box"
    if ((white < 400)); then fail "$variant: only $white white pixels: the grid is not drawn"; fi
    if ! awk -v b="$black" 'BEGIN{exit !(b >= 0.5)}'; then fail "$variant: the background is not black"; fi
    if ((bw < 300 || bh < 80 || by < 100)); then fail "$variant: the white pixels ($box) do not span a grid below the horizon"; fi
  else
    fail "$variant: no screenshot of window $id"
  fi

  # The frame-rate caption, the first one 2 s after start.
  local title='' i
  for ((i = 0; i < 300; i++)); do
    title=$("$xwin" title "id:$id" 2>/dev/null) || true
    [[ $title == FPS:* ]] && break
    sleep 0.1
  done
  if [[ $title =~ ^FPS:\ [0-9]+(${sep}[0-9]+)?(E-?[0-9]+)?$ ]]; then
    say "$variant: caption \"$title\""
  else
    fail "$variant: caption \"$title\" is not \"FPS: <number>\" (decimal separator $sep)"
  fi
  # Under a comma locale, the separator itself: a whole number of frames in
  # a report ("FPS: 350") shows none, so wait for a report with a fraction.
  if [[ -n $locale ]]; then
    check_separator "$variant" "$id" "$title" "$sep"
  fi

  # Closed as a user closes it: the program ends with status 0.
  "$xwin" close "id:$id" >/dev/null || fail "$variant: could not ask window $id to close"
  local status
  if wait_exit "$prog_pid" 600; then
    if ((status == 0)); then
      say "$variant: closed; exit status 0"
    else
      fail "$variant: exit status $status after closing (log: $art/$variant.log)"
    fi
  else
    fail "$variant: still running 60 s after its window was asked to close"
    kill -KILL -- "-$prog_pid" 2>/dev/null || true
  fi
  prog_pid=
}

# ---- the window in a Wine virtual desktop -----------------------------------------
# There Wine draws the frames itself: each top-level is an X child of the
# desktop window as large as its outer rectangle, with the client area as
# its child, so both can be read from the X tree.

# start_in_desktop BUILD VARIANT: starts the program in a virtual desktop
# of its own; sets desk_id and main_id, or fails and returns 1.
start_in_desktop() {
  local build=$1 variant=$2 exe=tolvane-$2.exe name=tolvane-desktop-$$
  (cd "$build/app" && exec setsid wine explorer "/desktop=$name,1100x900" "$exe") >"$build/wine-artifacts/desktop-$variant.log" 2>&1 &
  prog_pid=$!
  desk_id= main_id=
  if desk_id=$(find_window "title:$name - Wine desktop" 600) &&
    main_id=$(find_window "class:$exe&Brellow|class:$exe&FPS: " 600) &&
    "$xwin" wait "id:$main_id" 60 >/dev/null 2>&1; then
    IFS='x+' read -r _ _ desk_x desk_y <<<"$("$xwin" geometry "id:$desk_id")"
    return 0
  fi
  fail "$variant: no main window in a Wine virtual desktop (log: $build/wine-artifacts/desktop-$variant.log)"
  stop_desktop
  return 1
}

stop_desktop() {
  WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null || true
  if [[ -n $prog_pid ]]; then
    wait_exit "$prog_pid" 100 || kill -KILL -- "-$prog_pid" 2>/dev/null || true
  fi
  prog_pid=
}

# outer_of ID: "WIDTHxHEIGHT+X+Y" of a top-level inside the desktop.
outer_of() { "$xwin" children "id:$desk_id" | awk -v id="$1" '$1 == id {print $2}'; }
# client_of ID: "WIDTHxHEIGHT+X+Y" of its client area, relative to the outer rectangle.
client_of() { "$xwin" children "id:$1" | awk '{print $2; exit}'; }

# judge_client SHOT OUTER CLIENT: what the client area of a desktop
# screenshot shows. Prints "BLUE W H CX CY PW PH": the fraction of the
# desktop's blue (37,111,149), that is of the client area not painted; the
# size and centre of the white drawing; and how far the painted part
# reaches along the client area's top row and left column.
judge_client() {
  local shot=$1 ow oh ox oy cw ch cx cy
  IFS='x+' read -r ow oh ox oy <<<"$2"
  IFS='x+' read -r cw ch cx cy <<<"$3"
  local crop="${cw}x${ch}+$((ox + cx))+$((oy + cy))"
  local blue box bw bh bx by mask=$shot.unpainted.png
  convert "$shot" -crop "$crop" +repage -fuzz 4% -fill black +opaque 'rgb(37,111,149)' \
    -fill white -opaque 'rgb(37,111,149)' -colorspace gray "$mask"
  blue=$(convert "$mask" -format '%[fx:mean]' info:)
  local pw ph
  pw=$(convert "$mask" -crop "${cw}x1+0+1" +repage -format '%[fx:round((1 - mean) * w)]' info:)
  ph=$(convert "$mask" -crop "1x${ch}+1+0" +repage -format '%[fx:round((1 - mean) * h)]' info:)
  rm -f "$mask"
  box=$(convert "$shot" -crop "$crop" +repage -colorspace gray -threshold 78% -format '%@' info:)
  IFS='x+' read -r bw bh bx by <<<"$box"
  echo "$blue $bw $bh $(awk -v x="$bx" -v w="$bw" 'BEGIN{print x + w / 2}') $(awk -v y="$by" -v h="$bh" 'BEGIN{print y + h / 2}') $pw $ph"
}

# expected_centre CX0 WIDTH HEIGHT: where the drawing's horizontal centre,
# at CX0 in a 640 x 480 client area, is in one of WIDTH x HEIGHT: the
# viewport's middle, plus the offset from it scaled by the height (with
# the aspect following the client area, the picture scales with its height).
expected_centre() { awk -v c="$1" -v w="$2" -v h="$3" 'BEGIN{print w / 2 + (c - 320) * h / 480}'; }

# near A B TOLERANCE: |A - B| <= TOLERANCE.
near() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN{d = a - b; exit !(d <= t && -d <= t)}'; }

# ---- the window as the resource says, under larger frames -----------------------
# Left, Top, Width and Height are the outer rectangle: under a theme with
# larger frames (the registry's WindowMetrics) the window keeps 258, 192,
# 648 x 507 and the client area shrinks; the viewport and the aspect follow
# the client area, so the picture is the one of the default frame, scaled
# by the client height and centred in the client area. The settings dialog
# keeps its frame corner at 248, 200 and its 241 x 120.
check_frame_metrics() {
  local build=$1 variant=$2 exe=tolvane-$2.exe art=$build/wine-artifacts
  local metrics='HKCU\Control Panel\Desktop\WindowMetrics'
  local run outer client dialog shot blue w h cx cy w0= h0= cx0= cy0=
  for run in classic large; do
    if [[ $run == large ]]; then
      # A 40-pixel caption and 10-pixel borders (negative twips, -15 a pixel).
      wine reg add "$metrics" /v CaptionHeight /t REG_SZ /d -600 /f >/dev/null 2>&1
      wine reg add "$metrics" /v BorderWidth /t REG_SZ /d -150 /f >/dev/null 2>&1
      WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null || true
    fi
    start_in_desktop "$build" "$variant" || break
    sleep 6  # the water is calm by then, so both pictures are alike
    outer=$(outer_of "$main_id") client=$(client_of "$main_id")
    dialog=$(outer_of "$("$xwin" --unmapped wait "class:$exe&Form1" 5)")
    shot=$art/metrics-$run-$variant.png
    "$xwin" shot "id:$desk_id" "$shot" >/dev/null
    read -r blue w h cx cy _ _ <<<"$(judge_client "$shot" "$outer" "$client")"
    say "$variant, $run frames: outer $outer, client $client, dialog $dialog; drawing ${w}x${h} centred at $cx,$cy, unpainted $blue"
    [[ $outer == 648x507+258+192 ]] || fail "$variant, $run frames: the outer rectangle is $outer, not 648x507+258+192"
    [[ $dialog == 241x120+248+200 ]] || fail "$variant, $run frames: the dialog's outer rectangle is $dialog, not 241x120+248+200"
    local cw ch bx by
    IFS='x+' read -r cw ch bx by <<<"$client"
    if ((2 * bx + cw != 648 || by + ch + bx != 507)); then
      fail "$variant, $run frames: the client area $client does not fill the frame of 648 x 507"
    fi
    awk -v b="$blue" 'BEGIN{exit !(b < 0.001)}' || fail "$variant, $run frames: $blue of the client area is not painted ($shot)"
    if [[ $run == classic ]]; then
      [[ $client == 640x480+4+23 ]] || fail "$variant, classic frames: the client area is $client, not 640x480+4+23"
      w0=$w h0=$ch cx0=$cx cy0=$cy
    elif [[ -n $w0 ]]; then
      near "$cx" "$(expected_centre "$cx0" "$cw" "$ch")" 2 ||
        fail "$variant, large frames: the drawing is centred at x $cx, not where the client area of $cw x $ch puts it ($shot)"
      ((cw < 640 && ch < 480)) || fail "$variant, large frames: the client area $client did not shrink"
      # The same picture scaled by the client height: the aspect is the
      # client's, and the viewport is the client area.
      near "$w" "$(awk -v a="$w0" -v c="$ch" -v d="$h0" 'BEGIN{print a * c / d}')" 4 ||
        fail "$variant, large frames: the drawing is $w wide, not $w0 scaled by $ch / $h0 (aspect or viewport not the client's; $shot)"
      near "$cy" "$(awk -v a="$cy0" -v c="$ch" -v d="$h0" 'BEGIN{print a * c / d}')" 3 ||
        fail "$variant, large frames: the drawing is centred at y $cy, not $cy0 scaled by $ch / $h0 (viewport not the client area; $shot)"
    fi
    stop_desktop
  done
  wine reg delete "$metrics" /v CaptionHeight /f >/dev/null 2>&1 || true
  wine reg delete "$metrics" /v BorderWidth /f >/dev/null 2>&1 || true
  WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null || true
}

# ---- every resize renders at once, also inside the sizing loop ------------------
# Dragging the bottom-right corner with the mouse runs Windows' own modal
# sizing loop, in which the program's idle handler does not run. Each step
# of the drag must show the drawing at the new size before the button is
# released: the drawing as wide as the new client height makes it and
# centred in the new client area, not the old picture beside stale frame
# lines.
#
# Not asked: the whole client area painted. Under Wine, a window that also
# draws into its back buffer on WM_PAINT (as OnPaint does here, and the
# bare twin does when given the same WM_PAINT) shows every other step of
# this drag cut short at the right and bottom, by a few per cent of the
# area: the frame rendered for WM_SIZE went into buffers of a stale size.
# A window that draws nothing on WM_PAINT shows every step whole.
check_live_resize() {
  local build=$1 variant=$2 art=$build/wine-artifacts
  start_in_desktop "$build" "$variant" || return
  sleep 2
  local outer client ow oh ox oy px py i shot blue w h cx cy cw ch w0 cx0 want pw ph
  outer=$(outer_of "$main_id") client=$(client_of "$main_id")
  IFS='x+' read -r ow oh ox oy <<<"$outer"
  shot=$art/drag-$variant-0.png
  "$xwin" shot "id:$desk_id" "$shot" >/dev/null
  read -r blue w0 h cx0 cy _ _ <<<"$(judge_client "$shot" "$outer" "$client")"
  say "$variant: before the drag: client $client, drawing ${w0}x${h} centred at $cx0,$cy"
  # 3 pixels inside the bottom-right corner of the frame, in screen pixels.
  px=$((desk_x + ox + ow - 3)) py=$((desk_y + oy + oh - 3))
  "$xwin" drag start "$px" "$py"
  sleep 0.3
  for i in 1 2 3 4; do
    "$xwin" drag to $((px + 40 * i)) $((py + 30 * i))
    sleep 0.7
    outer=$(outer_of "$main_id") client=$(client_of "$main_id")
    shot=$art/drag-$variant-$i.png
    "$xwin" shot "id:$desk_id" "$shot" >/dev/null
    read -r blue w h cx cy pw ph <<<"$(judge_client "$shot" "$outer" "$client")"
    IFS='x+' read -r cw ch _ _ <<<"$client"
    say "$variant: drag step $i, button down: client $client, painted ${pw}x${ph} (unpainted $blue), drawing ${w}x${h} centred at $cx,$cy"
    if [[ $cw != $((640 + 40 * i)) || $ch != $((480 + 30 * i)) ]]; then
      fail "$variant: drag step $i: the client area is $client, not $((640 + 40 * i))x$((480 + 30 * i))"
    fi
    want=$(awk -v a="$w0" -v c="$ch" 'BEGIN{print a * c / 480}')
    near "$w" "$want" 4 ||
      fail "$variant: drag step $i: the drawing is $w wide, not $want: it was not rendered at the new size ($shot)"
    want=$(expected_centre "$cx0" "$cw" "$ch")
    near "$cx" "$want" 3 ||
      fail "$variant: drag step $i: the drawing is centred at x $cx, not at $want: the old picture is still shown ($shot)"
  done
  "$xwin" drag end
  sleep 1
  stop_desktop
}

# ---- one target ------------------------------------------------------------------
check_target() {
  local target=$1 arch
  [[ $target == win64 ]] && arch=x86_64 || arch=i686
  local build=$build_root/build-$target
  say "== $target: building in $build"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" >/dev/null
  cmake --build "$build"

  # Each .exe runs alone: no DLL but the system's.
  local exe dlls
  for exe in "$build"/app/tolvane-points.exe "$build"/app/tolvane-mesh.exe "$build"/tests/surface/tolvane_surface_tests.exe; do
    dlls=$("$arch-w64-mingw32-objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
    for dll in $dlls; do
      case $dll in
        kernel32.dll | user32.dll | gdi32.dll | opengl32.dll | glu32.dll | msvcrt.dll | advapi32.dll) ;;
        *) fail "$target: ${exe##*/} needs $dll" ;;
      esac
    done
  done

  export WINEPREFIX=$build/wineprefix
  prefixes+=("$WINEPREFIX")
  say "$target: preparing the Wine prefix $WINEPREFIX"
  timeout 300 wineboot -i >/dev/null 2>&1 || die "$target: wineboot -i failed"
  if [[ $target == win32 ]] && ! timeout 120 wine "$build/tests/surface/tolvane_surface_tests.exe" --gtest_list_tests >/dev/null 2>&1; then
    fail "$target: Wine cannot run 32-bit programs here (install wine32:i386 after dpkg --add-architecture i386)"
    return
  fi

  say "$target: surface tests under Wine"
  local log=$build/wine-artifacts/surface-tests.log
  mkdir -p "$build/wine-artifacts"
  if timeout 600 wine "$build/tests/surface/tolvane_surface_tests.exe" >"$log" 2>&1 &&
    grep -qE '^\[  PASSED  \] [0-9]+ tests?\.' "$log" && ! grep -q '^\[  FAILED  \]' "$log"; then
    say "$target: $(grep -E '^\[  PASSED  \]' "$log")"
  else
    fail "$target: surface tests failed (log: $log)"
    tail -n 30 "$log" >&2 || true
  fi

  check_program "$build" points
  # The decimal separator comes from the user's regional settings.
  if locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    check_program "$build" mesh de_DE.UTF-8
  else
    if [[ -n ${CI:-} ]]; then
      fail "$target: de_DE.UTF-8 is not generated, so the decimal comma is not checked (tools/german-locale.sh generates it)"
    else
      say "$target: de_DE.UTF-8 is not generated; mesh runs without a comma locale"
    fi
    check_program "$build" mesh
  fi
  WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null || true

  # The frame and the sizing loop, in a virtual desktop.
  check_frame_metrics "$build" mesh
  check_live_resize "$build" mesh
}

# ---- the packages of one target: zip and installer ---------------------------------
# check_packages TARGET, after check_target TARGET has built it.
check_packages() {
  local target=$1
  local build=$build_root/build-$target
  local out=$build/packages name=tolvane-*-$target
  say "$target: cpack: .zip and NSIS installer"
  rm -rf "$out"
  if ! (cd "$build" && cpack -B "$out" >"$build/wine-artifacts/cpack.log" 2>&1); then
    fail "$target: cpack failed (log: $build/wine-artifacts/cpack.log)"
    return
  fi
  local zip installer
  zip=$(ls "$out"/$name.zip) && installer=$(ls "$out"/$name.exe) || { fail "$target: cpack made no $name.zip and .exe"; return; }
  say "$target: ${zip##*/} $(stat -c %s "$zip") bytes, ${installer##*/} $(stat -c %s "$installer") bytes"

  # The zip: one folder with both programs, the README and the licence.
  local top=${zip##*/} listing want
  top=${top%.zip}
  listing=$(python3 -c 'import sys, zipfile; print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$zip")
  want=$(printf '%s\n' "$top/LICENSE.txt" "$top/README.md" "$top/tolvane-mesh.exe" "$top/tolvane-points.exe")
  [[ $listing == "$want" ]] || fail "$target: the zip holds"$'\n'"$listing"$'\n'"rather than"$'\n'"$want"

  # The installer, silently, into its default folder.
  export WINEPREFIX=$build/wineprefix
  local programs='Program Files' key='Microsoft\Windows\CurrentVersion\Uninstall\tolvane'
  [[ $target == win64 ]] || programs='Program Files (x86)'
  local dir=$WINEPREFIX/drive_c/$programs/tolvane
  local menu=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/tolvane
  timeout 300 wine "$installer" /S >"$build/wine-artifacts/install.log" 2>&1 || fail "$target: the installer failed (log: $build/wine-artifacts/install.log)"
  local f
  for f in tolvane-mesh.exe tolvane-points.exe README.md LICENSE.txt Uninstall.exe; do
    [[ -f $dir/$f ]] || fail "$target: not installed: C:\\$programs\\tolvane\\$f"
  done
  for f in "tolvane mesh.lnk" "tolvane points.lnk" "Uninstall.lnk"; do
    [[ -f $menu/$f ]] || fail "$target: no Start-menu shortcut \"$f\""
  done
  # The entry under the installed programs (the installer is a 32-bit program: its view).
  local entry
  entry=$(wine reg query "HKLM\\Software\\Wow6432Node\\$key" 2>/dev/null | tr -d '\r' || true)
  [[ -n $entry ]] || entry=$(wine reg query "HKLM\\Software\\$key" 2>/dev/null | tr -d '\r' || true)
  if grep -q 'DisplayName.*tolvane' <<<"$entry" && grep -q 'UninstallString.*Uninstall.exe' <<<"$entry" &&
    grep -q 'DisplayIcon.*tolvane-mesh.exe' <<<"$entry"; then
    say "$target: installed into C:\\$programs\\tolvane, with shortcuts and an entry under the installed programs"
  else
    fail "$target: no proper entry under the installed programs:"$'\n'"$entry"
  fi

  # The installed program, from its folder.
  if [[ -f $dir/tolvane-mesh.exe ]]; then
    say "$target: the installed tolvane-mesh.exe, from C:\\$programs\\tolvane"
    program_dir=$dir
    check_program "$build" mesh
    program_dir=
  fi

  # The uninstaller, silently: it copies itself away and removes the folder.
  timeout 300 wine "$dir/Uninstall.exe" /S >"$build/wine-artifacts/uninstall.log" 2>&1 || fail "$target: the uninstaller failed"
  # The uninstaller returns at once, leaving its copy in the temporary
  # folder to remove the folder (Uninstall.exe in it too) and the
  # shortcuts: its end is what is waited for. wineserver -w returns once
  # every process of the prefix has ended, the copy's among them; on a
  # busy machine that may be long after any fixed time. The bound is only
  # against a hang.
  if ! timeout 300 wineserver -w; then
    fail "$target: a process of the prefix still runs 300 s after the uninstaller returned: $(wine_processes)"
  fi
  [[ ! -e $dir ]] || fail "$target: the install folder is still there after uninstalling: $(ls -A "$dir" | tr '\n' ' ')"
  [[ ! -e $menu ]] || fail "$target: the Start-menu folder is still there after uninstalling"
  if wine reg query "HKLM\\Software\\Wow6432Node\\$key" >/dev/null 2>&1 || wine reg query "HKLM\\Software\\$key" >/dev/null 2>&1; then
    fail "$target: the entry under the installed programs is still there after uninstalling"
  fi
  [[ -e $dir ]] || say "$target: uninstalled: folder, shortcuts and entry gone"
  wineserver -k 2>/dev/null || true
}

start_xvfb
export DISPLAY=$xvfb_display
for t in "${targets[@]}"; do
  check_target "$t"
  check_packages "$t"
done
finish "${targets[*]}"

#!/usr/bin/env bash
# The Debian package, installed for real: a longer check, apart from the
# normal test run.
#
#   tools/package-checks.sh [build-dir]     (as root on Debian 12; default: build)
#
# 1. Builds, and makes tolvane_<version>_<arch>.deb with cpack.
# 2. Makes a fresh Debian 12 system with `debootstrap --variant=minbase`
#    from the mirror this machine's apt uses, in a temporary folder.
# 3. There, `apt-get install ./tolvane_*.deb` fetches its dependencies.
# 4. The installed /usr/bin/tolvane-mesh, started by the Exec line of its
#    desktop entry inside that system, opens its window on a private Xvfb of
#    this machine (its socket is the only thing shared), and draws the
#    surface; the window is closed as its close button would, and the
#    program ends with status 0.
# 5. `apt-get remove tolvane` leaves none of the package's files behind and
#    no trace in dpkg's database.
#
# Environment: TOLVANE_SUITE (default bookworm), TOLVANE_MIRROR (default:
# the mirror apt uses here for that suite), TOLVANE_KEEP_CHROOT=1 keeps the
# system for a look afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."

source tools/lib.sh
options -- "$@"
(($# <= 1)) || usage_error "too many arguments"

[[ $(id -u) -eq 0 ]] || die "run as root: debootstrap and chroot need it"
build=${1:-build}
suite=${TOLVANE_SUITE:-bookworm}

tools/bootstrap.sh "$build"
ensure_packages debootstrap
packages_only

# ---- the package -------------------------------------------------------------
packages=$(cd "$build" && pwd)/packages
rm -rf "$packages"
build_lock "$build"
(cd "$build" && cpack -G DEB -B "$packages" >/dev/null)
build_unlock
deb=$(ls "$packages"/tolvane_*.deb)
say "package: ${deb##*/}: $(stat -c %s "$deb") bytes, Installed-Size $(dpkg-deb -f "$deb" Installed-Size) KiB"
say "Depends: $(dpkg-deb -f "$deb" Depends)"

# ---- the fresh system ----------------------------------------------------------
mirror=${TOLVANE_MIRROR:-$(apt-cache policy | awk -v s="$suite/main" '$3 == s && $2 ~ /^https?:/ {print $2; exit}')}
[[ -n $mirror ]] || die "apt here has no source for $suite/main; set TOLVANE_MIRROR"

work=$(mktemp -d /var/tmp/tolvane-chroot.XXXXXX)
sys=$work/root
prog_pid=
mounts=()
cleanup() {
  local rc=$? m
  if [[ -n $prog_pid ]]; then kill -KILL -- "-$prog_pid" 2>/dev/null || true; fi
  stop_xvfb
  for ((m = ${#mounts[@]} - 1; m >= 0; m--)); do umount -l "${mounts[m]}" 2>/dev/null || true; done
  if [[ ${TOLVANE_KEEP_CHROOT:-} == 1 ]]; then
    say "kept the system in $sys"
  else
    rm -rf --one-file-system "$work"
  fi
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

say "debootstrap --variant=minbase $suite from $mirror into $sys"
start=$SECONDS
debootstrap --variant=minbase "$suite" "$sys" "$mirror" >"$work/debootstrap.log" 2>&1 || {
  tail -n 30 "$work/debootstrap.log" >&2
  die "debootstrap failed (log above)"
}
say "fresh system ready in $((SECONDS - start)) s, $(du -sm --exclude=./proc "$sys" | cut -f1) MB"

in_sys() { chroot "$sys" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
mount -t proc proc "$sys/proc" && mounts+=("$sys/proc")
cp /etc/resolv.conf "$sys/etc/resolv.conf" 2>/dev/null || true
# The security and updates suites as here, and apt's own settings that this
# machine needs to reach its mirror (a proxy, a snapshot's old Release dates).
apt-config dump | grep -E '^Acquire::((https?::)?Proxy|Check-Valid-Until|Check-Date) ' >"$sys/etc/apt/apt.conf.d/90host" || true

cp "$deb" "$sys/tmp/"
in_sys apt-get -o DPkg::Lock::Timeout=1200 update >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; die "apt-get update failed in the fresh system"; }
# What an ordinary `apt-get install ./package.deb` does, recommended packages included.
if ! in_sys env DEBIAN_FRONTEND=noninteractive apt-get install -y "./tmp/${deb##*/}" >"$work/install.log" 2>&1; then
  tail -n 40 "$work/install.log" >&2
  die "apt-get install ./${deb##*/} failed in the fresh system"
fi
grep -E '^(Need to get|After this operation)' "$work/install.log" | sed "s/^/$me: apt-get install: /"
say "apt-get install: $(grep -cE '^Setting up ' "$work/install.log") packages set up"
[[ -x $sys/usr/bin/tolvane-mesh && -x $sys/usr/bin/tolvane-points ]] || fail "the programs are not in /usr/bin"
in_sys dpkg-query -L tolvane >"$work/files"

# ---- the installed program, started from its desktop entry ------------------------
xwin=$(cd "$build" && pwd)/tools/tolvane-xwin
entry=$sys/usr/share/applications/tolvane-mesh.desktop
exec_line=$(sed -n '/^\[Desktop Entry\]/,/^\[/s/^Exec=//p' "$entry" | head -n 1)
# Field codes (%f, %U, ...) stand for files the program takes none of.
exec_line=$(sed 's/ *%[fFuUdDnNickvm]//g' <<<"$exec_line")
[[ -n $exec_line ]] || die "no Exec line in $entry"

mkdir -p "$sys/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$sys/tmp/.X11-unix" && mounts+=("$sys/tmp/.X11-unix")
start_xvfb
export DISPLAY=$xvfb_display

say "starting \"$exec_line\" (the Exec line of tolvane-mesh.desktop) in the fresh system on $DISPLAY"
setsid chroot "$sys" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin HOME=/root LANG=C.UTF-8 \
  DISPLAY="$DISPLAY" /bin/sh -c "exec $exec_line" >"$work/program.log" 2>&1 &
prog_pid=$!
if wid=$("$xwin" wait "class:tolvane-mesh|Brellow|FPS: " 60); then
  say "window $wid: \"$("$xwin" title "id:$wid")\""
  sleep 3
  title=$("$xwin" title "id:$wid")
  [[ $title =~ ^FPS:\ [0-9] ]] && say "caption now: \"$title\"" || fail "caption \"$title\" after 3 s, not \"FPS: ...\""
  # White lines on black, spread over the grid below the horizon.
  read -r white total bounds < <("$xwin" bright "id:$wid" 200)
  say "picture: $white of $total pixels white, within $bounds"
  [[ $bounds != - ]] || bounds=0x0+0+0
  IFS='x+' read -r bw bh _ by <<<"$bounds"
  if ((white < 2000 || white * 4 > total)) || ((bw < 300 || bh < 80 || by < 100)); then
    fail "the picture is not the white grid on black"
  fi
  "$xwin" close "id:$wid" >/dev/null || fail "could not close window $wid"
  if ! wait_exit "$prog_pid" 150; then
    fail "tolvane-mesh still runs 15 s after its window was closed"
  elif ((status != 0)); then
    fail "tolvane-mesh exited with status $status (log: $(cat "$work/program.log"))"
  else
    say "closed: exit status 0"
  fi
  prog_pid=
else
  fail "no window of tolvane-mesh appeared within 60 s; its output: $(cat "$work/program.log")"
fi

# ---- removal ------------------------------------------------------------------------
in_sys env DEBIAN_FRONTEND=noninteractive apt-get remove -y tolvane >"$work/remove.log" 2>&1 || {
  cat "$work/remove.log" >&2
  fail "apt-get remove tolvane failed"
}
left=0
while read -r path; do
  [[ $path == /. ]] && continue
  if [[ -d $sys$path && ! -L $sys$path ]]; then
    # A folder may stay if another package or file still uses it.
    if [[ -z $(ls -A "$sys$path") ]] && ! in_sys dpkg-query -S "$path" >/dev/null 2>&1; then
      fail "empty folder left behind: $path"
      left=$((left + 1))
    fi
  elif [[ -e $sys$path || -L $sys$path ]]; then
    fail "left behind: $path"
    left=$((left + 1))
  fi
done <"$work/files"
state=$(in_sys dpkg-query -W -f='${db:Status-Abbrev}' tolvane 2>/dev/null || true)
[[ -z $state || $state == un* ]] || fail "dpkg still knows tolvane after removal: '$state'"
((left)) || say "apt-get remove: of the package's $(wc -l <"$work/files") paths no file and no folder of its own is left; dpkg state '${state:-none}'"

finish

#!/usr/bin/env bash
# Every script in tools/, run from another folder (/tmp) as a user would:
# --help and -h give its usage with status 0 and do nothing else (they run
# with a PATH that holds only what printing the help needs: anything more
# would fail); an unknown option gives the usage on stderr and status 2.
# Then the default paths: run.sh with no arguments from /tmp, in a copy of
# the project with its programs, runs headless and saves its screenshot in
# that project's build/; with no build there it names the command that
# makes one; german-locale.sh says what it did; test.sh --stress starts its
# busy processes, stops them when it ends, is interrupted (Ctrl-C to its
# process group, or a SIGTERM to it alone) or its stages fail, and ends with
# the status of what it ran.
#
#   scripts_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$(cd "${1:?SOURCE_DIR}" && pwd)
build=$(cd "${2:?BUILD_DIR}" && pwd)
source "$src/tools/lib.sh"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-scripts-test.XXXXXX")
chmod 755 "$tmp"
trap 'stop_started; rm -rf "$tmp"' EXIT

# ---- --help, -h and an unknown option, for every script --------------------------
mkdir "$tmp/bin"
for tool in bash sed grep dirname cat; do ln -s "$(command -v "$tool")" "$tmp/bin/$tool"; done
scripts=()
for script in "$src"/tools/*.sh; do
  [[ ${script##*/} == lib.sh ]] || scripts+=("$script")
done
((${#scripts[@]} >= 15)) || fail "only ${#scripts[@]} scripts in tools/"
for script in "${scripts[@]}"; do
  name=${script##*/}
  for help in --help -h; do
    status=0
    (cd /tmp && PATH=$tmp/bin "$tmp/bin/bash" "$script" "$help" >"$tmp/out" 2>"$tmp/err") || status=$?
    [[ $status == 0 ]] || fail "$name $help: status $status: $(cat "$tmp/err")"
    [[ -s $tmp/err ]] && fail "$name $help wrote to stderr (did it run something?): $(head -c 400 "$tmp/err")"
    [[ $(head -n 1 "$tmp/out") == "usage: tools/$name"* ]] || fail "$name $help: no usage line first: $(head -n 2 "$tmp/out")"
  done
  status=0
  (cd /tmp && PATH=$tmp/bin "$tmp/bin/bash" "$script" --no-such-option >"$tmp/out" 2>"$tmp/err") || status=$?
  [[ $status == 2 ]] || fail "$name --no-such-option: status $status, want 2: $(cat "$tmp/err")"
  [[ -s $tmp/out ]] && fail "$name --no-such-option wrote to stdout: $(head -c 400 "$tmp/out")"
  grep -q "^$name: unknown option '--no-such-option'" "$tmp/err" && grep -q "^usage: tools/$name" "$tmp/err" ||
    fail "$name --no-such-option: no usage on stderr: $(cat "$tmp/err")"
done
# test.sh --help leaves the logs of the last run as they are.
mkdir -p "$tmp/proj/tools" "$tmp/proj/build-logs"
cp "$src/tools/test.sh" "$src/tools/lib.sh" "$tmp/proj/tools/"
touch "$tmp/proj/build-logs/build.log"
bash "$tmp/proj/tools/test.sh" --help >/dev/null
[[ -f $tmp/proj/build-logs/build.log ]] || fail "test.sh --help removed build-logs/"

# ---- run.sh from /tmp ----------------------------------------------------------------
# A copy of the project's scripts and programs, as a user's clone with its build.
mkdir -p "$tmp/clone/tools" "$tmp/clone/build/app" "$tmp/clone/build/tools" "$tmp/bare/tools"
cp "$src/tools/run.sh" "$src/tools/lib.sh" "$tmp/clone/tools/"
cp "$src/tools/run.sh" "$src/tools/lib.sh" "$tmp/bare/tools/"
cp "$build/app/tolvane-mesh" "$tmp/clone/build/app/"
cp "$build/tools/tolvane-xwin" "$tmp/clone/build/tools/"
status=0
# What is checked here is the script. A sanitized build's program also
# checks for leaks as it ends, which the end-to-end tests do with the
# driver and the suppressions that needs (program_session.cpp): not here.
(cd /tmp && env -u DISPLAY -u WAYLAND_DISPLAY ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  timeout 120 bash "$tmp/clone/tools/run.sh" >"$tmp/out" 2>&1) || status=$?
[[ $status == 0 ]] || fail "run.sh from /tmp: status $status: $(cat "$tmp/out")"
grep -qx "run.sh: screenshot: $tmp/clone/build/screenshot-mesh.png" "$tmp/out" || fail "run.sh from /tmp: no screenshot line: $(cat "$tmp/out")"
[[ -s $tmp/clone/build/screenshot-mesh.png && $(png_size "$tmp/clone/build/screenshot-mesh.png") == 640x480 ]] ||
  fail "run.sh from /tmp: no 640x480 screenshot in the project's build/"
status=0
(cd /tmp && env -u DISPLAY -u WAYLAND_DISPLAY bash "$tmp/bare/tools/run.sh" points >"$tmp/out" 2>&1) || status=$?
[[ $status == 1 ]] || fail "run.sh from /tmp without a build: status $status, want 1"
grep -qF "no build directory $tmp/bare/build (build it first: bash $tmp/bare/tools/bootstrap.sh)" "$tmp/out" ||
  fail "run.sh from /tmp without a build gives other advice: $(cat "$tmp/out")"
status=0
(cd /tmp && bash "$tmp/bare/tools/run.sh" rings >"$tmp/out" 2>&1) || status=$?
[[ $status == 2 ]] && grep -q "^usage: tools/run.sh" "$tmp/out" || fail "run.sh rings: status $status: $(cat "$tmp/out")"

# ---- german-locale.sh says what it did ------------------------------------------------------
status=0
(cd /tmp && bash "$src/tools/german-locale.sh" >"$tmp/out" 2>&1) || status=$?
if [[ $(id -u) -eq 0 ]]; then
  [[ $status == 0 ]] && grep -Eq '^german-locale.sh: (generated de_DE.UTF-8|de_DE.UTF-8 is already generated)' "$tmp/out" ||
    fail "german-locale.sh as root: status $status: $(cat "$tmp/out")"
else
  grep -Eq '^german-locale.sh: (de_DE.UTF-8 is already generated|.*until root runs: bash tools/german-locale.sh)' "$tmp/out" ||
    fail "german-locale.sh as $(id -un): $(cat "$tmp/out")"
fi

# ---- test.sh --stress ----------------------------------------------------------------------
# In a copy of the project whose build is a stand-in: it says it started,
# then either waits (to be interrupted) or fails. stress-ng is a stand-in
# too, with a worker, each writing its pid.
cp "$src/tools/german-locale.sh" "$tmp/proj/tools/"
cat >"$tmp/proj/tools/bootstrap.sh" <<'STAGE'
#!/usr/bin/env bash
echo $$ >"$STAND_IN/build.pid"
[[ $STAND_IN_BUILD == fail ]] && exit 3
exec sleep 300
STAGE
mkdir -p "$tmp/stress-bin"
# Its worker is orphaned at once (its parent, a subshell, ends first), as a
# worker is whose parent went first: only its process group still ties it
# to stress-ng.
cat >"$tmp/stress-bin/stress-ng" <<'STRESS'
#!/usr/bin/env bash
(
  sleep 300 &
  echo $! >"$STAND_IN/worker.pid"
)
echo $$ >"$STAND_IN/stress.pid"
exec sleep 300
STRESS
chmod +x "$tmp/proj/tools/bootstrap.sh" "$tmp/stress-bin/stress-ng"

# stress_run BUILD SIGNAL WANT: test.sh --stress in the copy, in a process
# group of its own as a terminal's command is; SIGNAL (INT to the group, as
# Ctrl-C; TERM to test.sh alone; or none) once its build has started.
stress_run() {
  local how=$1 signal=$2 want=$3 pid status=0 i p
  export STAND_IN=$tmp/stand-in-$how-$signal STAND_IN_BUILD=$how
  mkdir -p "$STAND_IN"
  (
    trap - INT
    exec setsid env PATH="$tmp/stress-bin:$PATH" TOLVANE_STRESS_WORKERS=3 bash "$tmp/proj/tools/test.sh" --stress
  ) >"$STAND_IN/out" 2>&1 &
  pid=$!
  for ((i = 0; i < 300; i++)); do
    [[ -s $STAND_IN/build.pid && -s $STAND_IN/worker.pid ]] && break
    alive "$pid" || break
    sleep 0.1
  done
  [[ -s $STAND_IN/build.pid && -s $STAND_IN/worker.pid ]] || fail "test.sh --stress ($how, $signal): the build or stress-ng did not start: $(cat "$STAND_IN/out")"
  case $signal in
    INT) kill -INT -- "-$pid" ;;
    TERM) kill -TERM "$pid" ;;
  esac
  if ! wait_exit "$pid" 300; then
    fail "test.sh --stress ($how, $signal) still runs 30 s on"
    return
  fi
  [[ $status == "$want" ]] || fail "test.sh --stress ($how, $signal): status $status, want $want: $(cat "$STAND_IN/out")"
  for p in stress worker build; do
    [[ -s $STAND_IN/$p.pid ]] || continue
    wait_gone "$(cat "$STAND_IN/$p.pid")" 50 || fail "test.sh --stress ($how, $signal): the $p process still runs after it ended"
  done
  grep -q "stress-ng --cpu 3 is running beside the tests" "$STAND_IN/out" || fail "test.sh --stress ($how, $signal) did not say it started stress-ng"
  # Every log it names is there.
  for log in $(grep -o 'whole log: [^ ]*' "$STAND_IN/out" | cut -d' ' -f3); do
    [[ -f $log ]] || fail "test.sh --stress ($how, $signal) names a log that does not exist: $log"
  done
}
#          build  signal  status
stress_run wait   INT     130
stress_run wait   TERM    143
stress_run fail   none    1
grep -q "^test.sh: build: FAILED" "$tmp/stand-in-fail-none/out" || fail "the failed build is not named: $(cat "$tmp/stand-in-fail-none/out")"

finish "the scripts in tools/"

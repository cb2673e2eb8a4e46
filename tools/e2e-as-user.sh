#!/usr/bin/env bash
# Runs the end-to-end suite of a build once more as an ordinary user, as
# someone without root meets the programs: refused a raised priority (the
# priority box), with the tests that need root skipping and saying why.
#
#   tools/e2e-as-user.sh [build-dir] [user]     (as root; default: build tester)
#
# The user is created if missing (useradd -m). It runs its own copy of what
# the suite needs (the test programs, both programs, tolvane-xwin and
# tools/run.sh) in a private folder, so root's build tree stays as it is and
# nothing is rebuilt. The tests run in parallel shards.
set -euo pipefail
cd "$(dirname "$0")/.."
me=${0##*/}
build=${1:-build}
user=${2:-tester}

if [[ $(id -u) -ne 0 ]]; then
  echo "$me: run as root: it makes the user and runs the tests as that user" >&2
  exit 1
fi
for f in app/tolvane-mesh app/tolvane-points tools/tolvane-xwin tests/e2e/tolvane_e2e_programs \
  tests/e2e/tolvane_xharness_selftest; do
  [[ -x $build/$f ]] || { echo "$me: $build/$f is missing (build first)" >&2; exit 1; }
done
if ! id -u "$user" >/dev/null 2>&1; then
  useradd -m -s /bin/bash "$user"
  echo "$me: created the user $user"
fi

stage=$(mktemp -d "/tmp/tolvane-e2e-$user.XXXXXX")
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage"/build/{app,tools,tests/e2e} "$stage"/src/tools "$stage"/artifacts "$stage"/logs
cp "$build"/app/tolvane-mesh "$build"/app/tolvane-points "$stage"/build/app/
cp "$build"/tools/tolvane-xwin "$stage"/build/tools/
cp "$build"/tests/e2e/tolvane_e2e_programs "$build"/tests/e2e/tolvane_xharness_selftest "$build"/tests/e2e/test-seat.so \
  "$stage"/build/tests/e2e/
cp tools/run.sh "$stage"/src/tools/
chmod 755 "$stage"
chown -R "$user:" "$stage"

shards=$(nproc)
((shards > 8)) && shards=8
echo "$me: the end-to-end suite as $user (uid $(id -u "$user")), $shards shards per test program"
cd "$stage"
pids=()
logs=()
for test in tolvane_xharness_selftest tolvane_e2e_programs; do
  for ((i = 0; i < shards; i++)); do
    log=$stage/logs/$test-$i.log
    runuser -u "$user" -- env -u DISPLAY -u WAYLAND_DISPLAY -u XAUTHORITY -u TMPDIR \
      GTEST_TOTAL_SHARDS="$shards" GTEST_SHARD_INDEX="$i" \
      TOLVANE_MESH_BIN="$stage/build/app/tolvane-mesh" TOLVANE_POINTS_BIN="$stage/build/app/tolvane-points" \
      TOLVANE_XWIN_BIN="$stage/build/tools/tolvane-xwin" TOLVANE_WESTON_TEST_SEAT="$stage/build/tests/e2e/test-seat.so" \
      TOLVANE_E2E_SOURCE_DIR="$stage/src" TOLVANE_E2E_BINARY_DIR="$stage/build" \
      TOLVANE_E2E_ARTIFACTS="$stage/artifacts" \
      "$stage/build/tests/e2e/$test" >"$log" 2>&1 &
    pids+=($!)
    logs+=("$log")
  done
done
failed=0
for k in "${!pids[@]}"; do
  if ! wait "${pids[$k]}"; then
    failed=1
    echo "---- ${logs[$k]##*/}" >&2
    cat "${logs[$k]}" >&2
  fi
done
# gtest's lines for each test that ran: "[       OK ] Name (12 ms)", and for
# a skipped one its reason, then "[  SKIPPED ] Name (0 ms)".
done_re=' \([0-9]+ ms\)$'
passed=$(cat "$stage"/logs/*.log | grep -Ec "^\[       OK \].*$done_re" || true)
skipped=$(cat "$stage"/logs/*.log | grep -Ec "^\[  SKIPPED \].*$done_re" || true)
grep -h -E -B1 "^\[  SKIPPED \].*$done_re" "$stage"/logs/*.log | grep -Ev '^\[  SKIPPED \]|^--$' |
  sort | uniq -c | sed "s/^ */$me: skipped, /" || true
if ((failed)); then
  echo "$me: FAILED as $user ($passed passed, $skipped skipped)" >&2
  exit 1
fi
echo "$me: all passed as $user ($passed passed, $skipped skipped)"

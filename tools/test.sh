#!/usr/bin/env bash
# Builds tolvane and runs every test, in stages that each run whatever the
# others did:
#
#   build          the normal build (tools/bootstrap.sh) and its unit and
#                  end-to-end suites
#   e2e as tester  the end-to-end suite once more as the ordinary user
#                  tester (tools/e2e-as-user.sh; as root only)
#   browser        the pages built with emscripten, in wasm and in headless
#                  Chromium (tools/web-checks.sh)
#   sanitized      the same suites built with AddressSanitizer and
#                  UndefinedBehaviorSanitizer, in build-sanitize
#
#   tools/test.sh            (as root on a fresh Debian 12 machine: installs
#                             what is missing first; as any other user once
#                             root has installed the packages)
#   tools/test.sh --stress   the same on a busy machine: first starts
#                             stress-ng with four busy processes a CPU
#                             (TOLVANE_STRESS_WORKERS sets how many), and
#                             stops them as it ends, however it ends
#
# Quiet while things pass: one line per stage. A failed test's own output is
# printed as the stage ends; each stage's whole output is in
# build-logs/STAGE.log. The last lines are a table of the stages (passed,
# failed with the names of the failed tests, skipped with each reason,
# time). The status is 1 if any test or
# stage failed, and a stage in which no test passed has failed.
#
# ctest's parallel level is CTEST_PARALLEL_LEVEL (default: the number of CPUs).
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
source tools/lib.sh
options --stress -- "$@"
stress=0
for arg in "$@"; do
  case $arg in
    --stress) stress=1 ;;
    *) usage_error "unknown argument '$arg'" ;;
  esac
done

jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
logs=$PWD/build-logs

# ---- the busy processes (--stress) ---------------------------------------------
# stress-ng's workers run beside every stage; they stop as the script ends,
# by its own end, a Ctrl-C or a SIGTERM (stop_started, from the EXIT trap and
# lib.sh's signal traps), and the status stays the tests'.
if ((stress)); then
  workers=${TOLVANE_STRESS_WORKERS:-$((4 * $(nproc)))}
  [[ $workers =~ ^[1-9][0-9]*$ ]] || usage_error "TOLVANE_STRESS_WORKERS must be a whole number above 0"
  command -v stress-ng >/dev/null || ensure_packages stress-ng
  # In a session of its own, so that its workers are one process group,
  # which a Ctrl-C does not reach and which ends as a whole, even a worker
  # whose parent went first.
  setsid stress-ng --cpu "$workers" --quiet </dev/null &
  stress_pid=$!
  stop_stress() {
    local i
    kill -TERM -- "-$stress_pid" 2>/dev/null || return 0
    for ((i = 0; i < 50; i++)); do
      kill -0 -- "-$stress_pid" 2>/dev/null || return 0
      sleep 0.1
    done
    kill -KILL -- "-$stress_pid" 2>/dev/null || true
  }
  trap 'stop_stress; stop_started' EXIT
  say "stress-ng --cpu $workers is running beside the tests (pid $stress_pid)"
fi

rm -rf "$logs"
mkdir -p "$logs"

stages=() rows=() reasons=() failed_tests=() any_failed=0

# elapsed SECONDS: "1m05s".
elapsed() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }

# record NAME PASSED FAILED SKIPPED SECONDS STATUS REASONS: one row of the
# table. A stage whose command failed, or in which no test passed, has
# failed even where no single test did.
record() {
  local name=$1 passed=$2 failed=$3 skipped=$4 seconds=$5 status=$6 why=$7 note='' whole_log=''
  # A stage that did not run wrote no log.
  [[ ! -f $log ]] || whole_log=$log
  if ((status != 0 && failed == 0)); then
    failed=1
    note=" (the stage itself failed, status $status)"
  fi
  if ((passed == 0 && failed == 0)); then
    failed=1
    note=" (no test passed)"
  fi
  ((failed == 0)) || any_failed=1
  stages+=("$name")
  rows+=("$(printf '%-14s %7s %7s %8s %8s' "$name" "$passed" "$failed" "$skipped" "$(elapsed "$seconds")")")
  reasons+=("$why")
  failed_tests+=("$( ((failed == 0)) || [[ ! -f $log ]] || failed_names "$log")")
  if ((failed)); then
    say "$name: FAILED: $passed passed, $failed failed, $skipped skipped$note ($(elapsed "$seconds"))${whole_log:+; whole log: $whole_log}" >&2
  else
    say "$name: $passed passed, $skipped skipped ($(elapsed "$seconds"))"
  fi
}

# ctest_stage NAME DIR [ENV...]: runs the tests of build DIR, output to the
# stage's log; prints the failed tests' output; sets passed failed skipped
# and status.
run_ctest() {
  local log=$1 dir=$2
  shift 2
  status=0
  run env "$@" ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" >>"$log" 2>&1 || status=$?
  read -r passed failed skipped < <(ctest_tally "$log")
  if ((failed)); then
    failed_outputs "$log" >&2
  fi
}

skip_lines() { skip_reasons "$1" | sed 's/^ *\([0-9]*\) /\1 /'; }

# ---- build ------------------------------------------------------------------
start=$SECONDS
log=$logs/build.log
built=0
# The locale tests need a German locale; generate it once. Without it they
# are skipped, or fail when CI is set.
if run tools/bootstrap.sh build >"$log" 2>&1 && run tools/german-locale.sh >>"$log" 2>&1; then
  built=1
  run_ctest "$log" build
  record build "$passed" "$failed" "$skipped" $((SECONDS - start)) "$status" \
    "$(skip_lines build/Testing/Temporary/LastTest.log)"
else
  status=$?
  tail -n 40 "$log" >&2
  record build 0 1 0 $((SECONDS - start)) "$status" "the build failed"
fi

# ---- the end-to-end suite as an ordinary user ---------------------------------
start=$SECONDS
log=$logs/e2e-as-tester.log
if [[ $(id -u) -ne 0 ]]; then
  stages+=("e2e as tester")
  rows+=("$(printf '%-14s %7s %7s %8s %8s' "e2e as tester" - - all 0m00s)")
  reasons+=("not run: it needs root to run the suite as the user tester (this run is already as $(id -un))")
  failed_tests+=("")
  say "e2e as tester: skipped (not root; this run is as $(id -un))"
elif ((built)); then
  status=0
  CTEST_PARALLEL_LEVEL=$jobs run tools/e2e-as-user.sh build tester >"$log" 2>&1 || status=$?
  read -r passed failed skipped < <(ctest_tally "$log")
  ((failed == 0)) || failed_outputs "$log" >&2
  record "e2e as tester" "$passed" "$failed" "$skipped" $((SECONDS - start)) "$status" \
    "$(sed -n 's/^e2e-as-user\.sh: skipped, *//p' "$log")"
else
  record "e2e as tester" 0 0 0 0 1 "not run: the build failed"
fi

# ---- the browser pages --------------------------------------------------------
# One row for the wasm unit tests and the script's own checks, and one per
# browser engine for the page tests (node --test, once per user and engine,
# each after web-checks.sh's line "page tests: ENGINE, as USER"), and one
# for the pages built with emscripten's assertions ("page tests: checked").
start=$SECONDS
log=$logs/browser.log
engines=(chromium firefox checked)
engine_row() { [[ $1 == checked ]] && echo "  checked, in chromium" || echo "  in $1"; }
if ((built)); then
  status=0
  run tools/web-checks.sh >"$log" 2>&1 || status=$?
  # The wasm unit tests (ctest), and the script's own checks, each a
  # "FAIL:" line when it fails.
  read -r passed failed skipped < <(ctest_tally "$log")
  checks=$(grep -c ': FAIL: ' "$log" || true)
  failed=$((failed + checks))
  if ((failed || status)); then
    failed_outputs "$log" >&2
    grep -E '^not ok |: FAIL: ' "$log" >&2 || true
  fi
  record browser "$passed" "$failed" "$skipped" $((SECONDS - start)) "$status" \
    "$(skip_lines build-web/Testing/Temporary/LastTest.log)"
  for engine in "${engines[@]}"; do
    read -r np nf ns < <(awk -v engine="$engine" '/: page tests: [a-z]+, as /{on = ($4 == engine",")}
      on && /^# pass /{p+=$3} on && /^# fail /{f+=$3} on && /^# skipped /{s+=$3} END{print p+0, f+0, s+0}' "$log")
    why=$(awk -v engine="$engine" '/: page tests: [a-z]+, as /{on = ($4 == engine",")} on' "$log" |
      grep -E '^ *ok .* # SKIP' | sed 's/.* # SKIP *//' | sort | uniq -c | sed 's/^ *//')
    record "$(engine_row "$engine")" "$np" "$nf" "$ns" $((SECONDS - start)) 0 "$why"
  done
else
  record browser 0 0 0 0 1 "not run: the build failed"
  for engine in "${engines[@]}"; do record "$(engine_row "$engine")" 0 0 0 0 1 "not run: the build failed"; done
fi

# ---- the sanitized build ---------------------------------------------------------
start=$SECONDS
log=$logs/sanitized.log
if run cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOLVANE_SANITIZE=ON >"$log" 2>&1 &&
  run cmake --build build-sanitize >>"$log" 2>&1; then
  # A sanitized Debian build runs the programs several times slower; the
  # end-to-end tests' waiting limits stretch by as much.
  run_ctest "$log" build-sanitize \
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    TOLVANE_E2E_TIMEOUT_SCALE="${TOLVANE_E2E_TIMEOUT_SCALE:-3}"
  record sanitized "$passed" "$failed" "$skipped" $((SECONDS - start)) "$status" \
    "$(skip_lines build-sanitize/Testing/Temporary/LastTest.log)"
else
  status=$?
  tail -n 40 "$log" >&2
  record sanitized 0 1 0 $((SECONDS - start)) "$status" "the sanitized build failed"
fi

# ---- the summary ----------------------------------------------------------------
printf '\n%-14s %7s %7s %8s %8s\n' stage passed failed skipped time
for i in "${!stages[@]}"; do
  echo "${rows[$i]}"
  [[ -z ${failed_tests[$i]} ]] || sed "s/^/    failed: /" <<<"${failed_tests[$i]}"
  [[ -z ${reasons[$i]} ]] || sed 's/^/    skipped: /' <<<"${reasons[$i]}"
done
if ((any_failed)); then
  echo "FAILED (whole logs in $logs)"
  exit 1
fi
echo "all stages passed (logs in $logs)"

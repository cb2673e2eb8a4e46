#!/usr/bin/env bash
# Checks tools/lib.sh where the scripts lean on it: the tally of a real ctest
# run (a run in which nothing passed must be told from one that passed), the
# reasons of skipped tests as ctest logs them, the package check that counts
# a package waiting for its dpkg triggers as installed and names a package job
# that is running, and `alive` on a process that ends while it looks.
#
#   lib_test.sh SOURCE_DIR
set -euo pipefail
source "${1:?SOURCE_DIR}/tools/lib.sh"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-lib-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# expect WHAT GOT WANT
expect() { [[ $2 == "$3" ]] || fail "$1: got \"$2\", want \"$3\""; }

# ---- ctest_tally and skip_reasons, on what ctest really prints and logs ----
# run_ctest NAME TEST...: a ctest folder whose tests pass (pass), skip as a
# GoogleTest test does (skip:REASON) or fail (fail); ctest's output in
# $tmp/NAME.out.
run_ctest() {
  local dir=$tmp/$1 t i=0
  shift
  mkdir -p "$dir"
  for t in "$@"; do
    i=$((i + 1))
    case $t in
      pass) echo "add_test(t$i true)" ;;
      fail) echo "add_test(t$i false)" ;;
      skip:*)
        printf 'add_test(t%d printf "%%s\\\\n" "[ RUN      ] A.T%d" "a_test.cpp:%d: Skipped" "%s" "" "[  SKIPPED ] A.T%d (0 ms)")\n' \
          "$i" "$i" "$i" "${t#skip:}" "$i"
        printf 'set_tests_properties(t%d PROPERTIES SKIP_REGULAR_EXPRESSION "\\\\[  SKIPPED \\\\]")\n' "$i"
        ;;
    esac
  done >"$dir/CTestTestfile.cmake"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error >"$dir.out" 2>&1 || true
}

run_ctest mixed pass skip:"needs root: to run it as another user" pass skip:"needs root: to run it as another user" \
  skip:"de_DE.UTF-8 is not generated" fail
expect "tally of 2 passed, 1 failed, 3 skipped" "$(ctest_tally "$tmp/mixed.out")" "2 1 3"
expect "skip reasons" "$(skip_reasons "$tmp/mixed/Testing/Temporary/LastTest.log" | sed 's/^ *//')" \
  "2 needs root: to run it as another user"$'\n'"1 de_DE.UTF-8 is not generated"

# The failed test's own output, and nothing of the tests that passed or
# skipped around it.
failed=$(failed_outputs "$tmp/mixed.out")
expect "the failed test's output" "$(grep -c 'Test *#6: t6 .*\*\*\*Failed' <<<"$failed")/$(grep -c 'Test *#[1-5]:' <<<"$failed")" "1/0"
expect "the failed test's name" "$(failed_names "$tmp/mixed.out")" "t6"
# node's test runner: the failed test, not the suite that fails with it.
printf '%s\n' "    not ok 2 - draws" "      ---" "      failureType: 'testCodeFailure'" "      ..." \
  "    ok 3 - closes" "not ok 1 - page" "  ---" "  failureType: 'subtestsFailed'" "  ..." >"$tmp/node.out"
expect "node's failed test" "$(failed_names "$tmp/node.out")" "draws"
run_ctest all-skipped skip:"needs root: a" skip:"needs root: b"
expect "tally when every test skipped" "$(ctest_tally "$tmp/all-skipped.out")" "0 0 2"
run_ctest none
expect "tally when no test ran" "$(ctest_tally "$tmp/none.out")" "0 0 0"

# ---- the package check and a busy package manager ------------------------------
# A stand-in dpkg-query that answers with the states named in $STATE ("ARCH
# STATE" a line, as asked), and an `id` that says we are an ordinary user.
native=$(dpkg --print-architecture)
mkdir -p "$tmp/bin"
printf '#!/bin/sh\nprintf "%%b" "$STATE"\n' >"$tmp/bin/dpkg-query"
printf '#!/bin/sh\necho 1000\n' >"$tmp/bin/id"
chmod +x "$tmp/bin/dpkg-query" "$tmp/bin/id"
# Installed: configured, waiting for triggers, an "all" package, and this
# machine's one beside another architecture's (multiarch).
for state in "$native installed" "$native triggers-pending" "$native triggers-awaited" "all installed" \
  "arm64 installed\n$native installed" "$native installed\ni386 not-installed"; do
  out=$(PATH=$tmp/bin:$PATH STATE=$state bash -c "source '$1/tools/lib.sh'; ensure_packages somepackage; echo done" 2>&1) || true
  expect "a package in state $state" "$out" "done"
done
for state in "$native not-installed" "$native half-configured" "$native unpacked" "arm64 installed" \
  "i386 installed\n$native config-files"; do
  status=0
  out=$(PATH=$tmp/bin:$PATH STATE=$state bash -c "source '$1/tools/lib.sh'; ensure_packages somepackage; echo done" 2>&1) ||
    status=$?
  expect "status for a package in state $state, as an ordinary user" "$status" 1
  [[ $out == *"missing packages: somepackage."*"when run as root"*"apt-get install"*" somepackage"* ]] ||
    fail "state $state: $out"
done

# A package job running meanwhile (a process named dpkg) is named, with its pid.
cp "$(command -v sleep)" "$tmp/dpkg"
"$tmp/dpkg" 30 &
job=$!
out=$(PATH=$tmp/bin:$PATH STATE="$native not-installed" bash -c "source '$1/tools/lib.sh'; ensure_packages somepackage" 2>&1) || true
kill "$job"
wait "$job" 2>/dev/null || true
[[ $out == *"a package job is running now: "*"dpkg (pid $job)"* ]] || fail "a running dpkg is not named: $out"

# ---- alive: a process that ends, is a zombie, is reaped -------------------------
sleep 0.3 &
pid=$!
alive "$pid" || fail "alive: a running sleep is not alive"
errors=$( (sleep 0.5; for _ in $(seq 50); do alive "$pid" || true; done) 2>&1)
alive "$pid" && fail "alive: an ended child (a zombie) is alive"
wait "$pid"
alive "$pid" && fail "alive: a reaped child is alive"
expect "what alive prints" "$errors" ""
alive "" && fail "alive: an empty pid is alive"

finish lib.sh

#!/usr/bin/env bash
# tests/repeat.sh counts as it says: a script that fails every other run,
# four runs two at a time, gives two of four passed and status 1, and the
# logs of the two failed runs alone are kept; a bad command line gives 2.
set -euo pipefail
repeat="$(dirname "$0")/repeat.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Fails on its second, fourth, ... run, whichever process runs it.
cat >"$work/alternate.sh" <<'SCRIPT'
exec 9>>"$1/count"
flock 9
runs=$(wc -l <"$1/count")
echo run >&9
echo "run $runs"
((runs % 2 == 0)) || { echo "FAIL: an odd run"; exit 1; }
SCRIPT
rc=0
out=$(VELMORA_REPEAT_LOGS="$work/logs" bash "$repeat" 4 2 "$work/alternate.sh" "$work") || rc=$?
((rc == 1)) || fail "repeat.sh gave $rc with failed runs, not 1: $out"
grep -qx "$work/alternate.sh: 2 of 4 passed, 2 at once; logs of the failed runs in $work/logs" <<<"$out" ||
  fail "its last line: $(tail -n 1 <<<"$out")"
(($(grep -c 'FAILED with 1 after .*: FAIL: an odd run' <<<"$out") == 2)) || fail "its lines on the failed runs: $out"
logs=$(find "$work/logs" -name '*.log' | wc -l)
((logs == 2)) || fail "$logs logs kept, not the 2 of the failed runs"
rc=0
bash "$repeat" 0 2 "$work/alternate.sh" 2>/dev/null || rc=$?
((rc == 2)) || fail "a run count of 0 gave $rc, not 2"
echo "# 4 runs, 2 at once, of a script that fails every other run: 2 passed, status 1, 2 logs kept"
echo "PASS"

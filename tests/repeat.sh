#!/usr/bin/env bash
# Runs one test script many times, several at once, as a loaded CI machine
# runs it, to find the failures that come once in a while. Each run is the
# script as the test command runs it, with its own scratch folder, display
# and (for the Windows tests) fresh prefix; the log of every run that
# failed is kept.
#   tests/repeat.sh RUNS AT_ONCE SCRIPT [ARGS...]
# for example
#   tests/repeat.sh 20 4 tests/windows/installer.sh build-windows
# Prints a line a run and, at the end, how many passed; exits 1 if any
# failed. Logs go to $VELMORA_REPEAT_LOGS (a new folder under /tmp when
# unset), which is printed.
set -euo pipefail
if (($# < 3)) || ! [[ $1 =~ ^[1-9][0-9]*$ && $2 =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: tests/repeat.sh RUNS AT_ONCE SCRIPT [ARGS...]" >&2
  exit 2
fi
runs=$1 at_once=$2 script=$3
shift 3
[[ -f $script ]] || { echo "repeat: no script $script" >&2; exit 2; }
logs=${VELMORA_REPEAT_LOGS:-$(mktemp -d /tmp/velmora-repeat.XXXXXX)}
mkdir -p "$logs"

# one N: run number N, its log in $logs/N.log, its status in $logs/N.rc.
one() {
  local n=$1 begun rc=0
  shift
  begun=$(date +%s)
  bash "$script" "$@" >"$logs/$n.log" 2>&1 || rc=$?
  echo "$rc $(($(date +%s) - begun))" >"$logs/$n.rc"
}

running=0
for ((n = 1; n <= runs; n++)); do
  if ((running >= at_once)); then
    wait -n || true
    running=$((running - 1))
  fi
  (one "$n" "$@") &
  running=$((running + 1))
done
wait || true

failed=0
for ((n = 1; n <= runs; n++)); do
  read -r rc took <"$logs/$n.rc"
  if ((rc == 0)); then
    echo "run $n: passed in $took s"
    rm -f "$logs/$n.log"
  else
    failed=$((failed + 1))
    echo "run $n: FAILED with $rc after $took s: $(grep -m1 '^FAIL' "$logs/$n.log" || tail -n1 "$logs/$n.log")"
  fi
  rm -f "$logs/$n.rc"
done
echo "$script: $((runs - failed)) of $runs passed, $at_once at once; logs of the failed runs in $logs"
((failed == 0))

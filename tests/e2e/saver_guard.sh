#!/usr/bin/env bash
# One full-screen run at a time; a failed or killed start never keeps the
# guard; many starts in a row each run until ended.
source "$(dirname "$0")/lib.sh"
start_xvfb 640x480x24

launch /s
first=$PID
wait_for_saver
rc=0
timeout 10 "$VELMORA" /s || rc=$?
[[ $rc == 255 ]] || fail "second /s gave $rc, expected 255"
alive "$first" || fail "the first run ended"
shows_balls || fail "the first run stopped drawing"
note "second /s: 255 at once, first still running"
press Escape
expect_exit "$first" 0 10

# Without a display the start fails and gives the guard back.
rc=0
env -u DISPLAY timeout 10 "$VELMORA" /s || rc=$?
[[ $rc == 255 ]] || fail "/s without a display gave $rc, expected 255"
note "/s without a display: 255"

# A run killed outright leaves no lock behind.
launch /s
wait_for_saver
kill -9 "$PID"
wait "$PID" 2>/dev/null || true
note "killed a run with SIGKILL"

# Twenty starts in a row: each runs until it is ended, never ends by itself.
for i in $(seq 20); do
  launch /s
  wait_for_saver
  sleep 0.2
  alive "$PID" || fail "start $i ended by itself"
  press Escape
  expect_exit "$PID" 0 10
done
note "20 starts in a row each ran until ESC"
echo "PASS"

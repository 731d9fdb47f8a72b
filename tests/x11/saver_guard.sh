#!/usr/bin/env bash
# One full-screen run at a time; a failed or killed start never keeps the
# guard; many starts in a row each run until ended.
source "$(dirname "$0")/../lib.sh"
start_xvfb 640x480x24

launch /s
first=$PID
wait_for_saver
refused 'another full-screen run holds the guard' "$VELMORA" /s
alive "$first" || fail "the first run ended"
shows_balls || fail "the first run stopped drawing"
note "second /s: 255 at once, first still running"
escape_ends "$first"
expect_exit "$first" 0 10

# Without a display the start fails, says so and gives the guard back.
refused 'no X display: DISPLAY is not set' env -u DISPLAY "$VELMORA" /s
refused 'cannot open the X display :65000' env DISPLAY=:65000 "$VELMORA" /s
note "/s without a display, or with one that is not there: 255 and the reason"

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
  escape_ends "$PID"
  expect_exit "$PID" 0 10
done
note "20 starts in a row each ran until ESC"
echo "PASS"

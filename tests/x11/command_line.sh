#!/usr/bin/env bash
# Requests that are no request end at once with 0 and show nothing; the
# forms of the full-screen request all start it.
source "$(dirname "$0")/../lib.sh"
start_xvfb 640x480x24

for line in "//s" "-/s" "" "/" "-" "b" "/d" "/o" "q" "r" "/x" "z" "1" "?" "/Zebra"; do
  rc=0
  # shellcheck disable=SC2086
  timeout 10 "$VELMORA" $line || rc=$?
  [[ $rc == 0 ]] || fail "'$line' gave $rc"
done
windows=$(xdotool search --name . 2>/dev/null | wc -l || true)
[[ $windows == 0 ]] || fail "a request that is none left $windows windows"
note "no-request lines: exit 0, no window"

for line in "/s" "-s" "s" "S" "/Save"; do
  launch $line
  wait_for_saver
  escape_ends "$PID"
  expect_exit "$PID" 0 10
  note "'$line' started the full-screen run"
done
echo "PASS"

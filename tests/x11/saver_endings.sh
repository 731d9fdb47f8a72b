#!/usr/bin/env bash
# Each way a user ends the full-screen run gives exit code 0.
source "$(dirname "$0")/../lib.sh"
start_xvfb 640x480x24

end_by_escape() { press Escape; }
end_by_one_pixel() { xdotool mousemove_relative -- 1 0; }
end_by_button_held() { xdotool mousedown 1; sleep 0.3; xdotool mouseup 1; }
# A tap: press and release in one go, as tap-to-click sends them.
end_by_tap() { xdotool click 1; }
end_by_switch_away() {
  start_host 100 80
  xdotool windowfocus "$host"
}

for way in escape one_pixel button_held tap tap tap switch_away; do
  launch /s
  wait_for_saver
  # Still running when nothing is done.
  sleep 0.3
  alive "$PID" || fail "$way: ended on its own"
  "end_by_$way"
  expect_exit "$PID" 0 10
  note "$way: exit code 0"
  if [[ $way == switch_away ]]; then kill "$HOST_PID" 2>/dev/null || true; fi
done
echo "PASS"

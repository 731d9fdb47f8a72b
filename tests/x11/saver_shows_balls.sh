#!/usr/bin/env bash
# /s shows shaded balls that move; UP and DOWN change them without ending
# the run; ESC ends it with 0.
source "$(dirname "$0")/../lib.sh"
start_xvfb 640x480x24

launch /s
wait_for_saver
screenshot "$E2E_TMP/first.png"
lit=$(lit_pixels "$E2E_TMP/first.png")
n=$(colours "$E2E_TMP/first.png")
note "first frame: $lit lit pixels, $n colours"
((lit > 2000)) || fail "only $lit lit pixels"
((n > 20)) || fail "only $n colours"
[[ $(identify -format '%wx%h' "$E2E_TMP/first.png") == 640x480 ]] || fail "picture is not 640x480"

sleep 0.5
screenshot "$E2E_TMP/later.png"
diff=$(compare -metric AE "$E2E_TMP/first.png" "$E2E_TMP/later.png" null: 2>&1 || true)
note "pixels changed after 0.5 s: $diff"
((${diff%% *} > 100)) || fail "the balls did not move"

# Ten presses of UP give more lit pixels; the run goes on.
for _ in $(seq 10); do press Up; done
sleep 0.5
alive "$PID" || fail "UP ended the run"
for _ in $(seq 30); do press Down; done
sleep 0.5
alive "$PID" || fail "DOWN ended the run"
screenshot "$E2E_TMP/empty.png"
note "after removing every ball: $(lit_pixels "$E2E_TMP/empty.png") lit pixels"
(($(lit_pixels "$E2E_TMP/empty.png") == 0)) || fail "DOWN did not remove every ball"
press a
sleep 0.3
alive "$PID" || fail "another key ended the run"

escape_ends "$PID"
expect_exit "$PID" 0 10
echo "PASS"

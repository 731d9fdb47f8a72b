#!/usr/bin/env bash
# What ends velmora-wayland, and what does not, under a headless sway: a
# key (wtype), a pointer motion, a click and a scroll (a virtual pointer
# of ours) each end it with 0; its surfaces mapping under the pointer (the
# pointer's entry) does not. swayidle starts it after a second of idleness,
# and a key ends it.
source "$(dirname "$0")/lib.sh"
start_sway 1280x720
now_ms() { date +%s%3N; }

# A pointer there before the saver maps, so that the pointer enters its
# surface as the surface appears.
(exec_as_wl_user "$WL_HOME/wl_input" hold 600 >/dev/null 2>&1) &
HOLDER=$!
E2E_PIDS+=("$HOLDER")

# ends_on WHAT COMMAND...: a fresh run, showing its balls, ends with 0 on
# what the command does.
ends_on() {
  local what=$1 sent
  shift
  vw_start
  wait_for 30 "the saver's balls" lit HEADLESS-1
  alive "$PID" || fail "velmora-wayland ended before $what: $(cat "$E2E_TMP/vw.err")"
  as_wl_user "$@" || fail "$* failed"
  sent=$(now_ms)
  expect_exit "$PID" 0 10
  note "$what: 0, $(($(now_ms) - sent)) ms after the input's command returned"
}

# Mapping under the pointer is no input.
vw_start
wait_for 30 "the saver's balls" lit HEADLESS-1
sleep 2
alive "$PID" || fail "velmora-wayland ended with no input: $(cat "$E2E_TMP/vw.err")"
note "its surface mapped under the pointer: still running 2 s later"
as_wl_user "$WL_HOME/wl_input" motion 40 25
expect_exit "$PID" 0 10
note "then a pointer motion: 0"

ends_on "a key" wtype -s 300 a
ends_on "a click" "$WL_HOME/wl_input" click
ends_on "a scroll" "$WL_HOME/wl_input" scroll

# From an idle daemon, as the README has it.
(exec_as_wl_user swayidle -w timeout 1 "$VW" >"$E2E_TMP/swayidle.log" 2>&1) &
IDLE=$!
E2E_PIDS+=("$IDLE")
begun=$(now_ms)
wait_for 30 "swayidle to start velmora-wayland" running "$VW"
wait_for 30 "the saver's balls" lit HEADLESS-1
note "swayidle -w timeout 1: velmora-wayland up $(($(now_ms) - begun)) ms after swayidle started"
as_wl_user wtype -s 300 a
wait_for 10 "a key to end the run that swayidle started" bash -c "! pgrep -u $WL_USER -xf '$VW'"
alive "$IDLE" || fail "swayidle ended"
note "a key ended it; swayidle goes on"
echo "PASS"

#!/usr/bin/env bash
# What ends velmora-wayland, and what does not, under a headless sway: a
# key (wtype), a pointer motion, a click and a scroll (a virtual pointer
# of ours) each end it with 0; its surfaces mapping under the pointer (the
# pointer's entry) does not. Devices that come and go: a keyboard or a
# pointer that appears after the start, or goes and comes back (a mouse
# asleep, then woken), still ends it; so does the first key of a keyboard
# that appears with it (it arrives among the keys held at the keyboard's
# entry), and a motion that crosses from one output to the next (a leave
# and an entry, no motion). (swayidle's start, as the README has it, is
# locker.sh's.)
source "$(dirname "$0")/lib.sh"
start_sway 1280x720

# vw_running: a fresh run, showing its balls. The last run's go first: a
# screenshot may show its last frame a moment after it ended.
no_discs() { ! shows_discs HEADLESS-1; }
vw_running() {
  wait_for 30 "the last run's balls to go" no_discs
  vw_start "$@"
  wait_for 30 "the saver's balls" shows_discs HEADLESS-1
  alive "$PID" || fail "velmora-wayland ended before its input: $(cat "$E2E_TMP/vw.err")"
}
# still_running WHAT: the run goes on after what was done.
still_running() {
  sleep 0.5
  alive "$PID" || fail "velmora-wayland ended on $1: $(cat "$E2E_TMP/vw.err")"
}

# Devices that come and go, before any pointer is there for good. Each
# device stays a second before it is used: the saver takes its keyboard
# or pointer when the seat says it came, and what is sent before then
# reaches no object of the saver's.
vw_running
as_wl_user wtype ""
still_running "a keyboard that came and went with no key"
as_wl_user wtype -s 1000 a
expect_exit "$PID" 0 10
note "a keyboard that came and went, then came back with a key: 0"

vw_running
# Down from the keyboard's first moment, before the saver has it.
as_wl_user wtype -P a -s 1000 -p a
expect_exit "$PID" 0 10
note "a keyboard that appears with its first key down (the key held at its entry): 0"

# pointer_back WHAT: a pointer comes to stay (its own process), and a
# second later another moves it.
pointer_back() {
  (exec_as_wl_user "$WL_HOME/wl_input" hold 20 >/dev/null 2>&1) &
  local holder=$!
  E2E_PIDS+=("$holder")
  sleep 1.5
  still_running "$1"
  as_wl_user "$WL_HOME/wl_input" motion 5 5
  expect_exit "$PID" 0 10
  kill "$holder" 2>/dev/null || true
  wait "$holder" 2>/dev/null || true
}
vw_running
pointer_back "a pointer that first appeared after the start"
note "a pointer that first appears after the start, then moves: 0"

vw_running
as_wl_user "$WL_HOME/wl_input" hold 1
still_running "a pointer that came and went"
pointer_back "a pointer that came back"
note "a pointer that went (a mouse asleep) and came back (woken), then moves: 0"

# A pointer there before the saver maps, so that the pointer enters its
# surface as the surface appears.
(exec_as_wl_user "$WL_HOME/wl_input" hold 600 >/dev/null 2>&1) &
HOLDER=$!
E2E_PIDS+=("$HOLDER")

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

# A motion across to the next output: the pointer leaves one output's
# surface and enters the other's, with no motion event on either.
swaymsg_ create_output
swaymsg_ output HEADLESS-2 mode 800x600 position 1280 0
vw_running
wait_for 30 "the saver's balls on the second output" lit HEADLESS-2
still_running "the second output's surface mapping"
as_wl_user "$WL_HOME/wl_input" motion 1400 0
expect_exit "$PID" 0 10
note "a motion across to the next output: 0"
swaymsg_ output HEADLESS-2 disable

echo "PASS"

#!/usr/bin/env bash
# velmora-wayland's refusals and its end when the compositor goes: each a
# status and one line on standard error that starts with the program's
# name. No WAYLAND_DISPLAY, or nobody answering there: 255. A compositor
# without layer-shell (weston): 255, naming the kinds that have it. An
# option it can't read: 2. sway killed while it runs: 255 within a second,
# and nothing of it left running.
source "$(dirname "$0")/lib.sh"
now_ms() { date +%s%3N; }

# says STATUS REASON COMMAND...: the command, as the user, ends within ten
# seconds with STATUS and one line that starts with the program's name and
# holds REASON.
says() {
  local status=$1 reason=$2 rc=0 err="$E2E_TMP/said.err"
  shift 2
  as_wl_user timeout 10 "$@" >/dev/null 2>"$err" || rc=$?
  [[ $rc == "$status" ]] || fail "'$*' gave $rc, expected $status: $(cat "$err")"
  [[ $(wc -l <"$err") == 1 ]] && grep -q "^velmora-wayland: .*$reason" "$err" ||
    fail "'$*' said '$(cat "$err")', expected one line with '$reason'"
  note "'${*##*/}': $rc, '$(cat "$err")'"
}

says 255 "WAYLAND_DISPLAY is not set" env -u WAYLAND_DISPLAY "$VW"
says 255 "no compositor answers" env WAYLAND_DISPLAY=wayland-9 "$VW"
for bad in "--count 0" "--count 101" "--scale 9" "--count" "--bogus" "stray"; do
  # shellcheck disable=SC2086
  says 2 "usage: velmora-wayland" "$VW" $bad
done

# weston, with no layer-shell.
(exec_as_wl_user weston -Bheadless-backend.so --socket=wayland-2 >"$E2E_TMP/weston.log" 2>&1) &
WESTON=$!
E2E_PIDS+=("$WESTON")
wait_for 30 "weston's socket" test -S "$WL_RUN/wayland-2"
says 255 "has no layer-shell .*sway, Hyprland, KDE Plasma" env WAYLAND_DISPLAY=wayland-2 "$VW"
kill "$WESTON"
wait "$WESTON" 2>/dev/null || true

# The compositor gone while it runs.
start_sway 1280x720
swaymsg_ create_output
swaymsg_ output HEADLESS-2 mode 800x600 position 1280 0
vw_start
wait_for 30 "the saver's balls" lit HEADLESS-1
wait_for 30 "the saver's balls" lit HEADLESS-2
kill -9 "$SWAY_PID"
killed=$(now_ms)
wait "$SWAY_PID" 2>/dev/null || true
SWAY_PID=
expect_exit "$PID" 255 10
took=$(($(now_ms) - killed))
((took <= 1000)) || fail "velmora-wayland ended $took ms after sway was killed, not within a second"
[[ $(wc -l <"$E2E_TMP/vw.err") == 1 ]] && grep -q "^velmora-wayland: lost the Wayland display" "$E2E_TMP/vw.err" ||
  fail "after sway was killed it said '$(cat "$E2E_TMP/vw.err")'"
! pgrep -u "$WL_USER" -f "$VW" >/dev/null || fail "a process of it is left: $(pgrep -a -u "$WL_USER" -f "$VW")"
note "sway killed: 255 after $took ms, '$(cat "$E2E_TMP/vw.err")', nothing left"
echo "PASS"

#!/usr/bin/env bash
# velmora-wayland's refusals and its end when the compositor goes: each a
# status and one true line on standard error that starts with the
# program's name, libwayland's own lines kept back. No WAYLAND_DISPLAY, or
# nobody answering there; no runtime folder for a display's name; a socket
# path too long; a socket handed over in WAYLAND_SOCKET; the guard that
# can't be taken (its name held by another user, who is named): 255. Control bytes from
# the environment are shown, not sent. A compositor without layer-shell
# (weston): 255, naming the kinds that have it. An option it can't read,
# the per-output option of its own processes typed, or the variable that
# marks them set: 2 and the usage. Too few descriptors (ulimit -n 7 to 16)
# on two outputs: it covers them or ends with 255 and one line, never the
# false "the compositor has gone". -f whose saver a signal ends before it
# shows: 255 and the signal said. sway killed while it runs: 255 within a
# second, and nothing of it left running.
source "$(dirname "$0")/lib.sh"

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
  note "$(printf '%q ' "${@##*/}"): $rc, '$(cat "$err")'"
}

says 255 "WAYLAND_DISPLAY is not set" env -u WAYLAND_DISPLAY "$VW"
says 255 "no compositor answers" env WAYLAND_DISPLAY=wayland-9 "$VW"
says 255 "XDG_RUNTIME_DIR is not set" env -u XDG_RUNTIME_DIR "$VW"
says 255 "socket path is 201 bytes long" env WAYLAND_DISPLAY="/$(printf 'x%.0s' $(seq 200))" "$VW"
for handed in 3 bogus; do
  says 255 "WAYLAND_SOCKET is set" env WAYLAND_SOCKET="$handed" "$VW"
done
says 255 "WAYLAND_SOCKET is set" bash -c 'exec 3<"$1"; WAYLAND_SOCKET=3 exec "$0"' "$VW" /etc/hostname
# A newline and an escape from the environment: shown as text, on one line.
says 255 'wayland-\\x1b\[31mred\\x0anext' env WAYLAND_DISPLAY=$'wayland-\e[31mred\nnext' "$VW"
! grep -q $'\e' "$E2E_TMP/said.err" || fail "an escape reached standard error raw"
for bad in "--count 0" "--count 101" "--scale 9" "--count" "--bogus" "stray" "--output-id 38" "-f stray"; do
  # shellcheck disable=SC2086
  says 2 "usage: velmora-wayland" "$VW" $bad
done
says 2 "VELMORA_WAYLAND_OUTPUT is velmora-wayland's own" env VELMORA_WAYLAND_OUTPUT=38 "$VW"

# weston, with no layer-shell.
(exec_as_wl_user weston -Bheadless-backend.so --socket=wayland-2 >"$E2E_TMP/weston.log" 2>&1) &
WESTON=$!
E2E_PIDS+=("$WESTON")
wait_for 30 "weston's socket" test -S "$WL_RUN/wayland-2"
says 255 "has no layer-shell .*sway, Hyprland, KDE Plasma" env WAYLAND_DISPLAY=wayland-2 "$VW"
kill "$WESTON"
wait "$WESTON" 2>/dev/null || true

start_sway 1280x720
swaymsg_ create_output
swaymsg_ output HEADLESS-2 mode 800x600 position 1280 0

# The guard that can't be taken: its name (the socket's device and inode,
# and the user's id) held by another user, here root, where the user has no
# /run/user folder of the system's: the name and the holder are said.
if [[ -d /run/user/$(id -u "$WL_USER") ]]; then
  note "the guard is a lock file in /run/user/$(id -u "$WL_USER") here: no name to hold"
else
  read -r dev ino < <(stat -c '%d %i' "$WL_RUN/wayland-1")
  guard=$(printf 'velmora-wayland-%x-%x-%d' "$dev" "$ino" "$(id -u "$WL_USER")")
  python3 -c 'import socket, sys, time
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind("\0" + sys.argv[1]); s.listen(8); print("bound", flush=True); time.sleep(600)' "$guard" >"$E2E_TMP/squatter.log" 2>&1 &
  SQUATTER=$!
  E2E_PIDS+=("$SQUATTER")
  wait_for 10 "root to hold the guard's name" grep -q bound "$E2E_TMP/squatter.log"
  says 255 "the guard @$guard is held by another user (uid 0)" env WAYLAND_DISPLAY="$WL_RUN/wayland-1" "$VW"
  kill "$SQUATTER"
  wait "$SQUATTER" 2>/dev/null || true
fi

# Too few descriptors: covered, or one true line.
covered() { lit HEADLESS-1 && lit HEADLESS-2; }
for limit in 7 8 9 10 12 14 16; do
  (exec_as_wl_user bash -c 'ulimit -n "$1" && exec "$0"' "$VW" "$limit" >/dev/null 2>"$E2E_TMP/limit.err") &
  pid=$!
  E2E_PIDS+=("$pid")
  deadline=$((SECONDS + 30))
  until ! alive "$pid" || covered; do
    ((SECONDS < deadline)) || fail "ulimit -n $limit: neither covered nor ended after 30 s"
    sleep 0.1
  done
  # A failure can come a moment after the outputs show.
  sleep 1
  if alive "$pid"; then
    kill -TERM "$pid"
  fi
  wait_for 10 "ulimit -n $limit: its end" ended "$pid"
  rc=0
  wait "$pid" || rc=$?
  lines=$(wc -l <"$E2E_TMP/limit.err")
  case $rc in
    0) ((lines == 0)) || fail "ulimit -n $limit: 0, and it said '$(cat "$E2E_TMP/limit.err")'"
       outcome="covered both outputs, 0 on SIGTERM" ;;
    255) ((lines == 1)) && grep -q '^velmora-wayland: ' "$E2E_TMP/limit.err" ||
           fail "ulimit -n $limit: 255, and it said '$(cat "$E2E_TMP/limit.err")', not one line"
         outcome="255, '$(cat "$E2E_TMP/limit.err")'" ;;
    *) fail "ulimit -n $limit: $rc" ;;
  esac
  ! grep -q "has gone" "$E2E_TMP/limit.err" || fail "ulimit -n $limit: '$(cat "$E2E_TMP/limit.err")', with the compositor there"
  note "ulimit -n $limit: $outcome"
done

# -f whose saver is killed before it shows (on a stopped compositor): 255,
# and the signal said.
kill -STOP "$SWAY_PID"
vw_start -f
wait_for 10 "the saver's process" bash -c "pgrep -P $PID >/dev/null"
kill -9 "$(pgrep -P "$PID")"
expect_exit "$PID" 255 10
kill -CONT "$SWAY_PID"
[[ $(wc -l <"$E2E_TMP/vw.err") == 1 ]] && grep -q "^velmora-wayland: the saver ended with signal 9 (Killed) before it showed" "$E2E_TMP/vw.err" ||
  fail "-f, its saver killed before it showed, said '$(cat "$E2E_TMP/vw.err")'"
note "-f, its saver killed before it showed: 255, '$(cat "$E2E_TMP/vw.err")'"

# The compositor gone while it runs.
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

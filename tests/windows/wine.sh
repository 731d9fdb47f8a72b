#!/usr/bin/env bash
# velmora.scr under Wine, on a private Xvfb with a prefix of its own made
# for this run, every run of it with a time limit (and a backtrace from
# winedbg when one hangs):
#   - no request, or one it does not know: 0 at once;
#   - /c, /c:HWND, /c HWND, /a: the box with its text (and its owner),
#     closed with Return, 0;
#   - /s without Wine's virtual desktop: no 640x480x16 mode, -1;
#   - with it, /p HWND and /p:HWND: the child window over the host's, and
#     0 once the host destroys its window;
#   - /s: ten shaded discs in the 640 x 480 picture; a second /s at once
#     -1; Escape held, a mouse movement, a click each end it with 0.
#   wine.sh BUILD_DIR    (velmora.scr and velmora-test-host.exe)
source "$(dirname "$0")/../e2e/lib.sh"
build=$(cd "${1:?usage: wine.sh BUILD_DIR}" && pwd)
now_ms() { date +%s%3N; }

start_xvfb 1024x768x24
export WINEPREFIX=$E2E_TMP/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null || true; e2e_cleanup' EXIT
cp "$build/velmora.scr" "$build/velmora-test-host.exe" "$E2E_TMP/"
cd "$E2E_TMP"
begun=$(now_ms)
timeout 120 wineboot --init >/dev/null 2>&1 || fail "wineboot"
timeout 60 wineserver -w || fail "wineserver did not settle"
note "a fresh prefix in $(($(now_ms) - begun)) ms"

# What the saver's threads are doing, for a run that outlived its limit.
backtrace() {
  local pid
  pid=$(winedbg --command "info proc" 2>/dev/null | awk "/velmora.scr/ { print \$1; exit }")
  echo "winedbg: velmora.scr is process ${pid:-(not found)}" >&2
  [[ -n $pid ]] && timeout 30 winedbg --command "bt" "0x$pid" 2>&1 | head -60 >&2
  return 0
}

# wine_exit LIMIT CODE ARGS...: the program, run to its end within LIMIT
# seconds, ends with CODE.
wine_exit() {
  local limit=$1 code=$2 rc=0
  shift 2
  timeout -k 5 "$limit" wine "$@" >"$E2E_TMP/wine.log" 2>&1 || rc=$?
  if [[ $rc == 124 ]]; then
    backtrace
    fail "'$*' hung past ${limit}s"
  fi
  [[ $rc == "$code" ]] || fail "'$*' ended with $rc, expected $code: $(cat "$E2E_TMP/wine.log")"
}

# The saver in the background; sets PID (of wine, whose status is the
# program's).
wine_start() {
  wine "$@" >"$E2E_TMP/wine.$#.log" 2>&1 &
  PID=$!
  E2E_PIDS+=("$PID")
}

# wine_ends PID CODE LIMIT: as expect_exit, with a backtrace on a hang.
wine_ends() {
  local rc=0
  if ! wait_for_quietly "$3" ended "$1"; then
    backtrace
    fail "the saver did not end within $3 s"
  fi
  wait "$1" || rc=$?
  [[ $rc == "$2" ]] || fail "exit code $rc, expected $2"
}
wait_for_quietly() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}

# Nothing else: no request, or one it does not know.
for request in "" /x -b ' '; do
  start=$(now_ms)
  # shellcheck disable=SC2086
  wine_exit 30 0 velmora.scr $request
  note "'$request': 0 after $(($(now_ms) - start)) ms"
done

# The boxes: text, owner, Return.
controls="Sipkami HORE a DOLE pridavajte alebo uberajte objekty"
no_password="Sorry, tento screensaver nepodporuje heslovanie"
for case in "/c|$controls|" "/c|$controls|colon" "/c|$controls|space" "/a|$no_password|" "/a|$no_password|colon"; do
  IFS='|' read -r request text owner <<<"$case"
  # shellcheck disable=SC2086
  timeout -k 5 60 wine velmora-test-host.exe box velmora.scr "$request" "$text" $owner >"$E2E_TMP/host.log" 2>&1 ||
    { cat "$E2E_TMP/host.log"; backtrace; fail "the box of $request${owner:+ with an owner ($owner)}"; }
  grep '^#' "$E2E_TMP/host.log"
done

# Without a virtual desktop Wine can't set the mode: -1, and the guard
# is free for the next run.
wine_exit 60 255 velmora.scr /s
note "/s without a virtual desktop: 255"

wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >"$E2E_TMP/reg.log" 2>&1 || fail "reg add: $(cat "$E2E_TMP/reg.log")"
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >"$E2E_TMP/reg.log" 2>&1 || fail "reg add: $(cat "$E2E_TMP/reg.log")"
timeout 60 wineserver -w || true

# The preview inside a host window, as the control panel gives it.
for form in space colon; do
  timeout -k 5 60 wine velmora-test-host.exe preview velmora.scr "$form" >"$E2E_TMP/host.log" 2>&1 ||
    { cat "$E2E_TMP/host.log"; backtrace; fail "the preview ($form)"; }
  grep '^#' "$E2E_TMP/host.log"
done

# The full-screen run: the picture sits at the virtual desktop's top-left.
desktop_window() { xdotool search --name 'Wine desktop' | head -n1; }
full_screen() {
  # Each run on a desktop of its own: after a run has ended, Wine's
  # desktop of the last one sometimes keeps the mouse from the next.
  wineserver -k 2>/dev/null || true
  timeout 30 wineserver -w || true
  # The pointer stands still where the run finds it.
  xdotool mousemove 500 400
  wine_start velmora.scr /s
  wait_for 60 "the full-screen balls" shows_balls
  desktop=$(desktop_window)
  [[ -n $desktop ]] || fail "no virtual desktop window"
  # Input reaches the desktop that has the focus, as a person's would,
  # once DirectInput has taken the devices: a moment after the first frame.
  xdotool windowfocus --sync "$desktop"
  sleep 1
}

full_screen
n=$(most_discs root 12)
convert "$E2E_TMP/most.png" -crop 640x480+0+0 +repage "$E2E_TMP/picture.png"
inside=$(disc_count "$E2E_TMP/picture.png")
shades=$(colours "$E2E_TMP/picture.png")
note "/s: up to $n discs seen apart, $inside of them in the 640x480 picture, $shades colours"
((n == 10 && inside == n)) || fail "/s shows $n discs ($inside in the picture), expected 10"
((shades > 100)) || fail "/s shows $shades colours: no shading"
wine_exit 30 255 velmora.scr /s
note "a second /s while one runs: 255 at once"
press Escape 0.1
wine_ends "$PID" 0 20
note "Escape held: 0"

full_screen
# A hand on the mouse: small steps, a twentieth of a second apart.
for _ in $(seq 20); do
  alive "$PID" || break
  xdotool mousemove_relative 5 5
  sleep 0.05
done
wine_ends "$PID" 0 20
note "the next /s runs; a mouse movement ends it with 0"

full_screen
xdotool mousedown 1
sleep 0.3
xdotool mouseup 1
wine_ends "$PID" 0 20
note "a click ends it with 0"
echo "PASS"

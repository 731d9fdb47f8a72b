#!/usr/bin/env bash
# velmora.scr under Wine, on a private Xvfb with a prefix of its own made
# for this run, every run of it with a time limit (and a backtrace from
# winedbg when one hangs):
#   - no request, or one it does not know: 0 at once;
#   - /c, /c:HWND, /c HWND, /a: the box with its text (and its owner),
#     closed with Return, 0;
#   - /s without Wine's virtual desktop: no 640x480x16 mode, -1;
#   - with it, /p HWND and /p:HWND: the child window over the host's, and
#     0 once the host destroys its window; on the desktop window, where
#     Wine shows a child's painting, two shaded discs that move;
#   - /s: ten shaded discs in the 640 x 480 picture; a second /s at once
#     -1; Escape held, a mouse movement, a click each end it with 0.
#   wine.sh BUILD_DIR    (velmora.scr and velmora-test-host.exe)
source "$(dirname "$0")/../lib.sh"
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
  # Every thread of every process, of which the saver's are kept.
  [[ -n $pid ]] && timeout 30 winedbg --command "bt all" 2>&1 |
    awk '/^Backtracing for thread/ { keep = /velmora\.scr/ } keep' | head -120 >&2
  return 0
}

# The saver in the background; sets PID (of wine, whose status is the
# program's).
wine_start() {
  wine "$@" >"$E2E_TMP/wine.log" 2>&1 &
  PID=$!
  E2E_PIDS+=("$PID")
}

# wine_ends PID CODE LIMIT: the run ends within LIMIT seconds with CODE;
# one that does not is shown in a backtrace while it still hangs, then
# ended.
wine_ends() {
  local pid=$1 code=$2 deadline=$((SECONDS + $3)) rc=0
  while alive "$pid"; do
    if ((SECONDS >= deadline)); then
      backtrace
      kill -9 "$pid" 2>/dev/null || true
      fail "the saver did not end within $3 s"
    fi
    sleep 0.05
  done
  wait "$pid" || rc=$?
  [[ $rc == "$code" ]] || fail "exit code $rc, expected $code: $(cat "$E2E_TMP/wine.log")"
}

# wine_exit LIMIT CODE ARGS...: the program, run to its end, ends within
# LIMIT seconds with CODE.
wine_exit() {
  local limit=$1 code=$2
  shift 2
  wine_start "$@"
  wine_ends "$PID" "$code" "$limit"
}

# host_check ARGS...: the Windows-side host helper, which says what it
# checked; one that hangs is shown in a backtrace.
host_check() {
  wine_start velmora-test-host.exe "$@"
  wine_ends "$PID" 0 60
  grep '^#' "$E2E_TMP/wine.log" || true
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
  host_check box velmora.scr "$request" "$text" $owner
done

# Without a virtual desktop Wine can't set the mode: -1, and the guard
# is free for the next run.
wine_exit 60 255 velmora.scr /s
note "/s without a virtual desktop: 255"

# setting KEY NAME VALUE: a value of the prefix's registry.
setting() {
  timeout 60 wine reg add "$1" /v "$2" /d "$3" /f >"$E2E_TMP/reg.log" 2>&1 || fail "reg add $1: $(cat "$E2E_TMP/reg.log")"
}
# Wine's virtual desktop, which can take the 640 x 480 mode.
setting 'HKCU\Software\Wine\Explorer' Desktop Default
setting 'HKCU\Software\Wine\Explorer\Desktops' Default 1024x768
timeout 60 wineserver -w || true

# The preview inside a host window, as the control panel gives it.
for form in space colon; do
  host_check preview velmora.scr "$form"
done

# What the preview paints. Wine shows what a process paints into a child
# of another process's window only where that window is the desktop, so
# the pixels are read there: two shaded discs that move. Closing the
# window (taskkill's WM_CLOSE) ends the run with 0.
desktop_host=$(timeout 60 wine velmora-test-host.exe desktop | tr -d '\r')
[[ -n $desktop_host ]] || fail "the helper gave no desktop window"
wine_start velmora.scr /p "$desktop_host"
PREVIEW=$PID
wait_for 60 "the preview's balls" shows_balls
n=$(most_discs root 6)
shades=$(colours "$E2E_TMP/most.png")
screenshot "$E2E_TMP/first.png"
sleep 0.5
screenshot "$E2E_TMP/later.png"
moved=$(compare -metric AE "$E2E_TMP/first.png" "$E2E_TMP/later.png" null: 2>&1 || true)
note "/p on the desktop window: up to $n discs apart, $shades colours, ${moved%% *} pixels changed in 0.5 s"
((n == 2)) || fail "the preview shows $n discs, expected 2"
((shades > 20)) || fail "the preview's discs are not shaded ($shades colours)"
((${moved%% *} > 100)) || fail "the preview's discs did not move"
wine taskkill /im velmora.scr >/dev/null 2>&1 || true
wine_ends "$PREVIEW" 0 20
note "/p: closing its window ends it with 0"

# The full-screen run: the picture sits at the virtual desktop's top-left.
# full_screen starts one and sets SAVER.
desktop_window() { xdotool search --name 'Wine desktop' | head -n1; }
# The last lines the run printed, for a failure's message.
saver_said() { tr -d '\r' <"$E2E_TMP/wine.log" | tail -n 3; }
picture_or_ended() {
  ! alive "$1" && return 0
  screenshot "$E2E_TMP/probe.png" root 2>/dev/null || return 1
  (($(convert "$E2E_TMP/probe.png" -crop 640x480+0+0 +repage -format '%k' info:) > 100))
}
full_screen() {
  # Each run on a desktop of its own: after a run has ended, Wine's
  # desktop of the last one sometimes keeps the mouse from the next.
  wineserver -k 2>/dev/null || true
  timeout 30 wineserver -w || true
  # The pointer stands still where the run finds it: at the picture's
  # centre, where Wine's DirectInput puts it when the run takes the mouse.
  # From anywhere else, that jump sometimes reaches the run as its first
  # movement, and it ends at once.
  xdotool mousemove 320 240
  wine_start velmora.scr /s
  SAVER=$PID
  # The virtual desktop alone is lit too, in one flat colour, and comes
  # up first: the run is in its frame loop once the picture's corner holds
  # shaded discs (or it ended, which is told as such).
  wait_for 60 "the full-screen picture" picture_or_ended "$SAVER"
  alive "$SAVER" || fail "/s ended before it showed its picture: $(saver_said)"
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
alive "$SAVER" || fail "/s ended while its discs were counted: $(saver_said)"
((n == 10 && inside == n)) || fail "/s shows $n discs ($inside in the picture), expected 10"
((shades > 100)) || fail "/s shows $shades colours: no shading"
wine_exit 30 255 velmora.scr /s
note "a second /s while one runs: 255 at once"
press Escape 0.1
wine_ends "$SAVER" 0 20
note "Escape held: 0"

full_screen
# A hand on the mouse: small steps, a twentieth of a second apart.
for _ in $(seq 20); do
  alive "$SAVER" || break
  xdotool mousemove_relative 5 5
  sleep 0.05
done
wine_ends "$SAVER" 0 20
note "the next /s runs; a mouse movement ends it with 0"

full_screen
xdotool mousedown 1
sleep 0.3
xdotool mouseup 1
wine_ends "$SAVER" 0 20
note "a click ends it with 0"
echo "PASS"

#!/usr/bin/env bash
# velmora.scr under Wine, on a private Xvfb with a prefix of its own made
# for this run, every run of it with a time limit (and a backtrace from
# winedbg when one hangs):
#   - no request, or one it does not know: 0 at once; a byte from 0x80 up
#     right after the program's name is no request either;
#   - /c, /c:HWND, /c HWND, /a: the box with its text (and its owner),
#     closed with Return, 0; with a number that names no window, the box
#     without an owner;
#   - /s without Wine's virtual desktop: no 640x480x16 mode, -1;
#   - with it, /p HWND and /p:HWND: the child window over the host's, and
#     0 once the host destroys its window; on the desktop window, where
#     Wine shows a child's painting, two shaded discs that move; a host
#     that destroys its window at any moment of the preview's start ends
#     it within a second;
#   - /s: ten shaded discs in the 640 x 480 picture; a second /s at once
#     -1; Escape held, a close message (taskkill), a mouse movement, a
#     click each end it with 0.
#   wine.sh BUILD_DIR    (velmora.scr and velmora-test-host.exe)
source "$(dirname "$0")/wine_lib.sh"
hold_desktop

# Nothing else: no request, or one it does not know.
for request in "" /x -b ' '; do
  start=$(now_ms)
  # shellcheck disable=SC2086
  wine_exit 30 0 velmora.scr $request
  note "'$request': 0 after $(($(now_ms) - start)) ms"
done

# The request comes from the whole command line: a byte that the start-up
# code would drop is kept, and makes it no request.
host_check line velmora.scr

# The boxes: text, owner, Return.
controls="Sipkami HORE a DOLE pridavajte alebo uberajte objekty"
no_password="Sorry, tento screensaver nepodporuje heslovanie"
# A number that names no window leaves the box without an owner.
for case in "/c|$controls|" "/c|$controls|colon" "/c|$controls|space" "/a|$no_password|" "/a|$no_password|colon" \
  "/c:12345|$controls|" "/c:-1|$controls|" "/a:-5|$no_password|" "/a 12345|$no_password|"; do
  IFS='|' read -r request text owner <<<"$case"
  # shellcheck disable=SC2086
  host_check box velmora.scr "$request" "$text" $owner
done

# Without a virtual desktop Wine can't set the mode: -1, and the guard
# is free for the next run.
wine_exit 60 255 velmora.scr /s
note "/s without a virtual desktop: 255"

# Wine's virtual desktop, which can take the 640 x 480 mode: a desktop
# made after the setting, once the prefix's programs have ended.
release_desktop
setting 'HKCU\Software\Wine\Explorer' Desktop Default
setting 'HKCU\Software\Wine\Explorer\Desktops' Default 1024x768
timeout 60 wineserver -w || true
hold_desktop

# The preview inside a host window, as the control panel gives it.
for form in space colon; do
  host_check preview velmora.scr "$form"
done

# A host that closes its window while the preview is still starting: at
# every moment from 0 to 300 ms, twice over.
host_check gone velmora.scr 2

# What the preview paints. Wine shows what a process paints into a child
# of another process's window only where that window is the desktop, so
# the pixels are read there: two shaded discs that move. Closing the
# window (taskkill's WM_CLOSE) ends the run with 0.
desktop_host=$(timeout 60 "$WINE64" velmora-test-host.exe desktop | tr -d '\r')
[[ -n $desktop_host ]] || fail "the helper gave no desktop window"
saver_start velmora.scr /p "$desktop_host"
PREVIEW=$PID
# The desktop alone is lit too, in one flat colour: the preview has
# painted once the screen holds more colours than that (or it ended,
# which is told as such).
preview_or_ended() {
  ! alive "$1" && return 0
  screenshot "$E2E_TMP/probe.png" root 2>/dev/null || return 1
  (($(colours "$E2E_TMP/probe.png") > 2))
}
wait_for 60 "the preview's balls" preview_or_ended "$PREVIEW"
alive "$PREVIEW" || ended_early "$PREVIEW" "/p on the desktop window ended before it painted"
n=$(most_discs root 6)
shades=$(colours "$E2E_TMP/most.png")
screenshot "$E2E_TMP/first.png"
sleep 0.5
screenshot "$E2E_TMP/later.png"
moved=$(compare -metric AE "$E2E_TMP/first.png" "$E2E_TMP/later.png" null: 2>&1 || true)
note "/p on the desktop window: up to $n discs apart, $shades colours, ${moved%% *} pixels changed in 0.5 s"
((n == 2)) || fail "the preview shows $n discs, expected 2"
# A flat disc is one colour: shaded ones are two at least (a ball of a dark
# colour has few shades in 16 bits), beside the black.
((shades >= 2 * n + 1)) || fail "the preview's discs are not shaded ($shades colours)"
((${moved%% *} > 100)) || fail "the preview's discs did not move"
"$WINE64" taskkill /im velmora.scr >/dev/null 2>&1 || true
wine_ends "$PREVIEW" 0 20
note "/p: closing its window ends it with 0"

full_screen
n=$(most_discs root 12)
convert "$E2E_TMP/most.png" -crop 640x480+0+0 +repage "$E2E_TMP/picture.png"
inside=$(disc_count "$E2E_TMP/picture.png")
shades=$(colours "$E2E_TMP/picture.png")
note "/s: up to $n discs seen apart, $inside of them in the 640x480 picture, $shades colours"
alive "$SAVER" || ended_early "$SAVER" "/s ended while its discs were counted"
((n == 10 && inside == n)) || fail "/s shows $n discs ($inside in the picture), expected 10"
((shades >= 2 * n + 1)) || fail "/s shows $shades colours: no shading"
wine_exit 30 255 velmora.scr /s
note "a second /s while one runs: 255 at once"
press Escape 0.1
wine_ends "$SAVER" 0 20
note "Escape held: 0"

# A close message, as a log-off or taskkill without /F sends it.
full_screen
"$WINE64" taskkill /im velmora.scr >/dev/null 2>&1 || fail "taskkill found no velmora.scr"
sent=$(now_ms)
wine_ends "$SAVER" 0 20
took=$(($(now_ms) - sent))
((took <= 1000)) || fail "/s ended $took ms after the close message, not within a second"
note "a close message: 0, $took ms after taskkill returned"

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

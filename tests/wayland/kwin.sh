#!/usr/bin/env bash
# velmora-wayland under a second compositor, KWin (its virtual backend,
# two outputs), which is not wlroots. What KWin shows, two ways: its own
# scripting lists, on each output, one window of the saver's in KWin's
# Overlay layer with that output's frame; and where KWin can take
# screenshots (its screenshot effect wants OpenGL: KWin 5.27 composites so
# on llvmpipe, KWin 6.3's virtual backend without a DRM node only with
# QPainter, and has no ScreenShot2), each output's screenshot is the hosted
# run's first frame for its size and seed, pixel for pixel. Then a key, a
# pointer motion and a motion across to the next output (a leave and an
# entry) through KWin's fake input each end it with 0; swayidle's idle
# timeout starts it (the README's line) and a key ends it; KWin killed ends
# it with 255 and one line, within a second, nothing of it left.
source "$(dirname "$0")/lib.sh"
start_kwin 2 1280x720
# A pointer there before the saver maps, as a mouse is: KWin gives a
# pointer that comes after a surface's map its entry a moment later, and a
# motion meanwhile reaches no surface of the saver's.
(exec_as_wl_user "$WL_HOME/wl_input" kwin-hold 600 >/dev/null 2>&1) &
E2E_PIDS+=("$!")
sleep 2
kwin_view() {
  as_wl_user env DBUS_SESSION_BUS_ADDRESS="unix:path=$WL_RUN/bus" /usr/bin/python3 "$WL_HOME/kwin_screenshot.py" "$@"
}
# Whether KWin has screenshots (0 or 3), and its compositing, once KWin
# answers on its bus.
capture= compositing=
knows_capture() {
  local rc=0 said
  said=$(kwin_view can-capture) || rc=$?
  ((rc == 0 || rc == 3)) && capture=$rc compositing=$said
}
wait_for 60 "KWin to say whether it can take screenshots" knows_capture

# covered: KWin's scripting lists, for each of its two outputs, one window
# of the saver's processes on it, shown, in the Overlay layer, with the
# output's frame; and no window of the saver's anywhere else.
covered() {
  local view pids
  view=$(kwin_view windows) || return 1
  pids=" $(own -f velmora-wayland | tr '\n' ' ') "
  awk -v pids="$pids" '
    $1 == "output" { output[$2] = $3 " " $4 " " $5 " " $6; outputs++ }
    $1 == "window" && index(pids, " " $2 " ") {
      if ($3 != "Overlay" || $9 != "shown" || ($8 in window)) wrong = 1
      window[$8] = $4 " " $5 " " $6 " " $7
      windows++
    }
    END {
      if (wrong || outputs != 2 || windows != 2) exit 1
      for (name in output) if (window[name] != output[name]) exit 1
    }' <<<"$view"
}

# matches OUTPUT: the output's screenshot is the reference frame.
matches() {
  local output=$1 global
  global=$(output_global "$output")
  [[ -n $global ]] || return 1
  "$FRAME_REFERENCE" 1280 720 "$FREEZE_AT" "$global" >"$E2E_TMP/want.ppm" 2>/dev/null || return 1
  kwin_grab "$output" "$E2E_TMP/got.ppm" || return 1
  [[ $(compare -metric AE "$E2E_TMP/want.ppm" "$E2E_TMP/got.ppm" null: 2>&1) == 0 ]]
}
FREEZE_AT=1766620800
vw_start
wait_for 60 "KWin to list a window of the saver's on each output, in its Overlay layer, of the output's size" covered
note "KWin's scripting: $(kwin_view windows | sort -k8 | awk '$1 == "window" { printf "%s%s %s at %s,%s %sx%s", n++ ? "; " : "", $8, $3, $4, $5, $6, $7 }')"
if ((capture == 0)); then
  for output in Virtual-0 Virtual-1; do
    wait_for 60 "$output to show the reference frame" matches "$output"
  done
  note "KWin's screenshots: each output the reference frame of its size and seed"
  kwin_discs() { kwin_grab "$1" "$E2E_TMP/probe.ppm" && (($(disc_count "$E2E_TMP/probe.ppm") == 10)); }
  saver_shows() { covered && kwin_discs Virtual-0 && kwin_discs Virtual-1; }
else
  said=$(kwin_grab Virtual-0 "$E2E_TMP/got.ppm" 2>&1) || true
  note "no pixels judged: KWin composites with $compositing here, where its screenshot effect is not supported; a screenshot: ${said:-one came all the same}"
  saver_shows() { covered; }
fi
unset FREEZE_AT
# KWin's fake input.
ends_on "a key" "$WL_HOME/wl_input" kwin-key
ends_on "a pointer motion" "$WL_HOME/wl_input" kwin-motion 40 25
ends_on "a motion across to the next output" "$WL_HOME/wl_input" kwin-motion 1400 0

# From swayidle, with the README's line for KDE Plasma, run by a shell as
# the session's autostart runs it.
readme="$(dirname "$0")/../../README.md"
autostart=$(sed -n "s/^line as for sway: \`\(swayidle [^\`]*\)\`\.\$/\1/p" "$readme")
[[ -n $autostart ]] || fail "no swayidle line for KDE Plasma in the README"
(exec_as_wl_user PATH="$WL_HOME:/usr/bin:/bin" sh -c "${autostart/timeout 300/timeout 1}" >"$E2E_TMP/swayidle.log" 2>&1) &
IDLE=$!
E2E_PIDS+=("$IDLE")
wait_for 60 "swayidle to start the saver" saver_shows
# The session, whose end is the saver's (swayidle starts another a second
# after the key).
sessions=($(own -x -f "velmora-wayland -f"))
saver=${sessions[0]:-}
as_wl_user "$WL_HOME/wl_input" kwin-key
wait_for 10 "a key to end the saver that swayidle started" ended "$saver"
alive "$IDLE" || fail "swayidle ended"
kill $(own -x swayidle) "$IDLE" 2>/dev/null || true
note "the README's '$autostart' (timeout 1) under KWin: the saver, and a key ends it"

# KWin killed while it runs.
vw_start
wait_for 60 "the saver to show" saver_shows
kill -9 "$KWIN_PID"
killed=$(now_ms)
expect_exit "$PID" 255 10
took=$(($(now_ms) - killed))
((took <= 1000)) || fail "velmora-wayland ended $took ms after KWin was killed, not within a second"
[[ $(wc -l <"$E2E_TMP/vw.err") == 1 ]] && grep -q "^velmora-wayland: lost the Wayland display" "$E2E_TMP/vw.err" ||
  fail "after KWin was killed it said '$(cat "$E2E_TMP/vw.err")'"
wait_for 10 "every process of it to end" bash -c "! pgrep -u $WL_USER -f '^$VW'"
note "KWin killed: 255 after $took ms, '$(cat "$E2E_TMP/vw.err")', nothing left"
echo "PASS"

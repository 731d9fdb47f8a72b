#!/usr/bin/env bash
# /p ID plays two balls inside the host's window and ends with 0 when the
# host destroys it or goes away; without a usable window it ends with -1.
source "$(dirname "$0")/../lib.sh"
start_xvfb 640x480x24

child_of() {
  local child
  child=$(xwininfo -children -id "$1" | awk '/^ +0x/ {print $1; exit}')
  [[ -n $child ]] && echo "$child"
}
now_ms() { date +%s%3N; }

start_host 152 112
launch "/p $host"
wait_for 20 "the preview window" child_of "$host"
child=$(child_of "$host")
geometry=$(xwininfo -id "$child" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} /Width/ {w=$NF} /Height/ {h=$NF} END {print w "x" h "+" x "+" y}')
# The host sits at +10+10 on the screen.
[[ $geometry == "152x112+10+10" ]] || fail "child window is $geometry"
note "child covers the host's area: $geometry"

wait_for 20 "balls in the preview" shows_balls "$host"
screenshot "$E2E_TMP/p1.png" "$host"
[[ $(identify -format '%wx%h' "$E2E_TMP/p1.png") == 152x112 ]] || fail "preview shot is not 152x112"
# None of the host's own colour shows through.
host_colour=$(convert "$E2E_TMP/p1.png" -fill white -opaque '#203080' -fill black +opaque white -format '%[fx:int(mean*w*h+0.5)]' info:)
((host_colour == 0)) || fail "$host_colour pixels of the host show through"
lit=$(lit_pixels "$E2E_TMP/p1.png")
((lit > 300)) || fail "only $lit lit pixels"
sleep 0.5
screenshot "$E2E_TMP/p2.png" "$host"
moved=$(compare -metric AE "$E2E_TMP/p1.png" "$E2E_TMP/p2.png" null: 2>&1 || true)
((${moved%% *} > 50)) || fail "the balls did not move ($moved)"
note "preview: $lit lit pixels, $moved pixels changed in 0.5 s"
# Two balls, bouncing within the area: still there a few seconds on.
sleep 3
shows_balls "$host" || fail "the balls left the area"

echo destroy >&"${HOST[1]}"
start=$(now_ms)
expect_exit "$PID" 0 10
elapsed=$(($(now_ms) - start))
note "host window destroyed: exit 0 after ${elapsed} ms"
((elapsed < 1000)) || fail "took ${elapsed} ms to end"

# The host's client going away destroys its window as well.
start_host 152 112
launch "/p:$host"
wait_for 20 "balls in the preview" shows_balls "$host"
kill "$HOST_PID"
start=$(now_ms)
expect_exit "$PID" 0 10
elapsed=$(($(now_ms) - start))
note "host killed: exit 0 after ${elapsed} ms"
((elapsed < 1000)) || fail "took ${elapsed} ms to end"

# No usable window: -1 at once, and the reason.
needs_id="the preview needs its host's window id"
names_none="names no window on the display"
while read -r reason line; do
  # shellcheck disable=SC2086
  refused "${!reason}" "$VELMORA" $line
done <<'CASES'
needs_id /p
needs_id /p 0
needs_id /p:
names_none /p 4194303
names_none /p -5
needs_id /p 99999999999
CASES
note "no window, window 0, a window that does not exist: 255"

# A preview takes no guard: it runs beside a full-screen run.
start_host 152 112
launch "/p $host"
preview=$PID
wait_for 20 "balls in the preview" shows_balls "$host"
launch /s
saver=$PID
wait_for_saver
sleep 0.5
alive "$saver" || fail "the full-screen run ended"
alive "$preview" || fail "the preview ended"
escape_ends "$saver"
expect_exit "$saver" 0 10
echo destroy >&"${HOST[1]}"
expect_exit "$preview" 0 10
note "preview and full-screen run side by side"
echo quit >&"${HOST[1]}"
echo "PASS"

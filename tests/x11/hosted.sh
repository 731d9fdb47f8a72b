#!/usr/bin/env bash
# velmora-hack, the saver as a Linux daemon runs it: the full-screen run's
# ten balls in the daemon's window, enlarged by a whole scale, following
# the window's size, ending on SIGTERM, on the window's end and on the
# display's, with nothing left behind; its settings and their errors.
source "$(dirname "$0")/../lib.sh"
start_xvfb 1920x1080x24
now_ms() { date +%s%3N; }

# The adapter on a host window; sets PID.
child_of() {
  local child
  child=$(xwininfo -children -id "$1" | awk '/^ +0x/ {print $1; exit}')
  [[ -n $child ]] && echo "$child"
}
size_of() { xwininfo -id "$1" | awk '/Width/ {w=$NF} /Height/ {h=$NF} END {print w "x" h}'; }
# Whether the host's first child is WIDTHxHEIGHT now: asked again on each
# poll of wait_for.
child_is() { local child; child=$(child_of "$1") && [[ $(size_of "$child") == "$2" ]]; }

# The scale shows in the balls' size: at 1x a ball's disc is 19 to 37
# pixels across, at 2x 38 to 74.
for case in "640 480 1" "1920 1080 2" "200 150 1"; do
  read -r w h scale <<<"$case"
  start_host "$w" "$h"
  launch_hack --window-id "$host"
  wait_for 20 "balls in a ${w}x${h} window" shows_balls "$host"
  child=$(child_of "$host")
  [[ $(size_of "$child") == "${w}x${h}" ]] || fail "the run's window is $(size_of "$child") in a ${w}x${h} host"
  n=$(most_discs "$host" 12)
  median=$(disc_median "$E2E_TMP/most.png")
  note "${w}x${h}: up to $n balls seen apart, median size $median px"
  if ((w >= 640)); then
    ((n == 10)) || fail "${w}x${h}: $n balls, expected 10"
  fi
  if ((scale == 1)); then
    ((median >= 19 && median <= 37)) || fail "${w}x${h}: balls of $median px at scale 1"
  else
    ((median >= 38 && median <= 74)) || fail "${w}x${h}: balls of $median px at scale 2"
  fi
  # Balls spread over the area, not started in a corner.
  if ((w >= 640)); then
    quadrants=$(discs "$E2E_TMP/most.png" | awk -v w="$w" -v h="$h" '{ q[($3 >= w / 2) * 2 + ($4 >= h / 2)] = 1 } END { print length(q) }')
    ((quadrants >= 2)) || fail "${w}x${h}: every ball in one quadrant"
  fi
  kill -TERM "$PID"
  start=$(now_ms)
  expect_exit "$PID" 0 10
  note "${w}x${h}: SIGTERM ended it with 0 after $(($(now_ms) - start)) ms"
  [[ -z $(xwininfo -children -id "$host" | awk '/^ +0x/') ]] || fail "a window was left in the host"
done

# A resize to another scale starts the scene afresh on the new size.
start_host 640 480
launch_hack --window-id "$host"
wait_for 20 "balls before the resize" shows_balls "$host"
echo "resize 1280 960" >&"${HOST[1]}"
read -r _ <&"${HOST[0]}"
wait_for 20 "the run's window to follow" child_is "$host" 1280x960
n=$(most_discs "$host" 12)
median=$(disc_median "$E2E_TMP/most.png")
note "after a resize to 1280x960: up to $n balls, median $median px"
((n == 10 && median >= 38)) || fail "after the resize: $n balls of $median px"
discs "$E2E_TMP/most.png" | awk '$3 >= 640 || $4 >= 480 { found = 1 } END { exit !found }' ||
  fail "no ball beyond the old size after the resize"
echo destroy >&"${HOST[1]}"
read -r _ <&"${HOST[0]}"
expect_exit "$PID" 0 10
note "host window destroyed: 0"

# Two hosted runs on two windows at once.
start_host 300 200 2
first=$host
read -r second <&"${HOST[0]}"
launch_hack --window-id "$first"
one=$PID
launch_hack --window-id "$(printf '0x%x' "$second")"
two=$PID
wait_for 20 "balls in the first window" shows_balls "$first"
wait_for 20 "balls in the second window" shows_balls "$second"
kill -INT "$one" "$two"
expect_exit "$one" 0 10
expect_exit "$two" 0 10
note "two runs side by side; SIGINT ends both with 0"

# The settings: one ball, a hundred, the frame rate.
start_host 640 480
launch_hack --window-id "$host" --count 1
# The smallest ball's disc, radius 9, lights about 250 pixels.
wait_for 20 "one ball" shows_balls "$host" 100
n=$(most_discs "$host" 6)
((n == 1)) || fail "--count 1 shows $n balls"
kill "$PID"
expect_exit "$PID" 0 10
launch_hack --window-id "$host" --count 100
wait_for 20 "a hundred balls" shows_balls "$host"
n=$(most_discs "$host" 3)
lit=$(lit_pixels "$E2E_TMP/most.png")
note "--count 100: $n blobs, $lit lit pixels"
# Ten balls, even the largest, light at most about 11,000 pixels and show
# as ten blobs at most; a hundred, with their overlaps and dark ones, far
# more of both.
((n > 40 && lit > 25000)) || fail "--count 100 shows $n blobs and lights only $lit pixels"
kill "$PID"
expect_exit "$PID" 0 10
# The text is pure white, which no ball is: their blue stops at 254.
launch_hack --window-id "$host" -fps
sleep 2
screenshot "$E2E_TMP/fps.png" "$host"
white=$(convert "$E2E_TMP/fps.png" -crop 200x16+0+0 -fill black +opaque white -fill white -opaque white -format '%[fx:int(mean*w*h+0.5)]' info:)
((white > 50)) || fail "--fps shows no text ($white white pixels)"
kill "$PID"
expect_exit "$PID" 0 10
note "--count 1, --count 100 and --fps: as asked"

# --scale: the enlargement as asked, even where the area is then smaller
# than the full-screen mode, and on an area that no longer shows 10 balls
# apart, the size is what tells.
start_host 1920 1080
for case in "1 19 37" "3 57 111"; do
  read -r scale low high <<<"$case"
  launch_hack --window-id "$host" --scale "$scale"
  wait_for 20 "balls at --scale $scale" shows_balls "$host"
  most_discs "$host" 6 >/dev/null
  median=$(disc_median "$E2E_TMP/most.png")
  note "--scale $scale on 1920x1080: median size $median px"
  ((median >= low && median <= high)) || fail "--scale $scale: balls of $median px, expected $low to $high"
  kill "$PID"
  expect_exit "$PID" 0 10
done

# What the adapter can't read: 2 and one line that names it.
for bad in "--count 0" "--count 101" "--count ten" "--count" "--count 5x" "--scale 0" "--scale 9" "--scale two" \
  "--scale" "--bogus" "-window-id 12abc" "-window-id" "-window-id 0" "stray" ""; do
  rc=0
  # shellcheck disable=SC2086
  env -u XSCREENSAVER_WINDOW timeout 10 "$HACK" $bad 2>"$E2E_TMP/err" || rc=$?
  [[ $rc == 2 ]] || fail "'$bad' gave $rc, expected 2"
  [[ $(wc -l <"$E2E_TMP/err") == 1 ]] || fail "'$bad' said $(wc -l <"$E2E_TMP/err") lines"
  grep -q '^velmora-hack: ' "$E2E_TMP/err" || fail "'$bad': the message does not begin with the program's name"
  word=${bad##* }
  [[ -z $bad ]] || grep -qF -- "$word" "$E2E_TMP/err" || fail "'$bad': the message does not name it: $(cat "$E2E_TMP/err")"
done
note "bad settings: 2 and a one-line message naming them"

# Every argument that the settings dialog can give, as the description
# spells it, is one the adapter takes.
xml=$(dirname "$0")/../../x11/velmora-hack.xml
grep -oE 'arg(-set)?="[^"]*"' "$xml" | sed -E 's/^arg(-set)?="//; s/"$//; s/%/50/' | while read -r args; do
  # shellcheck disable=SC2086
  "$HACK" $args --window-id 0x3fffff 2>"$E2E_TMP/err" && fail "'$args' ran on no window"
  grep -q 'names no window' "$E2E_TMP/err" || fail "the description's '$args': $(cat "$E2E_TMP/err")"
done
note "the settings dialog's arguments: each one taken"

# A window id that names no window: -1 and a reason, under the program's
# own name.
refused 'velmora-hack: that window id names no window' "$HACK" --window-id 0x3fffff
refused 'velmora-hack: cannot open the X display' env -u DISPLAY -u XSCREENSAVER_WINDOW "$HACK" --root
refused 'velmora-hack: cannot open the X display' env -u DISPLAY "$HACK" --window-id 0x200001

# The run's connection killed from outside (as xkill does): -1 and its
# reason once, not again from the teardown.
start_host 320 240
for _ in 1 2 3; do
  launch_hack --window-id "$host"
  wait_for 20 "balls before the kill" shows_balls "$host"
  xdotool windowkill "$(child_of "$host")"
  expect_exit "$PID" 255 10
  [[ $(cat "$E2E_TMP/hack.log") == "velmora-hack: lost the X display" ]] ||
    fail "a killed connection said: $(cat "$E2E_TMP/hack.log")"
done
note "connection killed: 255 and one line, three times in three"

# The display killed under a run: -1.
start_host 640 480
launch_hack --window-id "$host"
wait_for 20 "balls before the display goes" shows_balls "$host"
kill -9 "$XVFB_PID"
wait "$XVFB_PID" 2>/dev/null || true
XVFB_PID=
start=$(now_ms)
wait_for 10 "the run to end with its display" ended "$PID"
rc=0
wait "$PID" || rc=$?
note "display killed: ended with $rc after $(($(now_ms) - start)) ms"
[[ $rc == 255 ]] || fail "a lost display ended the run with $rc"
[[ $(cat "$E2E_TMP/hack.log") == "velmora-hack: lost the X display" ]] ||
  fail "a lost display said: $(cat "$E2E_TMP/hack.log")"

expect_no_segments "the hosted runs" "${E2E_PIDS[@]}"
note "no shared memory left behind"
echo "PASS"

#!/usr/bin/env bash
# Frames with balls cut by an output's left or top edge, exact: the clock
# stands still and moves on one tick at a time (a preloaded clock read from
# a file), and each frame's screenshot equals the hosted run's frame after
# that many ticks, pixel for pixel. Forty balls, so that many frames have a
# ball at the edge, on an output at scale 1 and on one at scale 2 (where
# each pixel of the scene is a whole surface pixel, and balls go as
# subsurfaces). A crop that starts inside the ball's image showed on sway
# 1.7 from the image's corner: such a frame was a few pixels off.
source "$(dirname "$0")/lib.sh"
FREEZE_AT=1766620800
COUNT=40
clock=$WL_HOME/clock
echo 0 | as_wl_user tee "$clock" >/dev/null
WL_PASSED+=(FROZEN_CLOCK_FILE="$clock")
start_sway 800x600

# steps OUTPUT WxH TICKS: each tick's frame in turn; counts in CUT the
# frames with a ball at the left or top edge.
steps() {
  local output=$1 size=$2 ticks=$3 global tick cut deadline
  global=$(output_global "$output")
  for ((tick = 1; tick <= ticks; tick++)); do
    # The start of the tick's period, as the run counts them (70 a second).
    echo $((((tick - 1) * 1000000000 + 69) / 70)) | as_wl_user tee "$clock" >/dev/null
    cut=$("$FRAME_REFERENCE" "${size%x*}" "${size#*x}" "$FREEZE_AT" "$global" "$COUNT" "$tick" 2>&1 >"$E2E_TMP/want.ppm" |
      awk '$1 == "cut" { print $2 }')
    ((cut > 0)) && CUT=$((CUT + 1))
    deadline=$((SECONDS + 20))
    until grab "$output" "$E2E_TMP/got.png" &&
      [[ $(compare -metric AE "$E2E_TMP/want.ppm" "$E2E_TMP/got.png" null: 2>&1) == 0 ]]; do
      ((SECONDS < deadline)) || fail "$output at tick $tick ($cut balls cut at the left or top) differs from the reference in" \
        "$(compare -metric AE "$E2E_TMP/want.ppm" "$E2E_TMP/got.png" null: 2>&1) pixels"
      sleep 0.1
    done
  done
}

vw_start --count "$COUNT"
CUT=0
steps HEADLESS-1 800x600 100
note "800x600 at scale 1: 100 frames exact, $CUT of them with a ball cut at the left or top edge"
total=$CUT
# The clock back to the start first: the new size's scene starts at the
# time it is resized.
echo 0 | as_wl_user tee "$clock" >/dev/null
swaymsg_ output HEADLESS-1 mode 1920x1080 scale 2
CUT=0
steps HEADLESS-1 1920x1080 60
note "1920x1080 at scale 2: 60 frames exact, $CUT of them with a ball cut at the left or top edge"
total=$((total + CUT))
# Enough of them that a crop drawn wrong would have shown.
((total >= 10)) || fail "only $total frames had a ball at the edge"
kill -TERM "$PID"
expect_exit "$PID" 0 10
echo "PASS"

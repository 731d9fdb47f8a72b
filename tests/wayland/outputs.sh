#!/usr/bin/env bash
# velmora-wayland's picture under a headless sway, with its clock stopped
# so that every output shows its first frame: on two outputs of different
# sizes, each output's screenshot equals, pixel for pixel, the hosted
# run's first frame for that output's size, at that time and on that
# output's global name (frame_reference seeds from both as the run does),
# ten discs each, different balls on each. An output resized starts its
# scene afresh at the new size; an output created meanwhile is covered too. On scaled outputs the frame is the hosted run's
# for the output's physical size, pixel for pixel: a fractional scale
# (1.5, which sway 1.7 tells as 2), changed live from 1.5 to 1.25 and back
# at the same logical size (1280 x 720, which sway 1.10 tells by the mode
# alone, with no new preferred scale), a whole scale that does not divide
# the enlargement (2 at 2560 x 1440, enlarged 3 times), one that does (2
# at 3840 x 2160), and an output turned a quarter. A second velmora-wayland
# ends at once with 0 and the first goes on; SIGTERM ends it with 0.
source "$(dirname "$0")/lib.sh"
FREEZE_AT=1766620800
start_sway 1920x1080
swaymsg_ create_output
swaymsg_ output HEADLESS-2 mode 1280x1024 position 1920 0

# matches OUTPUT WxH: the output's screenshot is the reference frame.
matches() {
  local output=$1 size=$2 global
  global=$(output_global "$output")
  [[ -n $global ]] || return 1
  "$FRAME_REFERENCE" "${size%x*}" "${size#*x}" "$FREEZE_AT" "$global" >"$E2E_TMP/want.$output.ppm" 2>/dev/null || return 1
  grab "$output" "$E2E_TMP/got.$output.png" || return 1
  [[ $(compare -metric AE "$E2E_TMP/want.$output.ppm" "$E2E_TMP/got.$output.png" null: 2>&1) == 0 ]]
}
expect_match() {
  local deadline=$((SECONDS + 30))
  until matches "$1" "$2"; do
    ((SECONDS < deadline)) || { cp "$E2E_TMP"/want.$1.ppm "$E2E_TMP"/got.$1.png /tmp/ 2>/dev/null; fail "$1 ($2) differs from the reference in $(compare -metric AE \
      "$E2E_TMP/want.$1.ppm" "$E2E_TMP/got.$1.png" null: 2>&1) pixels"; }
    sleep 0.2
  done
}

vw_start
expect_match HEADLESS-1 1920x1080
expect_match HEADLESS-2 1280x1024
for output in HEADLESS-1 HEADLESS-2; do
  n=$(disc_count "$E2E_TMP/got.$output.png")
  ((n == 10)) || fail "$output shows $n discs, expected 10"
done
# Different balls: the two scenes' discs do not stand alike.
one=$(discs "$E2E_TMP/got.HEADLESS-1.png" | awk '{ print $1, $2 }' | sort | tr '\n' ' ')
two=$(discs "$E2E_TMP/got.HEADLESS-2.png" | awk '{ print $1, $2 }' | sort | tr '\n' ' ')
[[ $one != "$two" ]] || fail "both outputs show the same balls"
note "two outputs, 1920x1080 and 1280x1024: each the reference frame of its size and seed, ten discs each, balls of their own"

# A second one on the same display ends at once and leaves the first.
rc=0
as_wl_user timeout 10 "$VW" || rc=$?
((rc == 0)) || fail "a second velmora-wayland gave $rc, expected 0"
alive "$PID" || fail "the first velmora-wayland ended when a second started"
matches HEADLESS-1 1920x1080 || fail "the first stopped drawing when a second started"
note "a second velmora-wayland: 0 at once; the first goes on"

# Resized: afresh at the new size.
swaymsg_ output HEADLESS-2 mode 1024x768
expect_match HEADLESS-2 1024x768
matches HEADLESS-1 1920x1080 || fail "HEADLESS-1 changed when HEADLESS-2 was resized"
note "HEADLESS-2 resized to 1024x768: its scene afresh at that size"

# A new output is covered too.
swaymsg_ create_output
swaymsg_ output HEADLESS-3 mode 800x600 position 3200 0
expect_match HEADLESS-3 800x600
note "HEADLESS-3 created while it runs: covered with a scene of its own"

# Scaled and turned: the frame in the output's own pixels, as grim takes
# them.
for case in "1920x1080 1.5 normal 1920x1080" "1600x900 1.25 normal 1600x900" "1920x1080 1.5 normal 1920x1080" \
  "2560x1440 2 normal 2560x1440" "3840x2160 2 normal 3840x2160" \
  "1920x1080 1 90 1080x1920"; do
  read -r mode scale transform size <<<"$case"
  swaymsg_ output HEADLESS-3 mode "$mode" scale "$scale" transform "$transform"
  expect_match HEADLESS-3 "$size"
  note "HEADLESS-3 at $mode, scale $scale, transform $transform: the reference frame of $size"
done

kill -TERM "$PID"
expect_exit "$PID" 0 10
wait_for 10 "every output's process to end" bash -c "! pgrep -u $WL_USER -f '$VW'"
note "SIGTERM: 0, and no process of it left"
echo "PASS"

#!/usr/bin/env bash
# Every run at every depth an X server offers: at 15, 24 and 30 bits the
# picture holds the colours that the same scene shows at 16 bits (compared
# in the 5-6-5 terms of the back buffer, 5-5-5 at depth 15); a palette
# display (8 bits) is refused at once with -1 and a reason.
source "$(dirname "$0")/../lib.sh"

# The run of a kind on the current display, drawing on the whole screen;
# sets PID. Its output goes to $E2E_TMP/KIND.DEPTH.log.
start_kind() {
  local kind=$1 log=$2
  case $kind in
    saver) "$VELMORA" /s ;;
    preview) "$VELMORA" /p "$(($(xwininfo -root | awk '/Window id/ { print $4 }')))" ;;
    hosted) "$HACK" --window-id "$FIRST_WINDOW" ;;
  esac >"$log" 2>&1 &
  PID=$!
  E2E_PIDS+=("$PID")
}

# A hosted run seeds from the time and its window: each server's first
# client makes a window of the same number on every server, so that two
# runs started in one second seed alike. Sets FIRST_WINDOW to its number;
# the window lives until the test ends or its server goes.
first_client_window() {
  local pipe out
  pipe=$(mktemp -u "$E2E_TMP/host.XXXXXX")
  out=$pipe.out
  mkfifo "$pipe"
  "$HOSTWIN" 640 480 <"$pipe" >"$out" &
  E2E_PIDS+=("$!")
  # Holds the helper's input open: its end would close the window.
  exec {keep}>"$pipe"
  wait_for 10 "a host window" test -s "$out"
  FIRST_WINDOW=$(head -n1 "$out")
}

# reduced SHOT GREEN_BITS: "count colour" for each lit colour of a shot, the
# colour rounded to the nearest of 5 bits of red and blue and GREEN_BITS of
# green (each depth widens a 5-bit value its own way).
reduced() {
  convert "$1" -depth 8 -format %c histogram:info:- | awk -v g="$2" '
    match($0, /\([ 0-9,]+\)/) {
      split(substr($0, RSTART + 1, RLENGTH - 2), c, ",")
      if (c[1] + c[2] + c[3] == 0) next
      n = $1; sub(":", "", n)
      top = g == 6 ? 63 : 31
      print n, int(c[1] * 31 / 255 + 0.5) "," int(c[2] * top / 255 + 0.5) "," int(c[3] * 31 / 255 + 0.5)
    }'
}

# shots DISPLAY PREFIX: three screenshots a third of a second apart.
shots() {
  local i
  for i in 1 2 3; do DISPLAY=$1 screenshot "$2.$i.png"; sleep 0.33; done
}

# compare_pair KIND DEPTH: starts the kind on a 16-bit server and on one of
# DEPTH within the same second, so that both seed alike; sets SHARE to the
# share of the lit pixels, in per cent, whose colour the 16-bit run shows
# as well.
compare_pair() {
  local kind=$1 depth=$2 green=6 reference candidate reference_server i
  ((depth == 15)) && green=5
  mkdir -p "$E2E_TMP/ref" "$E2E_TMP/refx" && chmod 700 "$E2E_TMP/ref"
  start_private_xvfb 640x480x16 "$E2E_TMP/refx" || fail "no Xvfb"
  local ref_display=$DISPLAY
  reference_server=$XVFB_PID
  E2E_PIDS+=("$reference_server")
  start_xvfb "640x480x$depth"
  # Both start early in a second, so both seed in it.
  while ((10#$(date +%N) > 200000000)); do sleep 0.02; done
  local ref_window=
  if [[ $kind == hosted ]]; then
    DISPLAY=$ref_display first_client_window
    ref_window=$FIRST_WINDOW
    first_client_window
    [[ $FIRST_WINDOW == "$ref_window" ]] || fail "the first clients' windows differ: $ref_window, $FIRST_WINDOW"
  fi
  DISPLAY=$ref_display XDG_RUNTIME_DIR=$E2E_TMP/ref start_kind "$kind" "$E2E_TMP/$kind.16.log"
  reference=$PID
  start_kind "$kind" "$E2E_TMP/$kind.$depth.log"
  candidate=$PID
  DISPLAY=$ref_display wait_for 30 "the 16-bit $kind to draw" shows_balls
  wait_for 30 "the $depth-bit $kind to draw" shows_balls
  shots "$ref_display" "$E2E_TMP/ref"
  shots "$DISPLAY" "$E2E_TMP/cand"
  alive "$reference" && alive "$candidate" || fail "$kind at $depth bits: a run ended by itself"
  kill "$reference" "$candidate"
  wait "$reference" "$candidate" || true
  stop_private_xvfb
  kill "$reference_server"
  wait "$reference_server" 2>/dev/null || true
  for i in 1 2 3; do reduced "$E2E_TMP/ref.$i.png" "$green"; done | awk '{ print $2 }' | sort -u >"$E2E_TMP/ref.colours"
  SHARE=$(for i in 1 2 3; do reduced "$E2E_TMP/cand.$i.png" "$green"; done |
    awk 'NR == FNR { known[$1] = 1; next } { all += $1; if ($2 in known) kept += $1 } END { print all ? int(100 * kept / all) : 0 }' \
      "$E2E_TMP/ref.colours" -)
}

for kind in saver preview hosted; do
  for depth in 15 24 30; do
    # A run that seeds in another second than its reference shows other
    # balls: one more try tells that apart from wrong colours.
    compare_pair "$kind" "$depth"
    ((SHARE >= 97)) || compare_pair "$kind" "$depth"
    ((SHARE >= 97)) || fail "$kind at $depth bits: only $SHARE% of the lit pixels have the 16-bit run's colours"
    note "$kind at $depth bits: $SHARE% of the lit pixels in the 16-bit run's colours"
  done
done

start_xvfb 640x480x8
first_client_window
for kind in saver preview hosted; do
  start_kind "$kind" "$E2E_TMP/$kind.8.log"
  expect_exit "$PID" 255 10
  grep -q 'TrueColor' "$E2E_TMP/$kind.8.log" || fail "$kind at 8 bits: no reason given: $(cat "$E2E_TMP/$kind.8.log")"
  [[ $(wc -l <"$E2E_TMP/$kind.8.log") == 1 ]] || fail "$kind at 8 bits: more than one line"
  note "$kind at 8 bits: 255, $(cat "$E2E_TMP/$kind.8.log")"
done
echo "PASS"

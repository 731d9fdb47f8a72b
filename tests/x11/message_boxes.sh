#!/usr/bin/env bash
# /c and /a show a box titled "Velmora" that closes on OK with exit 0,
# owned by the window the command line names.
source "$(dirname "$0")/../lib.sh"
start_xvfb 640x480x24

start_host 200 150

close_with() {
  local request=$1 keys=$2
  launch $request
  wait_for 20 "the box of '$request'" xdotool search --onlyvisible --name '^Velmora$'
  local box
  box=$(xdotool search --onlyvisible --name '^Velmora$' | head -n1)
  echo "$box"
  if [[ $keys == click ]]; then
    # The OK button sits at the middle of the bottom row.
    eval "$(xdotool getwindowgeometry --shell "$box")"
    xdotool mousemove --window "$box" $((WIDTH / 2)) $((HEIGHT - 24 - 15)) click 1
  else
    xdotool windowfocus "$box"
    xdotool key "$keys"
  fi
  expect_exit "$PID" 0 10
}

for request in "/c" "/a" "/c:" "/a 590"; do
  close_with "$request" Return >/dev/null
done
for keys in space Escape KP_Enter click; do
  close_with /c "$keys" >/dev/null
done
note "boxes close on Enter, Space, Escape, keypad Enter and a click on OK"

# Owned by the host window named on the command line.
launch "/c:$host"
wait_for 20 "the owned box" xdotool search --onlyvisible --name '^Velmora$'
box=$(xdotool search --onlyvisible --name '^Velmora$' | head -n1)
xprop -id "$box" WM_TRANSIENT_FOR | grep -qi "$(printf '0x%x' "$host")" || fail "box is not transient for the host"
shot="$E2E_TMP/box.png"
screenshot "$shot" "$box"
(($(colours "$shot") >= 2)) || fail "the box shows nothing"
xdotool windowfocus "$box"
xdotool key Return
expect_exit "$PID" 0 10
note "/c:$host is transient for the host"

# Without a display: the text on stderr, and exit 0.
out=$(env -u DISPLAY timeout 10 "$VELMORA" /a 2>&1)
[[ $out == "Velmora: Sorry, tento screensaver nepodporuje heslovanie" ]] || fail "stderr said '$out'"
out=$(env -u DISPLAY timeout 10 "$VELMORA" /c 2>&1)
[[ $out == "Velmora: Sipkami HORE a DOLE pridavajte alebo uberajte objekty" ]] || fail "stderr said '$out'"
# ... and the manual's EXIT STATUS says so: 0 for a box's text printed.
status=$(MANWIDTH=80 man -l "$(dirname "$0")/../../resources/velmora.6" 2>/dev/null | col -b | sed -n '/^EXIT STATUS/,/^ENVIRONMENT/p')
grep -A3 '^ *0 ' <<<"$status" | tr -s ' \n' ' ' | grep -q 'without an X display, the box.s text was printed' ||
  fail "the manual does not give 0 for /c and /a without a display"
note "without a display: the text on stderr, 0, as the manual says"
echo "PASS"

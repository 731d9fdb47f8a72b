#!/usr/bin/env bash
# Faults the program must survive: the X server going away under either
# run, bad command lines, and guard directories that can't be trusted.
source "$(dirname "$0")/../lib.sh"
now_ms() { date +%s%3N; }

# The X server killed under a run: the process ends within a second with
# -1 (255), whatever Xlib's or Allegro's own handlers would do.
kill_server_under() {
  local what=$1
  start_xvfb 640x480x24
  case $what in
    preview)
      start_host 152 112
      launch /p "$host"
      wait_for 20 "the preview" shows_balls "$host"
      ;;
    hosted)
      start_host 320 240
      launch_hack --window-id "$host"
      wait_for 20 "the hosted run" shows_balls "$host"
      ;;
    saver)
      launch /s
      wait_for_saver
      ;;
  esac
  kill -9 "$XVFB_PID"
  wait "$XVFB_PID" 2>/dev/null || true
  XVFB_PID=
  local start
  start=$(now_ms)
  wait_for 10 "the $what to end" ended "$PID"
  local elapsed=$(($(now_ms) - start)) rc=0
  wait "$PID" || rc=$?
  note "X server killed under the $what: ended with $rc after $elapsed ms"
  [[ $rc == 255 ]] || { cat "$E2E_TMP"/*.log >&2; fail "the $what ended with $rc"; }
  ((elapsed < 1000)) || fail "the $what took $elapsed ms to end"
  if [[ $what == saver ]]; then
    flock -n "$XDG_RUNTIME_DIR/Velmora.lock" true || fail "the guard is still held"
  fi
}
for what in saver preview hosted; do
  for _ in 1 2 3; do kill_server_under "$what"; done
done

start_xvfb 640x480x24

# Command lines that name no usable window for the preview: -1 at once.
big=$(printf '9%.0s' $(seq 100000))
for line in "/p 99999999999999999999" "/p -5" "/p abc" "/p:-2147483648" "/p $big $big $big $big $big $big $big $big $big $big"; do
  rc=0
  # shellcheck disable=SC2086
  timeout 10 "$VELMORA" $line || rc=$?
  [[ $rc == 255 ]] || fail "'${line:0:40}' gave $rc"
done
note "preview with window numbers out of range, negative, not digits, a megabyte long: 255"

# Bytes from 0x80 up as the request letter: no request.
for byte in '\x80' '\xd3' '\xff' '\xc3\xa9'; do
  rc=0
  timeout 10 "$VELMORA" "$(printf "$byte")" || rc=$?
  [[ $rc == 0 ]] || fail "request byte $byte gave $rc"
done
note "request letters of 0x80 and above: 0"

# Boxes whose owner names no window still show, and close with 0.
for line in "/c 4194303" "/a -1" "/c:99999999999"; do
  launch $line
  wait_for 20 "the box of '$line'" xdotool search --onlyvisible --name '^Velmora$'
  box=$(xdotool search --onlyvisible --name '^Velmora$' | head -n1)
  xdotool windowfocus "$box"
  xdotool key Return
  expect_exit "$PID" 0 10
done
note "boxes owned by windows that do not exist: shown, closed, 0"

# Guard directories that can't be trusted: the guard goes to the user's
# own directory under TMPDIR, and nothing is made where the link points.
export TMPDIR="$E2E_TMP/tmp"
mkdir -p "$TMPDIR"
fallback="$TMPDIR/velmora-$(id -u)"
saved_runtime=$XDG_RUNTIME_DIR
mkdir -m 700 "$E2E_TMP/target"
ln -s "$E2E_TMP/target" "$E2E_TMP/link"
mkdir -m 777 "$E2E_TMP/open" && chmod 777 "$E2E_TMP/open"
for runtime in unset "$E2E_TMP/link" "$E2E_TMP/open"; do
  if [[ $runtime == unset ]]; then unset XDG_RUNTIME_DIR; else export XDG_RUNTIME_DIR=$runtime; fi
  launch /s
  wait_for_saver
  [[ -e $fallback/Velmora.lock ]] || fail "$runtime: no guard in $fallback"
  [[ ! -e $E2E_TMP/target/Velmora.lock && ! -e $E2E_TMP/open/Velmora.lock ]] || fail "$runtime: guard made in an untrusted place"
  rc=0
  timeout 10 "$VELMORA" /s || rc=$?
  [[ $rc == 255 ]] || fail "$runtime: a second /s gave $rc"
  escape_ends "$PID"
  expect_exit "$PID" 0 10
  note "XDG_RUNTIME_DIR ${runtime##*/}: guard in the fallback directory, held"
done

# A fallback directory that is a link, or open to others, is refused: -1.
rm -rf "$fallback"
ln -s "$E2E_TMP/target" "$fallback"
unsafe="cannot take the guard: its directory is missing or not private to you"
refused "$unsafe" "$VELMORA" /s
[[ ! -e $E2E_TMP/target/Velmora.lock ]] || fail "followed the link"
rm "$fallback"
mkdir -m 777 "$fallback" && chmod 777 "$fallback"
refused "$unsafe" "$VELMORA" /s
note "fallback directory that is a link or open to others: 255 and the reason, nothing made"
rmdir "$fallback"

# Too few file descriptors to open the guard, in the runtime directory or
# the fallback: that is the reason given. (The sanitizers' own start needs
# more descriptors than that.)
if [[ -z ${ASAN_OPTIONS:-} ]]; then
  for runtime in "$saved_runtime" unset; do
    for limit in 5 6; do
      if [[ $runtime == unset ]]; then unset XDG_RUNTIME_DIR; else export XDG_RUNTIME_DIR=$runtime; fi
      refused "cannot take the guard: too many open files" bash -c "ulimit -n $limit; exec \"\$0\" /s" "$VELMORA"
    done
  done
  note "ulimit -n 5 and 6: 255, too many open files"
fi

# A TMPDIR that is not a usable directory, with no runtime directory: the
# guard goes under /tmp, as for an unset TMPDIR.
unset XDG_RUNTIME_DIR
for tmpdir in "$E2E_TMP/missing" "" "$E2E_TMP/a-file" relative/dir; do
  touch "$E2E_TMP/a-file"
  export TMPDIR=$tmpdir
  launch /s
  wait_for_saver
  ! flock -n "/tmp/velmora-$(id -u)/Velmora.lock" true || fail "TMPDIR '$tmpdir': no guard held under /tmp"
  refused 'another full-screen run holds the guard' "$VELMORA" /s
  escape_ends "$PID"
  expect_exit "$PID" 0 10
done
note "TMPDIR missing, empty, a file or relative: guard under /tmp, held"
export XDG_RUNTIME_DIR=$saved_runtime
echo "PASS"

#!/usr/bin/env bash
# Both runs under valgrind's memcheck: no invalid read or write, no use of
# an uninitialised value, no definite leak outside the third-party libraries.
source "$(dirname "$0")/../lib.sh"
start_xvfb 640x480x24

# The frame loop never yields: without fair scheduling valgrind would
# starve Allegro's input thread, and no key or pointer would arrive.
memcheck=("$VALGRIND" --tool=memcheck --fair-sched=yes --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite
  --show-leak-kinds=definite --track-origins=yes --suppressions="$SUPPRESSIONS")

# The summaries, and every report in full when there is one.
report() {
  grep -E 'ERROR SUMMARY|definitely lost|indirectly lost|possibly lost|suppressed:' "$1" | sed 's/^==[0-9]*== /# /' || true
  grep -qE 'ERROR SUMMARY: 0 errors' "$1" || cat "$1"
}

"${memcheck[@]}" --log-file="$E2E_TMP/saver.vg" "$VELMORA" /s &
PID=$!
E2E_PIDS+=("$PID")
wait_for 120 "the saver under memcheck" shows_balls
# Under memcheck a frame takes long: keys are held for longer, and ESC
# until the run has ended.
for _ in $(seq 20); do press Up 0.4; done
for _ in $(seq 30); do press Down 0.4; done
xdotool keydown Escape
rc=0
wait_for 120 "the saver to end" ended "$PID"
xdotool keyup Escape
wait "$PID" || rc=$?
report "$E2E_TMP/saver.vg"
[[ $rc == 0 ]] || fail "full-screen run under memcheck: exit code $rc"
note "full-screen run (20 UP, 30 DOWN, ESC): memcheck clean"

start_host 152 112
"${memcheck[@]}" --log-file="$E2E_TMP/preview.vg" "$VELMORA" /p "$host" &
PID=$!
E2E_PIDS+=("$PID")
wait_for 120 "the preview under memcheck" shows_balls "$host"
sleep 2
echo destroy >&"${HOST[1]}"
rc=0
wait_for 120 "the preview to end" ended "$PID"
wait "$PID" || rc=$?
report "$E2E_TMP/preview.vg"
[[ $rc == 0 ]] || fail "preview under memcheck: exit code $rc"
note "preview ended by its host: memcheck clean"
echo quit >&"${HOST[1]}"
echo "PASS"

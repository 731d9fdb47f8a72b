#!/usr/bin/env bash
# velmora-wayland's session as a compositor and the system see it, one
# scenario a row of the table at the end, run in its order on one headless
# sway:
#   spellings: one saver a compositor, however WAYLAND_DISPLAY spells it
#     (its name or its socket's path): a second start ends at once with 0,
#     and the first goes on alone;
#   other_paths: the same socket through a hard link, and through its path
#     with another runtime folder or none: still the one saver;
#   closed_descriptors: started with descriptors 0 to 2 closed, they are
#     /dev/null in each of its processes, never the compositor's socket;
#   signals: SIGTERM, SIGINT and SIGHUP end it with 0 within a second at
#     every stage: starting on a stopped compositor, running, running on a
#     stopped compositor;
#   two_compositors: each with a socket wayland-1 in a runtime folder of
#     its own, and the guard in the one shared fallback folder (no
#     XDG_RUNTIME_DIR, as for a saver started for another user's
#     compositor): each gets its saver;
#   no_lock_files: displays that never answered, and names that are no
#     plain file names, leave no lock file;
#   outputs N: N outputs, each covered by a process of its own; a key ends
#     every output's process and the session, with 0.
source "$(dirname "$0")/lib.sh"
start_sway 1280x720
# Its processes: the session and one an output.
processes() { pgrep -u "$WL_USER" -f "^$VW" | wc -l; }
processes_are() { (($(processes) == $1)); }
none_left() { ! pgrep -u "$WL_USER" -f "^$VW" >/dev/null; }
# The fallback folder of the guard that two compositors share.
shared=$WL_HOME/tmp
as_wl_user mkdir -m 700 "$shared"

# Two spellings of one display, both ways round.
spellings() {
  local spellings first second rc
  for spellings in "wayland-1 $WL_RUN/wayland-1" "$WL_RUN/wayland-1 wayland-1"; do
    read -r first second <<<"$spellings"
    (exec_as_wl_user WAYLAND_DISPLAY="$first" "$VW" >/dev/null 2>"$E2E_TMP/vw.err") &
    PID=$!
    E2E_PIDS+=("$PID")
    wait_for 30 "the saver's balls" lit HEADLESS-1
    wait_for 10 "the session and its output's process" processes_are 2
    rc=0
    as_wl_user env WAYLAND_DISPLAY="$second" timeout 10 "$VW" || rc=$?
    ((rc == 0)) || fail "a second start as $second gave $rc"
    alive "$PID" || fail "the first, as $first, ended when a second started as $second"
    (($(processes) == 2)) || fail "$(processes) processes after a second start as $second, not 2"
    note "started as $first, then as $second: the second ends with 0 at once, the first goes on alone"
    kill -TERM "$PID"
    expect_exit "$PID" 0 10
  done
}

# The same socket reached otherwise: through a hard link, and through its
# path with another runtime folder or none. Still the one saver.
other_paths() {
  local second rc
  as_wl_user ln "$WL_RUN/wayland-1" "$WL_HOME/hard-link"
  as_wl_user mkdir -m 700 "$WL_HOME/other-run"
  vw_start
  wait_for 30 "the saver's balls" lit HEADLESS-1
  wait_for 10 "the session and its output's process" processes_are 2
  for second in "WAYLAND_DISPLAY=$WL_HOME/hard-link" "XDG_RUNTIME_DIR=$WL_HOME/other-run WAYLAND_DISPLAY=$WL_RUN/wayland-1" \
    "-u XDG_RUNTIME_DIR WAYLAND_DISPLAY=$WL_RUN/wayland-1"; do
    rc=0
    # shellcheck disable=SC2086
    as_wl_user env $second timeout 10 "$VW" || rc=$?
    ((rc == 0)) || fail "a second start with $second gave $rc"
    alive "$PID" || fail "the first ended when a second started with $second"
    (($(processes) == 2)) || fail "$(processes) processes after a second start with $second, not 2"
    note "a second start with $second: 0 at once, the first goes on alone"
  done
  kill -TERM "$PID"
  expect_exit "$PID" 0 10
  as_wl_user rm "$WL_HOME/hard-link"
}

# Descriptors 0 to 2 closed at the start.
closed_descriptors() {
  local pid fd
  (exec_as_wl_user bash -c 'exec "$0" 0<&- 1>&- 2>&-' "$VW") &
  PID=$!
  E2E_PIDS+=("$PID")
  wait_for 30 "the saver's balls" lit HEADLESS-1
  wait_for 10 "its output's process" processes_are 2
  for pid in $(pgrep -u "$WL_USER" -f "^$VW"); do
    for fd in 0 1 2; do
      [[ $(readlink "/proc/$pid/fd/$fd") == /dev/null ]] ||
        fail "descriptor $fd of process $pid is $(readlink "/proc/$pid/fd/$fd"), not /dev/null"
    done
  done
  as_wl_user wtype -s 300 a
  expect_exit "$PID" 0 10
  note "started with descriptors 0 to 2 closed: /dev/null in the session and its output's process; a key: 0"
}

# The signals, at every stage, within a second.
ends_within_second() {
  local sent rc=0
  kill "-$1" "$PID"
  sent=$(now_ms)
  wait_for 10 "velmora-wayland to end on SIG$1 ($2)" ended "$PID"
  wait "$PID" || rc=$?
  took=$(($(now_ms) - sent))
  ((rc == 0)) || fail "SIG$1 ($2): $rc, not 0: $(cat "$E2E_TMP/vw.err")"
  ((took <= 1000)) || fail "SIG$1 ($2): it ended $took ms after the signal, not within a second"
}
signals() {
  local signal stopped running
  for signal in TERM INT HUP; do
    kill -STOP "$SWAY_PID"
    vw_start
    sleep 0.5
    ends_within_second "$signal" "starting on a stopped compositor"
    kill -CONT "$SWAY_PID"
    stopped=$took
    vw_start
    wait_for 30 "the saver's balls" lit HEADLESS-1
    ends_within_second "$signal" "running"
    running=$took
    vw_start
    wait_for 30 "the saver's balls" lit HEADLESS-1
    kill -STOP "$SWAY_PID"
    ends_within_second "$signal" "running on a stopped compositor"
    kill -CONT "$SWAY_PID"
    wait_for 10 "every output's process to end" none_left
    note "SIG$signal: 0 after $stopped ms starting on a stopped compositor, $running ms running, $took ms running on a stopped one"
  done
}

# Two compositors, one socket name, the guard's fallback folder shared.
lit_on() {
  as_wl_user env WAYLAND_DISPLAY="$1/wayland-1" grim -o HEADLESS-1 "$WL_RUN/grab.png" &&
    (($(lit_pixels "$WL_RUN/grab.png") > 300))
}
two_compositors() {
  local run2 sessions run pid
  run2=$WL_HOME/run2
  as_wl_user mkdir -m 700 "$run2"
  setpriv --reuid="$WL_USER" --regid="$WL_GROUP" --clear-groups env -i PATH=/usr/bin:/bin HOME="$WL_HOME" \
    XDG_RUNTIME_DIR="$run2" SWAYSOCK="$run2/sway.sock" WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway -c "$WL_HOME/config" >"$E2E_TMP/sway2.log" 2>&1 &
  SWAY2=$!
  E2E_PIDS+=("$SWAY2")
  wait_for 30 "the second sway's socket" test -S "$run2/wayland-1"
  sessions=()
  for run in "$WL_RUN" "$run2"; do
    (exec_as_wl_user env -u XDG_RUNTIME_DIR TMPDIR="$shared" WAYLAND_DISPLAY="$run/wayland-1" "$VW" >/dev/null 2>&1) &
    sessions+=("$!")
    E2E_PIDS+=("$!")
    wait_for 30 "the saver on the compositor of $run" lit_on "$run"
  done
  for pid in "${sessions[@]}"; do
    alive "$pid" || fail "a saver ended: two compositors shared one guard"
    kill -TERM "$pid"
    expect_exit "$pid" 0 10
  done
  kill "$SWAY2"
  wait "$SWAY2" 2>/dev/null || true
  note "two compositors with a socket wayland-1 each, the guard's folder shared: a saver on each"
}

# No lock file for a display that never answered, nor for a name that is
# no file name.
locks() { find "$WL_RUN" "$shared" -name '*.lock' | sort; }
no_lock_files() {
  local before display rc
  before=$(locks)
  for display in wayland-9 /etc/passwd "$WL_HOME" $'wayland-\n1' $'wayland-\e[1m' ../../etc/passwd; do
    rc=0
    as_wl_user env WAYLAND_DISPLAY="$display" timeout 10 "$VW" 2>/dev/null || rc=$?
    ((rc == 255)) || fail "WAYLAND_DISPLAY='$display' gave $rc, not 255"
  done
  [[ $(locks) == "$before" ]] || fail "lock files came: $(comm -13 <(echo "$before") <(locks) | tr '\n' ' ')"
  note "six displays that never answered: 255 each, no lock file more ($(locks | wc -l) there)"
}

# outputs N MODE CHECKED...: outputs made up to N (HEADLESS-1 is sway's
# own), each new one of MODE, right of the last; each output's process
# started, the saver on each CHECKED output, and a key ends them all.
OUTPUTS=1
RIGHT=1280
outputs() {
  local count=$1 mode=$2 output
  shift 2
  for ((OUTPUTS++; OUTPUTS <= count; OUTPUTS++)); do
    swaymsg_ create_output
    swaymsg_ output "HEADLESS-$OUTPUTS" mode "$mode" position "$RIGHT" 0
    RIGHT=$((RIGHT + ${mode%x*}))
  done
  OUTPUTS=$count
  vw_start
  wait_for 120 "$count outputs' processes" processes_are $((count + 1))
  for output in "$@"; do
    wait_for 60 "the saver on $output" lit "$output"
  done
  as_wl_user wtype -s 300 a
  expect_exit "$PID" 0 20
  wait_for 20 "$count outputs' processes to end" none_left
  note "$count outputs: each covered; a key ends all $((count + 1)) processes, with 0"
}

SCENARIOS=(
  spellings
  other_paths
  closed_descriptors
  signals
  two_compositors
  no_lock_files
  "outputs 3 640x480 HEADLESS-1 HEADLESS-2 HEADLESS-3"
  # 64, the most that wlroots 0.18 gives (sway 1.10 aborts at a 65th
  # output, "Assertion 'scene_output->index < 64' failed"); sway 1.7 takes
  # them too.
  "outputs 64 96x64 HEADLESS-2 HEADLESS-40 HEADLESS-64"
)
for scenario in "${SCENARIOS[@]}"; do
  # shellcheck disable=SC2086
  $scenario
done

echo "PASS"

#!/usr/bin/env bash
# Signals at any moment of a run: SIGTERM and SIGINT end it with 0, SIGHUP
# and SIGQUIT with 128 + the signal's number; never a core dump or a hang,
# and afterwards the guard is free and no shared segment of the run is
# left. SIGKILL at any moment leaves no segment either.
#   signals.sh saver|preview|hosted [RUNS]
# RUNS starts of each signal are spread evenly over the first 300 ms after
# the program catches signals, and two more come once it draws.
source "$(dirname "$0")/../lib.sh"
kind=$1
runs=${2:-40}
start_xvfb 640x480x24
guard="$XDG_RUNTIME_DIR/Velmora.lock"

if [[ $kind != saver ]]; then start_host 320 240; fi
program=$VELMORA
[[ $kind == hosted ]] && program=$HACK

start_run() {
  case $kind in
    saver) launch /s ;;
    preview) launch /p "$host" ;;
    hosted) launch_hack --window-id "$host" ;;
  esac
}

# Whether the process catches SIGTERM yet (bit 15 of its caught set). Before
# that only the loader has run, and the signal's default action applies.
# Until the fork has run the program, the process is bash, which catches
# SIGTERM for its EXIT trap: only a process that is the program counts.
# And not at the first sight of it: within execve the kernel names the new
# program as the process's executable a moment before it drops bash's
# handlers, and a task preempted there (on a loaded machine) shows the
# program with bash's SIGTERM caught; a signal sent then stays pending and
# meets the default action once the handlers are dropped (143). A second
# look a little later sees either the program's own handler or none.
is_program_catching_term() {
  local mask exe
  exe=$(readlink "/proc/$1/exe" 2>/dev/null) || return 1
  [[ $exe == "$(readlink -f "$program")" ]] || return 1
  mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$1/status" 2>/dev/null) || return 1
  [[ -n $mask ]] && (((16#$mask >> 14) & 1))
}
catches_term() {
  is_program_catching_term "$1" && sleep 0.05 && is_program_catching_term "$1"
}

drawn() {
  if [[ $kind == saver ]]; then shows_balls; else shows_balls "$host"; fi
}

# send SIGNAL DELAY_MS|drawn: one run, the signal sent that long after the
# program catches signals (or once it draws); sets RC to the exit code, or
# to "hang" when the run outlived the signal by ten seconds.
send() {
  local signal=$1 when=$2
  RC=0
  start_run
  wait_for 20 "the run to catch signals" catches_term "$PID"
  if [[ $when == drawn ]]; then
    wait_for 30 "the run to draw" drawn
  elif ((when > 0)); then
    sleep "$(printf '0.%03d' "$when")"
  fi
  kill -s "$signal" "$PID" 2>/dev/null || true
  local deadline=$((SECONDS + 10))
  while alive "$PID" && ((SECONDS < deadline)); do sleep 0.02; done
  if alive "$PID"; then
    kill -9 "$PID" 2>/dev/null || true
    wait "$PID" 2>/dev/null || true
    RC=hang
    return
  fi
  wait "$PID" || RC=$?
}

# What a run must leave: a free guard (a full-screen run's) and none of its
# segments.
check_left() {
  local what=$1
  if [[ $kind == saver && -e $guard ]]; then
    flock -n "$guard" true || fail "$what: the guard is still held"
  fi
  expect_no_segments "$what" "$PID"
}

declare -A expected=([TERM]=0 [INT]=0 [HUP]=129 [QUIT]=131 [KILL]=137)
for signal in TERM INT HUP QUIT KILL; do
  declare -A outcomes=()
  for ((i = 0; i < runs + 2; i++)); do
    if ((i < runs)); then when=$((i * 300 / (runs - 1))); else when=drawn; fi
    send "$signal" "$when"
    rc=$RC
    outcomes[$rc]=$((${outcomes[$rc]:-0} + 1))
    check_left "SIG$signal at $when"
    [[ $rc == "${expected[$signal]}" ]] || {
      cat "$E2E_TMP"/*.log >&2 || true
      fail "SIG$signal at ${when} ms: exit $rc, expected ${expected[$signal]}"
    }
  done
  summary=
  for rc in "${!outcomes[@]}"; do summary+=" $rc x${outcomes[$rc]}"; done
  left="no segment left"
  [[ $kind == saver ]] && left="guard free, $left"
  note "$kind, SIG$signal at $runs moments from 0 to 300 ms and twice while drawing:$summary; $left"
  unset outcomes
done
echo "PASS"

#!/usr/bin/env bash
# resting.sh COMPOSITOR (sway, labwc or kwin): velmora-wayland as a person
# with a mouse lives with it. A pointer device rests over the saver from
# before it maps. What the compositor does of itself leaves the saver
# running and drawing: outputs resized, scaled, turned, powered off and
# on, created, disabled and enabled; a locker starting (and unlocking);
# the cursor moved by a command, or hidden as it rests; the configuration
# reloaded. sway (1.7 and 1.10) tells its idle clients of activity for a
# cursor set and for a reload: swayidle beside it sees that, and the saver
# runs on all the same.
# Each of a person's first inputs then ends a fresh run with 0 within a
# second: one click, one wheel step, one 1-pixel motion, one key, one
# motion across to the next output. A compositor that is not installed,
# or that lacks the command of a case, skips it and says so.
source "$(dirname "$0")/lib.sh"
COMPOSITOR=${1:-sway}
if ! command -v "${COMPOSITOR/kwin/kwin_wayland}" >/dev/null; then
  note "SKIP: $COMPOSITOR is not installed"
  echo "PASS"
  exit 0
fi

# Per compositor: its start, its outputs, its screenshots, the resting
# device and the input's commands.
case $COMPOSITOR in
  sway)
    # The cursor hides 2 s after the pointer's last motion, as many set it.
    SWAY_CONFIG="seat * hide_cursor 2000"
    start_sway 1280x720
    swaymsg_ create_output
    swaymsg_ output HEADLESS-2 mode 800x600 position 1280 0
    FIRST=HEADLESS-1
    HOLD=hold
    INPUT=(click scroll "motion 1 0" key "motion 1400 0")
    ;;
  labwc)
    start_labwc 2
    FIRST=HEADLESS-1
    HOLD=hold
    INPUT=(click scroll "motion 1 0" key "motion 1400 0")
    ;;
  kwin)
    start_kwin 2 1280x720
    FIRST=Virtual-0
    HOLD=kwin-hold
    INPUT=(kwin-click kwin-scroll "kwin-motion 1 0" kwin-key "kwin-motion 1400 0")
    ;;
  *) fail "no compositor '$COMPOSITOR' (sway, labwc or kwin)" ;;
esac
note "$COMPOSITOR offers: $(as_wl_user "$WL_HOME/wl_input" globals |
  grep -E '^(ext_idle_notifier_v1|org_kde_kwin_idle|zwp_relative_pointer_manager_v1|ext_session_lock_manager_v1|zwp_input_inhibit_manager_v1|wp_fractional_scale_manager_v1|zwp_idle_inhibit_manager_v1) ' |
  tr '\n' ' ')"

# How often the saver's outputs' processes slept and woke, in all: once a
# frame at least (the wait for the compositor's frame callback), and never
# while no frame is asked for.
wakes() {
  local child total=0 switches
  for child in $(pgrep -P "$PID"); do
    switches=$(awk '/^voluntary_ctxt_switches:/ { print $2 }' "/proc/$child/status" 2>/dev/null) || continue
    total=$((total + ${switches:-0}))
  done
  echo "$total"
}
# drawing OUTPUT: two screenshots a moment apart differ: balls move there.
# KWin's screenshots wait on a frame of its own that need not come: there
# the saver's drawing is told by its frames' wakes.
drawing() {
  if [[ $COMPOSITOR == kwin ]]; then
    local before
    before=$(wakes)
    sleep 0.5
    (($(wakes) > before + 10))
    return
  fi
  grab "$1" "$E2E_TMP/a.png" || return 1
  sleep 0.3
  grab "$1" "$E2E_TMP/b.png" || return 1
  [[ $(compare -metric AE "$E2E_TMP/a.png" "$E2E_TMP/b.png" null: 2>&1) != 0 ]]
}
# drawing_or_ended: what to wait for after a change; the end is then told.
drawing_or_ended() { ended "$PID" || drawing "$FIRST"; }

# The pointer device, there before the saver maps.
(exec_as_wl_user "$WL_HOME/wl_input" "$HOLD" 900 >/dev/null 2>&1) &
E2E_PIDS+=("$!")
sleep 1.5

sway_() { as_wl_user swaymsg "$@" >/dev/null; }
randr() { as_wl_user wlr-randr "$@"; }
# The output sway created last.
newest() { as_wl_user swaymsg -t get_outputs | sed -n 's/.*"name": "\(HEADLESS-[0-9]*\)".*/\1/p' | sort -t- -k2 -n | tail -1; }
# A locker that starts, locks, and is told to unlock (swaylock's SIGUSR1).
locker_runs() { [[ -n $(own -x swaylock) ]]; }
lock_and_unlock() {
  command -v swaylock >/dev/null || return 2
  (exec_as_wl_user swaylock >"$E2E_TMP/swaylock.log" 2>&1) &
  local locker=$!
  E2E_PIDS+=("$locker")
  wait_for 30 "swaylock to run" locker_runs
  sleep 1
  alive "$PID" || fail "$COMPOSITOR: velmora-wayland ended as swaylock started: $(cat "$E2E_TMP/vw.err")"
  kill -USR1 "$locker"
  wait "$locker" 2>/dev/null || true
}

# What the compositor does: WHAT|COMMAND, one table a compositor. A
# command that gives 2 has nothing for this compositor: that case skips.
case $COMPOSITOR in
  sway)
    calm=(
      "another output resized|sway_ output HEADLESS-2 mode 1024x768 && sway_ output HEADLESS-2 mode 800x600"
      "its own output's mode|sway_ output HEADLESS-1 mode 1024x768 && sway_ output HEADLESS-1 mode 1280x720"
      "a scale and a transform|sway_ output HEADLESS-1 scale 2 transform 90 && sway_ output HEADLESS-1 scale 1 transform normal"
      "an output powered off and on|sway_ output HEADLESS-2 dpms off && sleep 0.5 && sway_ output HEADLESS-2 dpms on"
      "every output powered off and on|sway_ output '*' dpms off && sleep 0.5 && sway_ output '*' dpms on"
      "an output created|sway_ create_output && sleep 0.5 && sway_ output \"\$(newest)\" disable"
      "an output disabled and enabled|sway_ output HEADLESS-2 disable && sleep 0.5 && sway_ output HEADLESS-2 enable"
      "swaylock starting|lock_and_unlock"
      "seat * cursor set|sway_ seat '*' cursor set 100 100"
      "the cursor hidden 2 s after it moved|sleep 3"
      "swaymsg reload|sway_ reload"
    )
    ;;
  labwc)
    calm=(
      "another output resized|randr --output HEADLESS-2 --custom-mode 1024x768 && randr --output HEADLESS-2 --custom-mode 1280x720"
      "its own output's mode|randr --output HEADLESS-1 --custom-mode 1024x768 && randr --output HEADLESS-1 --custom-mode 1280x720"
      "a scale and a transform|randr --output HEADLESS-1 --scale 2 --transform 90 && randr --output HEADLESS-1 --scale 1 --transform normal"
      "an output disabled and enabled|randr --output HEADLESS-2 --off && sleep 0.5 && randr --output HEADLESS-2 --on"
      "swaylock starting|lock_and_unlock"
      "labwc --reconfigure|kill -HUP $LABWC_PID"
    )
    ;;
  kwin)
    # KWin's virtual outputs are changed by no command here (no
    # kscreen-doctor), and it has a locker of its own.
    calm=()
    ;;
esac

# What the compositor itself tells its idle clients as activity, where it
# does: swayidle, a witness beside the saver, sees it, so that the case
# is known to have tried the saver's weighing of that word.
told=()
if [[ $COMPOSITOR == sway ]]; then
  told=("seat * cursor set" "swaymsg reload")
fi
is_told() { local t; for t in "${told[@]}"; do [[ $t == "$1" ]] && return 0; done; return 1; }
witness_idle() { [[ $(tail -1 "$E2E_TMP/witness.log" 2>/dev/null) == idle ]]; }
if command -v swayidle >/dev/null; then
  (exec_as_wl_user swayidle timeout 1 'echo idle' resume 'echo resumed' >"$E2E_TMP/witness.log" 2>&1) &
  E2E_PIDS+=("$!")
fi

# fresh_saver: a run of its own, drawing.
fresh_saver() {
  vw_start
  wait_for 60 "the saver to draw on $FIRST" drawing_or_ended
  alive "$PID" || fail "$COMPOSITOR: velmora-wayland ended before anything was done: $(cat "$E2E_TMP/vw.err")"
}
fresh_saver
for case in "${calm[@]}"; do
  what=${case%%|*}
  if is_told "$what"; then
    wait_for 30 "swayidle to see the seat idle" witness_idle
  fi
  rc=0
  eval "${case#*|}" || rc=$?
  ((rc == 0)) || fail "$COMPOSITOR: '$what' failed ($rc)"
  if is_told "$what"; then
    wait_for 10 "swayidle to see activity" grep -qx resumed "$E2E_TMP/witness.log"
    : >"$E2E_TMP/witness.log"
  fi
  wait_for 30 "the saver to draw on $FIRST after $what" drawing_or_ended
  alive "$PID" || fail "$COMPOSITOR: velmora-wayland ended on $what: $(cat "$E2E_TMP/vw.err")"
  sleep 0.5
  alive "$PID" || fail "$COMPOSITOR: velmora-wayland ended after $what: $(cat "$E2E_TMP/vw.err")"
  note "$COMPOSITOR, $what: still running and drawing$(is_told "$what" && echo ", though told as activity (swayidle saw it)")"
done

# A person's first input, each on a fresh run.
for input in "${INPUT[@]}"; do
  kill -TERM "$PID" 2>/dev/null || true
  expect_exit "$PID" 0 10
  fresh_saver
  # shellcheck disable=SC2086
  case $input in
    key) command=(wtype -s 300 a) ;;
    *) command=("$WL_HOME/wl_input" $input) ;;
  esac
  as_wl_user "${command[@]}" || fail "$COMPOSITOR: ${command[*]} failed"
  sent=$(now_ms)
  expect_exit "$PID" 0 10
  took=$(($(now_ms) - sent))
  ((took <= 1000)) || fail "$COMPOSITOR: $input ended it $took ms after the input, not within a second"
  note "$COMPOSITOR, one $input: 0, $took ms after the input"
done
echo "PASS"

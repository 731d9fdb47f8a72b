#!/usr/bin/env bash
# The README's sway lines, pasted into sway's configuration as they stand
# but for shorter timeouts. The saver's alone: the saver after its
# timeout, a key ends it, and swayidle, which no longer waits for it, starts
# it again at its next timeout. With a locker, swaylock as itself (blue,
# from its own configuration file; sway's own red is a lock whose locker
# went without unlocking): the saver after the first timeout;
# swaylock started at the second while the saver shows. How the lock
# shows is the compositor's: sway 1.7 has no ext-session-lock, and
# swaylock (1.7) locks with a layer-shell surface and the input inhibitor,
# which sway draws under the saver; sway 1.10 offers ext-session-lock, and
# swaylock (1.8) locks with it, which covers every layer surface: the lock
# is over the saver, and the saver, which gets no frames there, draws
# nothing. A key typed at the lock ends the saver either way (on sway 1.10
# the lock has the keyboard: the saver learns of it from the compositor's
# idle notification), the lock is on the screen, and once it is unlocked
# the desktop. Then, with the README's own ten minutes to the lock,
# before-sleep (a stand-in logind's PrepareForSleep) starts swaylock at
# once while the saver shows.
# A pointer device rests over the screen throughout, as a mouse does.
source "$(dirname "$0")/lib.sh"
readme="$(dirname "$0")/../../README.md"
alone=$(grep -m1 -x "exec swayidle -w timeout 300 'velmora-wayland -f'" "$readme") ||
  fail "no swayidle line for the saver alone in the README"
line=$(grep -m1 "^exec swayidle .*swaylock -f' before-sleep" "$readme") || fail "no swayidle line with swaylock in the README"
note "the README's lines: $alone; $line"

# velmora-wayland by its name, as the package installs it; the locker's
# colour from its own file, so that the lock shows on a screenshot.
SWAY_ENV=(PATH="$WL_HOME:/usr/bin:/bin" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$WL_RUN/system")
as_wl_user mkdir -p "$WL_HOME/.config/swaylock"
echo "color=0000ff" | as_wl_user tee "$WL_HOME/.config/swaylock/config" >/dev/null
start_bus system
(exec_as_wl_user DBUS_SYSTEM_BUS_ADDRESS="unix:path=$WL_RUN/system" /usr/bin/python3 "$WL_HOME/fake_logind.py" \
  >"$E2E_TMP/logind.log" 2>&1) &
LOGIND=$!
E2E_PIDS+=("$LOGIND")
wait_for 30 "the stand-in logind" grep -q ready "$E2E_TMP/logind.log"

# A swaylock that runs: one that went stays a zombie where nothing reaps
# what it daemonized.
locked() {
  local pid
  for pid in $(own -x swaylock); do
    alive "$pid" && return 0
  done
  return 1
}
not_locked() { ! locked; }
# stat_fields PID: its /proc stat after the command's name (which may hold
# spaces): state, parent, group, session, ...
stat_fields() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  echo "${stat##*) }"
}
# The locker itself: swaylock -f goes on in a session of its own. The other
# swaylock is its password checker, which a SIGUSR1 kills: the locker, if
# it sees that first, ends without unlocking, and sway keeps the screen
# locked in its red.
locker() {
  local pid fields
  for pid in $(own -x swaylock); do
    read -r -a fields < <(stat_fields "$pid") || continue
    [[ ${fields[3]} == "$pid" ]] && echo "$pid"
  done
  return 0
}
no_saver() {
  local pid
  for pid in $(own -f -x "velmora-wayland -f"); do
    alive "$pid" && return 1
  done
  return 0
}
lock_shows() {
  grab HEADLESS-1 "$E2E_TMP/lock.png" || return 1
  [[ $(convert "$E2E_TMP/lock.png" -format '%[fx:mean.r < 0.01 && mean.g < 0.01 && mean.b > 0.99]' info:) == 1 ]]
}
# The session, the first of them (its outputs' processes come after it).
saver_pid() {
  local pids
  pids=($(own -f -x "velmora-wayland -f"))
  echo "${pids[0]:-}"
}
# What the saver said, which sway's log holds (sway started it).
saver_said() { grep -a 'velmora-wayland' "$E2E_TMP/sway.log" | tail -n 3; }
# The saver's processes' CPU time in clock ticks, and how often they woke
# (their context switches): a saver that draws wakes at each frame, about
# 60 times a second, and uses a tick or so in 3 s (it is that cheap).
activity() {
  local pid fields ticks=0 switches=0
  for pid in $(own -f -x "velmora-wayland -f"); do
    read -r -a fields < <(stat_fields "$pid") || continue
    ticks=$((ticks + fields[11] + fields[12]))
    switches=$((switches + $(awk '/ctxt_switches/ { n += $2 } END { print n + 0 }' "/proc/$pid/status" 2>/dev/null)))
  done
  echo "$ticks $switches"
}
# Whether the compositor offers the global, as any client's registry sees it.
offers() {
  local said
  said=$(as_wl_user env WAYLAND_DEBUG=1 grim -o HEADLESS-1 - 2>&1 >/dev/null)
  grep -q "global([0-9]*, \"$1\"," <<<"$said"
}
# The desktop: sway's own background, one colour (nothing else runs) but
# for the resting pointer's cursor, which sway draws into the screenshot:
# its commonest colour neither the lock's blue nor sway's red, and no more
# pixels of another colour than the cursor's few hundred (the saver's
# balls, as lit counts them, are more). The cursor rests at the output's
# corner, where sway puts it, and may cover the corner pixel: the
# background is the commonest colour.
desktop() {
  local shot=$E2E_TMP/desktop.png others colour said
  if ! said=$(grab HEADLESS-1 "$shot" 2>&1); then
    WAIT_SAW="no screenshot: $said"
    return 1
  fi
  # The histogram's lines: COUNT: (TUPLE) #HEX NAME.
  read -r others colour < <(convert "$shot" -format %c histogram:info:- |
    awk '{ n = $1 + 0; all += n; if (n > most) { most = n; hex = $3 } } END { print all - most, hex }')
  WAIT_SAW="$others pixels not of the commonest colour, $colour"
  [[ $colour == "#FF0000"* ]] && WAIT_SAW+=" (sway's: still locked, the locker gone without unlocking)"
  WAIT_SAW+="; the saver's processes: $(own -f -x "velmora-wayland -f" | xargs); swaylock's: $(own -x swaylock | xargs)"
  [[ $colour != "#0000FF"* && $colour != "#FF0000"* ]] && ((others <= 300))
}
# A key typed at the lock: it ends the saver; then the lock alone, and
# after the unlock the desktop.
no_swayidle() { [[ -z $(own -x swayidle) ]]; }
key_at_lock() {
  # A second after the key swayidle would start the saver again, over the
  # lock and after the unlock: the screenshots below are of the lock alone
  # and of the desktop. It goes before the key, for a loaded machine can
  # take more than that second between the key and a kill after it; the
  # saver hears the key from the compositor, not from swayidle.
  kill $(own -x swayidle)
  wait_for 30 "swayidle to end" no_swayidle
  as_wl_user wtype -s 300 a
  wait_for 30 "the key typed at the lock to end the saver$1" ended "$saver"
  wait_for 30 "the lock on the screen once the saver went" lock_shows
  locked || fail "swaylock ended with the saver"
  local pid
  pid=$(locker)
  [[ -n $pid ]] || fail "no swaylock in a session of its own, as swaylock -f leaves it: $(own -x swaylock | xargs)"
  kill -USR1 "$pid"
  wait_for 30 "swaylock to unlock on SIGUSR1" not_locked
  wait_for 30 "the desktop after the unlock" desktop
}
# A mouse resting over the screen from sway's start, as a real machine has
# one: the saver maps under it, and the lock comes over it. sway 1.10 goes
# on drawing its cursor over the saver until the pointer first enters it,
# so the saver is told by its frame (lit), not by a count of its balls.
rest_pointer() {
  (exec_as_wl_user "$WL_HOME/wl_input" hold 600 >/dev/null 2>&1) &
  E2E_PIDS+=("$!")
}
restart_sway() {
  stop_sway
  kill $(own -x swaylock) $(own -x swayidle) 2>/dev/null || true
  wait_for 30 "the last run's swaylock to go" not_locked
  wait_for 30 "the last run's saver to go" no_saver
  SWAY_CONFIG=$1
  start_sway 1280x720
  rest_pointer
}

# The saver alone: after a key, swayidle goes on to its next timeout.
SWAY_CONFIG=${alone/timeout 300/timeout 1}
start_sway 1280x720
rest_pointer
wait_for 30 "the saver after the timeout" lit HEADLESS-1
saver=$(saver_pid)
[[ -n $saver ]] || fail "no saver of the README's line: $(saver_said)"
as_wl_user wtype -s 300 a
wait_for 30 "the key to end the saver" ended "$saver"
another_saver() {
  local pid
  for pid in $(own -f -x "velmora-wayland -f"); do
    [[ $pid != "$saver" ]] && alive "$pid" && return 0
  done
  return 1
}
wait_for 30 "swayidle to start the saver again at its next timeout" another_saver
note "the saver's line alone: the saver after its timeout; a key ends it, and swayidle starts it again at its next"

# The lock at its timeout while the saver shows.
line_config=${line/timeout 300/timeout 1}
restart_sway "${line_config/timeout 600/timeout 4}"
sway=$(as_wl_user swaymsg -t get_version -r | sed -n 's/.*"human_readable": "\([^"]*\)".*/sway \1/p')
begun=$(now_ms)
wait_for 30 "the saver after the first timeout" lit HEADLESS-1
note "the saver shows $(($(now_ms) - begun)) ms after sway started"
wait_for 30 "swaylock at the second timeout" locked
note "swaylock runs $(($(now_ms) - begun)) ms after sway started"
saver=$(saver_pid)
[[ -n $saver ]] || fail "the saver ended when the lock came: $(saver_said)"
if offers ext_session_lock_manager_v1; then
  session_lock=1
  wait_for 30 "the lock over the saver (ext-session-lock covers every layer surface)" lock_shows
  # What it did in a span of time: nothing to wait for.
  read -r ticks switches < <(activity)
  sleep 3
  read -r ticks_after switches_after < <(activity)
  ticks=$((ticks_after - ticks)) switches=$((switches_after - switches))
  alive "$saver" || fail "the saver ended under the lock: $(saver_said)"
  # A timer of its own may wake it now and then; drawing, it wakes at every
  # frame, some 200 times in 3 s.
  ((ticks <= 2 && switches <= 30)) ||
    fail "under the lock, where it gets no frames, the saver used $ticks CPU ticks and woke $switches times in 3 s"
  note "$sway offers ext-session-lock, and swaylock locks with it: the lock covers the saver, which used $ticks CPU ticks and woke $switches times in 3 s under it"
  because=" (sway gives the key to the lock: the saver has it from the compositor's idle notification)"
else
  session_lock=0
  wait_for 30 "the saver's balls over the lock (swaylock's layer-shell surface, under the saver's)" lit HEADLESS-1
  note "$sway has no ext-session-lock: swaylock locks with a layer-shell surface and the input inhibitor, drawn under the saver"
  because=
fi
key_at_lock "$because"
note "a key typed at the lock ended the saver; swaylock's blue was on the screen, and after the unlock the desktop"

# before-sleep, with the README's own time to the lock.
restart_sway "${line/timeout 300/timeout 1}"
wait_for 30 "the saver after the first timeout" lit HEADLESS-1
saver=$(saver_pid)
! locked || fail "swaylock before its time"
kill -USR1 "$LOGIND"
sent=$(now_ms)
wait_for 30 "before-sleep to start swaylock" locked
note "before-sleep: swaylock runs $(($(now_ms) - sent)) ms after PrepareForSleep, the saver still showing"
alive "$saver" || fail "the saver ended before a key"
if ((session_lock)); then
  wait_for 30 "the lock over the saver" lock_shows
fi
key_at_lock "$because"
note "a key ended the saver; the lock was on the screen, and after the unlock the desktop"
echo "PASS"

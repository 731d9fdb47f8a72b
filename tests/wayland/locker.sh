#!/usr/bin/env bash
# The README's sway lines, pasted into sway's configuration as they stand
# but for shorter timeouts. The saver's alone: the saver after its
# timeout, a key ends it, and swayidle, which no longer waits for it, starts
# it again at its next timeout. With a locker, swaylock as itself (red,
# from its own configuration file): the saver after the first timeout;
# swaylock started at the second while the saver shows (sway 1.7 draws it
# under the saver); a key ends the saver and the lock is on the screen.
# Then, with the README's own ten minutes to the lock, before-sleep (a
# stand-in logind's PrepareForSleep) starts swaylock at once while the
# saver shows.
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
echo "color=ff0000" | as_wl_user tee "$WL_HOME/.config/swaylock/config" >/dev/null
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
no_saver() {
  local pid
  for pid in $(own -f -x "velmora-wayland -f"); do
    alive "$pid" && return 1
  done
  return 0
}
red() {
  grab HEADLESS-1 "$E2E_TMP/lock.png" || return 1
  [[ $(convert "$E2E_TMP/lock.png" -format '%[fx:mean.r > 0.99 && mean.g < 0.01 && mean.b < 0.01]' info:) == 1 ]]
}
# The session, the first of them (its outputs' processes come after it).
saver_pid() {
  local pids
  pids=($(own -f -x "velmora-wayland -f"))
  echo "${pids[0]:-}"
}
# What the saver said, which sway's log holds (sway started it).
saver_said() { grep -a 'velmora-wayland' "$E2E_TMP/sway.log" | tail -n 3; }
restart_sway() {
  stop_sway
  kill $(own -x swaylock) $(own -x swayidle) 2>/dev/null || true
  wait_for 10 "the last run's swaylock to go" not_locked
  wait_for 10 "the last run's saver to go" no_saver
  SWAY_CONFIG=$1
  start_sway 1280x720
}

# The saver alone: after a key, swayidle goes on to its next timeout.
SWAY_CONFIG=${alone/timeout 300/timeout 1}
start_sway 1280x720
wait_for 30 "the saver after the timeout" shows_discs HEADLESS-1
saver=$(saver_pid)
[[ -n $saver ]] || fail "no saver of the README's line: $(saver_said)"
as_wl_user wtype -s 300 a
wait_for 10 "the key to end the saver" ended "$saver"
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
begun=$(now_ms)
wait_for 30 "the saver after the first timeout" shows_discs HEADLESS-1
note "the saver shows $(($(now_ms) - begun)) ms after sway started"
wait_for 30 "swaylock at the second timeout" locked
note "swaylock runs $(($(now_ms) - begun)) ms after sway started"
saver=$(saver_pid)
[[ -n $saver ]] || fail "the saver ended when the lock came: $(saver_said)"
wait_for 10 "the saver's balls over the lock (sway 1.7 draws the lock under it)" shows_discs HEADLESS-1
as_wl_user wtype -s 300 a
# A second after the key swayidle would start the saver again, over the
# lock: the screenshot below is of the lock alone.
kill $(own -x swayidle)
wait_for 10 "the key to end the saver" ended "$saver"
wait_for 10 "the lock on the screen once the saver went" red
locked || fail "swaylock ended with the saver"
note "a key ended the saver; swaylock's red is on the screen"

# before-sleep, with the README's own time to the lock.
restart_sway "${line/timeout 300/timeout 1}"
wait_for 30 "the saver after the first timeout" shows_discs HEADLESS-1
saver=$(saver_pid)
! locked || fail "swaylock before its time"
kill -USR1 "$LOGIND"
sent=$(now_ms)
wait_for 10 "before-sleep to start swaylock" locked
note "before-sleep: swaylock runs $(($(now_ms) - sent)) ms after PrepareForSleep, the saver still showing"
alive "$saver" || fail "the saver ended before a key"
as_wl_user wtype -s 300 a
# A second after the key swayidle would start the saver again, over the
# lock: the screenshot below is of the lock alone.
kill $(own -x swayidle)
wait_for 10 "the key to end the saver" ended "$saver"
wait_for 10 "the lock on the screen once the saver went" red
note "a key ended the saver; the lock is on the screen"
echo "PASS"

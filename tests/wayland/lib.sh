# Shared by the Wayland tests: a headless sway of the test's own, run as an
# unprivileged user (sway will not run as root) with its own runtime
# directory and configuration, and the programs run as that user beside it.
# Sourced with VELMORA_WAYLAND, WL_INPUT, FRAME_REFERENCE and
# FROZEN_TIME_LIB set by CTest.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"

WL_USER=nobody
WL_GROUP=$(id -gn "$WL_USER")
# The user's own folder: its runtime directory, and copies of the programs
# (the build may sit where that user can't read).
WL_HOME=$(mktemp -d /tmp/velmora-wayland.XXXXXX)
E2E_CLEAN_DIRS+=("$WL_HOME")
chown "$WL_USER:$WL_GROUP" "$WL_HOME"
chmod 700 "$WL_HOME"
WL_RUN=$WL_HOME/run
# The compositor's socket in it (labwc names its own).
WL_DISPLAY=wayland-1
# as_wl_user COMMAND...: the command as that user, in the session's
# environment (no DISPLAY: nothing of X11 is there).
as_wl_user() { (exec_as_wl_user "$@"); }
# The same in place of the calling (sub)shell, so that a background job's
# PID is the command's own.
# The sanitizers' settings, where the build has them, go along.
# The leak checker's suppressions are read as that user, who may not reach
# the source tree: a copy of them goes into the user's folder.
WL_PASSED=()
for name in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
  value=${!name:-}
  if [[ $value =~ suppressions=([^:]*) ]]; then
    install -m 644 "${BASH_REMATCH[1]}" "$WL_HOME/$name.supp"
    value=${value/${BASH_REMATCH[1]}/$WL_HOME/$name.supp}
  fi
  [[ -n $value ]] && WL_PASSED+=("$name=$value")
done
exec_as_wl_user() {
  exec setpriv --reuid="$WL_USER" --regid="$WL_GROUP" --clear-groups \
    env -i PATH=/usr/bin:/bin HOME="$WL_HOME" XDG_RUNTIME_DIR="$WL_RUN" WAYLAND_DISPLAY="$WL_DISPLAY" \
    SWAYSOCK="$WL_RUN/sway.sock" "${WL_PASSED[@]}" "$@"
}
as_wl_user mkdir -m 700 "$WL_RUN"
for program in "$VELMORA_WAYLAND" "$WL_INPUT" "$FROZEN_TIME_LIB" "$(dirname "${BASH_SOURCE[0]}")/kwin_screenshot.py" \
  "$(dirname "${BASH_SOURCE[0]}")/fake_logind.py"; do
  install -o "$WL_USER" -m 755 "$program" "$WL_HOME/"
done
VW=$WL_HOME/$(basename "$VELMORA_WAYLAND")
FROZEN=$WL_HOME/$(basename "$FROZEN_TIME_LIB")
SWAY_PID=
now_ms() { date +%s%3N; }

stop_sway() {
  if [[ -n $SWAY_PID ]]; then
    # One that a test stopped would never see its SIGTERM.
    kill -CONT "$SWAY_PID" 2>/dev/null || true
    kill "$SWAY_PID" 2>/dev/null || true
    wait "$SWAY_PID" 2>/dev/null || true
    SWAY_PID=
  fi
}
trap 'stop_sway; e2e_cleanup' EXIT

# start_sway WxH: a headless sway with one output of that size, HEADLESS-1.
# SWAY_CONFIG holds lines more for its configuration, SWAY_ENV settings
# more for its environment (and so for what it starts).
SWAY_CONFIG=
SWAY_ENV=()
start_sway() {
  printf 'output HEADLESS-1 mode %s position 0 0\n%s\n' "$1" "$SWAY_CONFIG" | as_wl_user tee "$WL_HOME/config" >/dev/null
  setpriv --reuid="$WL_USER" --regid="$WL_GROUP" --clear-groups \
    env -i PATH=/usr/bin:/bin HOME="$WL_HOME" XDG_RUNTIME_DIR="$WL_RUN" SWAYSOCK="$WL_RUN/sway.sock" \
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 "${SWAY_ENV[@]}" \
    sway -c "$WL_HOME/config" >"$E2E_TMP/sway.log" 2>&1 &
  SWAY_PID=$!
  wait_for 30 "sway's socket" test -S "$WL_RUN/wayland-1"
  wait_for 30 "sway's IPC" as_wl_user swaymsg -t get_version
}
swaymsg_() { as_wl_user swaymsg "$@" >/dev/null || fail "swaymsg $*"; }

# vw_start ARGS...: velmora-wayland as the user, in the background; sets
# PID. With FREEZE_AT set to a time, its clock stands still there.
# VW_PRELOAD names a library more to preload (a system call's stand-in).
vw_start() {
  local preload=() libs=${VW_PRELOAD:-}
  if [[ -n ${FREEZE_AT:-} ]]; then
    libs=$FROZEN${libs:+:$libs}
    preload=(FROZEN_TIME="$FREEZE_AT")
  fi
  # The sanitizers' runtime wants to come first; the stand-ins only
  # replace a few calls, which it does not mind.
  [[ -n $libs ]] && preload+=(LD_PRELOAD="$libs" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0")
  (exec_as_wl_user "${preload[@]}" "$VW" "$@" >"$E2E_TMP/vw.log" 2>"$E2E_TMP/vw.err") &
  PID=$!
  E2E_PIDS+=("$PID")
}

# grab OUTPUT FILE: a screenshot of the output.
grab() {
  as_wl_user grim -o "$1" "$WL_RUN/grab.png" && cp "$WL_RUN/grab.png" "$2"
}
# shows_discs OUTPUT [N]: N (10) discs on the output. A blob that is not
# round is no ball: sway 1.10 draws its cursor over a surface that the
# pointer has not entered yet.
shows_discs() {
  grab "$1" "$E2E_TMP/probe.png" || return 1
  (($(discs "$E2E_TMP/probe.png" | awk '$1 - $2 <= 2 && $2 - $1 <= 2' | wc -l) == ${2:-10}))
}
# lit OUTPUT: the saver's frame on the output: its black, a tenth of the
# output at least (sway's own background is grey, a lock one colour), and more
# than 300 pixels of balls on it.
lit() {
  local counts
  grab "$1" "$E2E_TMP/probe.png" || return 1
  read -r -a counts < <(convert "$E2E_TMP/probe.png" -precision 12 -fill white +opaque black \
    -format '%[fx:int(mean*w*h+0.5)] %w %h' info:)
  ((counts[0] > 300 && counts[0] * 10 <= counts[1] * counts[2] * 9))
}
# A session bus of the user's own at $WL_RUN/NAME, for KWin and the
# stand-in logind: start_bus NAME.
start_bus() {
  local conf="$WL_HOME/$1.conf"
  as_wl_user tee "$conf" >/dev/null <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <listen>unix:path=$WL_RUN/$1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default"><allow send_destination="*"/><allow receive_sender="*"/><allow own="*"/></policy>
</busconfig>
EOF
  (exec_as_wl_user dbus-daemon --config-file="$conf" --nofork >"$E2E_TMP/$1.log" 2>&1) &
  E2E_PIDS+=("$!")
  wait_for 30 "the bus at $WL_RUN/$1" test -S "$WL_RUN/$1"
}

# start_kwin COUNT WxH: KWin's virtual backend with COUNT outputs of that
# size (Virtual-0, ...), on wayland-1, with its session bus. The installed
# binary carries a file capability that this container can't grant: a plain
# copy, which drops it, runs. Sets KWIN_PID.
start_kwin() {
  cp /usr/bin/kwin_wayland "$WL_HOME/kwin_wayland"
  chown "$WL_USER" "$WL_HOME/kwin_wayland"
  start_bus bus
  setpriv --reuid="$WL_USER" --regid="$WL_GROUP" --clear-groups \
    env -i PATH=/usr/bin:/bin HOME="$WL_HOME" XDG_RUNTIME_DIR="$WL_RUN" DBUS_SESSION_BUS_ADDRESS="unix:path=$WL_RUN/bus" \
    KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 QT_QPA_PLATFORM=offscreen \
    "$WL_HOME/kwin_wayland" --virtual --width "${2%x*}" --height "${2#*x}" --output-count "$1" --socket wayland-1 \
    --no-lockscreen >"$E2E_TMP/kwin.log" 2>&1 &
  KWIN_PID=$!
  E2E_PIDS+=("$KWIN_PID")
  wait_for 60 "KWin's socket" test -S "$WL_RUN/wayland-1"
}
# start_labwc COUNT: a headless labwc with COUNT outputs of 1280 x 720,
# HEADLESS-1 ... side by side; sets LABWC_PID and WL_DISPLAY to its socket.
start_labwc() {
  as_wl_user mkdir -p "$WL_HOME/labwc"
  setpriv --reuid="$WL_USER" --regid="$WL_GROUP" --clear-groups \
    env -i PATH=/usr/bin:/bin HOME="$WL_HOME" XDG_RUNTIME_DIR="$WL_RUN" WLR_BACKENDS=headless WLR_RENDERER=pixman \
    WLR_HEADLESS_OUTPUTS="$1" WLR_LIBINPUT_NO_DEVICES=1 labwc -C "$WL_HOME/labwc" >"$E2E_TMP/labwc.log" 2>&1 &
  LABWC_PID=$!
  E2E_PIDS+=("$LABWC_PID")
  wait_for 30 "labwc's socket" compgen -G "$WL_RUN/wayland-*[0-9]"
  WL_DISPLAY=$(basename "$(compgen -G "$WL_RUN/wayland-*[0-9]" | head -1)")
  wait_for 30 "labwc's outputs" bash -c "[[ \$(env XDG_RUNTIME_DIR='$WL_RUN' WAYLAND_DISPLAY='$WL_DISPLAY' \
    setpriv --reuid='$WL_USER' --regid='$WL_GROUP' --clear-groups wlr-randr | grep -c '^HEADLESS') == $1 ]]"
}
# kwin_grab OUTPUT FILE: a screenshot of a KWin output, as a PPM.
kwin_grab() {
  as_wl_user env DBUS_SESSION_BUS_ADDRESS="unix:path=$WL_RUN/bus" /usr/bin/python3 "$WL_HOME/kwin_screenshot.py" \
    "$1" "$WL_RUN/grab.ppm" && cp "$WL_RUN/grab.ppm" "$2"
}

# saver_shows: that the saver is up, by its balls on the first output; a
# test on another compositor says it its own way.
saver_shows() { lit HEADLESS-1; }
# ends_on WHAT COMMAND...: a fresh run (the last one ended first), once it
# shows, ends with 0 on what the command does, as the user.
ends_on() {
  local what=$1 sent
  shift
  if [[ -n ${PID:-} ]] && alive "$PID"; then
    kill -TERM "$PID"
    expect_exit "$PID" 0 10
  fi
  vw_start
  wait_for 60 "the saver to show" saver_shows
  alive "$PID" || fail "velmora-wayland ended before $what: $(cat "$E2E_TMP/vw.err")"
  as_wl_user "$@" || fail "$* failed"
  sent=$(now_ms)
  expect_exit "$PID" 0 10
  note "$what: 0, $(($(now_ms) - sent)) ms after the input's command returned"
}

# own PGREP_ARGS...: the user's processes that pgrep finds and that are
# this test's, by the runtime directory in their environment: other
# Wayland tests run beside this one as the same user, with programs of the
# same names (swayidle, swaylock, velmora-wayland on PATH).
own() {
  local pid
  for pid in $(pgrep -u "$WL_USER" "$@"); do
    grep -qzx "XDG_RUNTIME_DIR=$WL_RUN" "/proc/$pid/environ" 2>/dev/null && echo "$pid"
  done
  return 0
}

# Whether the user runs the command (its whole command line) now.
running() { pgrep -u "$WL_USER" -xf "$1" >/dev/null; }
# The output's global, as the compositor names it to every client.
output_global() { as_wl_user "$WL_HOME/wl_input" outputs | awk -v name="$1" '$2 == name { print $1 }'; }

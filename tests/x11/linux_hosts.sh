#!/usr/bin/env bash
# The Linux daemons' ways of handing over a window, SIGTERM on the
# full-screen run, and the real xscreensaver daemon running the saver on a
# 1920x1080 screen, configured as the README tells a user.
source "$(dirname "$0")/../lib.sh"
start_xvfb 1920x1080x24

# Each form, and the window it must draw into.
start_host 152 112 2
other=$host
read -r host <&"${HOST[0]}"
hex=$(printf '0x%x' "$host")
for form in "-window-id $host" "--window-id $hex" "-window-id ${hex^^}" "env:$hex" "env:$host" "-root env:$host" \
  "--window-id $host --root env:$other"; do
  args=${form%%env:*}
  value=${form##*env:}
  if [[ $form == *env:* ]]; then
    # shellcheck disable=SC2086
    XSCREENSAVER_WINDOW=$value "$HACK" $args >"$E2E_TMP/hack.log" 2>&1 &
  else
    # shellcheck disable=SC2086
    env -u XSCREENSAVER_WINDOW "$HACK" $args >"$E2E_TMP/hack.log" 2>&1 &
  fi
  PID=$!
  E2E_PIDS+=("$PID")
  wait_for 20 "balls from '$form'" shows_balls "$host"
  kill -TERM "$PID"
  expect_exit "$PID" 0 10
done
note "adapter: decimal and hex ids, from the command line and from XSCREENSAVER_WINDOW; an id wins over --root"

# --root alone draws on the root window.
env -u XSCREENSAVER_WINDOW "$HACK" --root >"$E2E_TMP/hack.log" 2>&1 &
PID=$!
E2E_PIDS+=("$PID")
wait_for 20 "balls on the root window" shows_balls
kill -TERM "$PID"
expect_exit "$PID" 0 10
note "adapter: --root without XSCREENSAVER_WINDOW draws on the root window"
echo quit >&"${HOST[1]}"

# SIGTERM and SIGINT end a full-screen run cleanly, and the guard is free.
launch /s
wait_for_saver
kill -TERM "$PID"
expect_exit "$PID" 0 10
launch /s
wait_for_saver
rc=0
timeout 10 "$VELMORA" /s || rc=$?
[[ $rc == 255 ]] || fail "guard not held after a restart"
kill -INT "$PID"
expect_exit "$PID" 0 10
note "SIGTERM and SIGINT end the full-screen run with 0; the guard is free for the next"

# The real daemon, with the hack installed under a prefix and named in
# the user's ~/.xscreensaver as the README says. It will not run hacks as
# root, so a root test runs it as nobody.
xss_dir=$(mktemp -d /tmp/velmora-xss.XXXXXX)
chmod 755 "$xss_dir"
E2E_CLEAN_DIRS+=("$xss_dir")
cmake --install "$BUILD_DIR" --prefix "$xss_dir/prefix" >"$E2E_TMP/install.log" 2>&1 || { cat "$E2E_TMP/install.log"; fail "install failed"; }
chmod -R a+rX "$xss_dir/prefix"
hack_path=$xss_dir/prefix/libexec/xscreensaver/velmora-hack
[[ -x $hack_path ]] || fail "the install has no $hack_path"
mkdir "$xss_dir/home"
cat >"$xss_dir/home/.xscreensaver" <<CONF
mode: one
selected: 0
timeout: 0:30:00
cycle: 0:00:00
lock: False
fade: False
unfade: False
splash: False
dpmsEnabled: False
grabDesktopImages: False
programs: "Velmora" $hack_path --root \n
CONF
as_user=(env)
xss_user=$(id -un)
if [[ $(id -u) == 0 ]]; then
  xss_user=nobody
  chown -R nobody:nogroup "$xss_dir/home"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups env)
fi
xss() { "${as_user[@]}" HOME="$xss_dir/home" DISPLAY="$DISPLAY" PATH="$PATH" "$@"; }
xss xscreensaver --no-splash --verbose >"$E2E_TMP/xscreensaver.log" 2>&1 &
XSS_PID=$!
E2E_PIDS+=("$XSS_PID")
wait_for 20 "xscreensaver to answer" xss xscreensaver-command -time
xss xscreensaver-command -activate >/dev/null
wait_for 20 "the hack to start" pgrep -f "$hack_path"
wait_for 20 "balls on the saver's window" shows_balls
n=$(most_discs root 12)
median=$(disc_median "$E2E_TMP/most.png")
quadrants=$(discs "$E2E_TMP/most.png" | awk '{ q[($3 >= 960) * 2 + ($4 >= 540)] = 1 } END { print length(q) }')
note "xscreensaver active: up to $n balls seen apart, median size $median px, in $quadrants quadrants"
((n == 10)) || fail "the daemon's saver shows $n balls, expected 10"
((median >= 38 && median <= 74)) || fail "balls of $median px: not twice their full-screen size"
((quadrants >= 2)) || fail "every ball in one quadrant"
screenshot "$E2E_TMP/first.png"
sleep 0.5
screenshot "$E2E_TMP/later.png"
moved=$(compare -metric AE "$E2E_TMP/first.png" "$E2E_TMP/later.png" null: 2>&1 || true)
((${moved%% *} > 1000)) || fail "the balls did not move ($moved pixels changed)"
note "xscreensaver active: $moved pixels changed in 0.5 s"
hack_pid=$(pgrep -f "$hack_path" | head -n1)
xss xscreensaver-command -deactivate >/dev/null
wait_for 10 "the hack to end" ended "$hack_pid"
xss xscreensaver-command -exit >/dev/null 2>&1 || true
wait_for 10 "xscreensaver to exit" ended "$XSS_PID"
if pgrep -f "$hack_path" | xargs -r ps -o stat= -p | grep -qv Z; then
  fail "a velmora process was left running"
fi
expect_no_segments "xscreensaver's hack" "$hack_pid" "${E2E_PIDS[@]}"
note "xscreensaver: deactivating ends the hack, nothing left running, no shared memory left"

# The README's xscreensaver block, pasted as it stands into a shell on a
# fresh home: once with no daemon running, once with the one it started.
# The hack is named by its bare name, found on PATH here as in
# /usr/libexec/xscreensaver for the package.
readme=$(dirname "$0")/../../README.md
awk '/^### xscreensaver/ { inside = 1 } inside && /^```sh/ { copying = 1; next } copying && /^```/ { exit } copying' \
  "$readme" >"$xss_dir/block.sh"
grep -q 'xscreensaver-command -activate' "$xss_dir/block.sh" || fail "no xscreensaver block in the README"
chmod a+r "$xss_dir/block.sh"
rm -rf "$xss_dir/home" && mkdir "$xss_dir/home"
[[ $(id -u) == 0 ]] && chown nobody:nogroup "$xss_dir/home"
hack_dir=$(dirname "$hack_path")
pasted() { "${as_user[@]}" HOME="$xss_dir/home" DISPLAY="$DISPLAY" PATH="$hack_dir:$PATH" bash "$xss_dir/block.sh"; }
for daemon in "not running" "running"; do
  pasted >"$E2E_TMP/pasted.log" 2>&1 || fail "the README's block, daemon $daemon: $(cat "$E2E_TMP/pasted.log")"
  ! grep -q 'no screensaver is running' "$E2E_TMP/pasted.log" || fail "the README's block, daemon $daemon: $(cat "$E2E_TMP/pasted.log")"
  wait_for 20 "the README's block to start the hack, daemon $daemon" pgrep -f '^velmora-hack --root'
  # The daemon that the block started: the newest of this user's.
  [[ $daemon == "not running" ]] && readme_daemon=$(pgrep -n -u "$xss_user" -x xscreensaver)
  wait_for 20 "balls from the README's block" shows_balls
  hack_pid=$(pgrep -f '^velmora-hack --root' | head -n1)
  xss xscreensaver-command -deactivate >/dev/null
  wait_for 10 "the hack to end" ended "$hack_pid"
  note "the README's xscreensaver block as pasted, daemon $daemon: the hack ran"
done
xss xscreensaver-command -exit >/dev/null 2>&1 || true
wait_for 10 "the README's daemon to exit" ended "$readme_daemon"
rm -rf "$xss_dir"

# What the README tells a user beside the block: the settings tool's own
# file picks savers at random until its mode is changed, and a command
# that needs root says so.
grep -q 'Only One Screen Saver' "$readme" || fail "the README does not say which mode runs Velmora alone"
while IFS= read -r line; do
  grep -B8 -F -- "$line" "$readme" | grep -q "as root" || fail "the README's '$line' does not say it runs as root"
done < <(awk '/^```/ { code = !code; next } code && /^sudo /' "$readme")
echo "PASS"

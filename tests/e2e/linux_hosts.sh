#!/usr/bin/env bash
# The Linux form of the screensaver host: the adapter's readings, SIGTERM,
# the Debian package, and the real xscreensaver daemon running the saver.
source "$(dirname "$0")/lib.sh"
start_xvfb 640x480x24
hack=$(dirname "$VELMORA")/velmora-hack


# The adapter's readings of what a host hands over.
start_host 152 112
hex=$(printf '0x%x' "$host")
for form in "-window-id $host" "--window-id $hex" "-window-id ${hex^^}" "env:$hex" "env:$host" "-root env:$host"; do
  args=${form%%env:*}
  value=${form##*env:}
  if [[ $form == *env:* ]]; then
    # shellcheck disable=SC2086
    XSCREENSAVER_WINDOW=$value "$hack" $args >"$E2E_TMP/hack.log" 2>&1 &
  else
    # shellcheck disable=SC2086
    "$hack" $args >"$E2E_TMP/hack.log" 2>&1 &
  fi
  PID=$!
  E2E_PIDS+=("$PID")
  wait_for 20 "the preview of '$form'" shows_balls "$host"
  kill -TERM "$PID"
  expect_exit "$PID" 0 10
done
note "adapter: decimal and hex ids, from the command line and from XSCREENSAVER_WINDOW; SIGTERM ends the preview with 0"

# -root alone draws on the root window.
env -u XSCREENSAVER_WINDOW "$hack" -root >"$E2E_TMP/hack.log" 2>&1 &
PID=$!
E2E_PIDS+=("$PID")
wait_for 20 "the preview on the root window" shows_balls
kill -TERM "$PID"
expect_exit "$PID" 0 10
note "adapter: -root without XSCREENSAVER_WINDOW draws on the root window"

for bad in "" "-window-id" "-window-id 0" "-window-id 0x" "-window-id 12abc" "-window-id 0x1g" "-window-id -5" \
  "-window-id 99999999999" "--bogus" "env:garbage" "env:0x"; do
  rc=0
  if [[ $bad == env:* ]]; then
    XSCREENSAVER_WINDOW=${bad#env:} timeout 10 "$hack" 2>"$E2E_TMP/err" || rc=$?
  else
    # shellcheck disable=SC2086
    env -u XSCREENSAVER_WINDOW timeout 10 "$hack" $bad 2>"$E2E_TMP/err" || rc=$?
  fi
  [[ $rc == 2 ]] || fail "adapter '$bad' gave $rc, expected 2"
  grep -q '^velmora-hack: ' "$E2E_TMP/err" || fail "adapter '$bad' said nothing clear"
done
note "adapter: nothing given and garbage end with 2 and a message"

# SIGTERM ends a full-screen run cleanly, and the guard is free at once.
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

# The Debian package: built, unpacked into a scratch root, and run from there.
(cd "$BUILD_DIR" && "$CPACK" -G DEB >"$E2E_TMP/cpack.log" 2>&1) || { cat "$E2E_TMP/cpack.log"; fail "cpack failed"; }
deb=$(ls -t "$BUILD_DIR"/velmora_*.deb | head -n1)
depends=$(dpkg-deb -f "$deb" Depends)
note "package $(basename "$deb"): Depends: $depends"
for lib in liballegro4.4 libx11-6 libxext6 libc6; do
  [[ $depends == *"$lib"* ]] || fail "package does not depend on $lib"
done
scratch="$E2E_TMP/root"
dpkg-deb -x "$deb" "$scratch"
for file in usr/bin/velmora usr/bin/velmora-hack usr/libexec/xscreensaver/velmora-hack \
  usr/share/xscreensaver/config/velmora.xml usr/share/applications/screensavers/velmora.desktop \
  usr/share/man/man1/velmora.1; do
  [[ -e $scratch/$file ]] || fail "package lacks $file"
done
grep -q '^Name=Velmora$' "$scratch/usr/share/applications/screensavers/velmora.desktop" || fail "desktop entry"
grep -q '_label="Velmora"' "$scratch/usr/share/xscreensaver/config/velmora.xml" || fail "xscreensaver entry"
# The manual page is well-formed roff.
groff -man -Tutf8 -ww -z "$scratch/usr/share/man/man1/velmora.1" 2>"$E2E_TMP/groff.log" || true
[[ ! -s $E2E_TMP/groff.log ]] || { cat "$E2E_TMP/groff.log"; fail "the manual page has faults"; }
start_host 152 112
"$scratch/usr/libexec/xscreensaver/velmora-hack" -window-id "$host" &
PID=$!
E2E_PIDS+=("$PID")
wait_for 20 "the packaged preview" shows_balls "$host"
echo destroy >&"${HOST[1]}"
expect_exit "$PID" 0 10
note "the packaged program runs /p on a test window and ends with its host"

# The real xscreensaver daemon, with a configuration that names only
# Velmora. It will not run hacks as root, so a root test runs it as nobody.
xss_dir=$(mktemp -d /tmp/velmora-xss.XXXXXX)
chmod 755 "$xss_dir"
E2E_CLEAN_DIRS+=("$xss_dir")
cp -a "$scratch" "$xss_dir/root"
chmod -R a+rX "$xss_dir/root"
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
programs: $xss_dir/root/usr/bin/velmora-hack -root \n
CONF
as_user=(env)
if [[ $(id -u) == 0 ]]; then
  chown -R nobody:nogroup "$xss_dir/home"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups env)
fi
xss() { "${as_user[@]}" HOME="$xss_dir/home" DISPLAY="$DISPLAY" PATH="$PATH" "$@"; }
xss xscreensaver --no-splash --verbose >"$E2E_TMP/xscreensaver.log" 2>&1 &
XSS_PID=$!
E2E_PIDS+=("$XSS_PID")
wait_for 20 "xscreensaver to answer" xss xscreensaver-command -time
xss xscreensaver-command -activate >/dev/null
wait_for 20 "the hack to start" pgrep -f "velmora /p"
wait_for 20 "balls on the saver's window" shows_balls
screenshot "$E2E_TMP/xscreensaver.png"
note "xscreensaver active: $(lit_pixels "$E2E_TMP/xscreensaver.png") lit pixels on the screen"
hack_pid=$(pgrep -f "velmora /p" | head -n1)
xss xscreensaver-command -deactivate >/dev/null
wait_for 10 "the hack to end" ended "$hack_pid"
xss xscreensaver-command -exit >/dev/null 2>&1 || true
wait_for 10 "xscreensaver to exit" ended "$XSS_PID"
if pgrep -f "$xss_dir/root/usr/bin/velmora" | xargs -r ps -o stat= -p | grep -qv Z; then
  fail "a velmora process was left running"
fi
rm -rf "$xss_dir"
note "xscreensaver: activating starts the hack drawing balls, deactivating ends it, nothing left running"
echo quit >&"${HOST[1]}"
echo "PASS"

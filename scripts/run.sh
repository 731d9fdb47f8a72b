#!/usr/bin/env bash
# Runs the full-screen saver. On a machine without an X display it runs it
# for a few seconds on a private Xvfb instead, saves a screenshot, prints
# its path, and ends the run as a user would, with a pointer movement.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh run
bash scripts/build.sh
velmora=$PWD/${VELMORA_BUILD_DIR:-build}/velmora

if [[ -n ${DISPLAY:-} ]] && command -v xdpyinfo >/dev/null && xdpyinfo >/dev/null 2>&1; then
  exec "$velmora" /s
fi

out=${VELMORA_SHOT_DIR:-$PWD/out}
mkdir -p "$out"
source scripts/xvfb.sh
start_private_xvfb 640x480x24
saver=
# Nothing left running or lying about, however the run ends.
trap '[[ -n $saver ]] && kill "$saver" 2>/dev/null; stop_private_xvfb' EXIT
# A guard of its own, so that this run never meets another.
export XDG_RUNTIME_DIR=$XVFB_TMP
"$velmora" /s &
saver=$!
sleep 4
shot=$out/velmora-$(date +%Y%m%d-%H%M%S).png
import -window root "png:$shot"
xdotool mousemove_relative -- 1 0
rc=0
wait "$saver" || rc=$?
saver=
echo "$shot"
echo "velmora /s ended with exit code $rc" >&2
exit $rc

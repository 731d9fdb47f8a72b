#!/usr/bin/env bash
# The cost of the runs beside Debian's own hacks, each on an Xvfb of its
# own screen size, measured in one go:
#   the hosted saver (velmora-hack, 10 and 100 balls) and two of Debian's
#   cheap hacks on the root window at 1920x1080 and 3840x2160; velmora /p
#   on a 1920x1080 and a 152x112 window; CPU of the process and of the X
#   server over SECONDS (20), REPEATS times (3), as the range seen; the
#   resident memory of each; the full-screen run's start-up time.
# Usage: bash scripts/measure.sh [SECONDS [REPEATS]]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh measure
bash scripts/build.sh plain
build=$PWD/${VELMORA_BUILD_DIR:-build}
seconds=${1:-20}
repeats=${2:-3}
hacks=/usr/libexec/xscreensaver

source scripts/xvfb.sh
work=$(mktemp -d)
pids=()
# Whatever has already ended, everything else goes, and the folder too.
cleanup() {
  local p
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  stop_private_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$work

hz=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss_kib() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }

# Starts the command in the background on the current display; sets PID.
start() {
  "$@" >"$work/out.log" 2>&1 &
  PID=$!
  pids+=("$PID")
}

# sample LABEL: over $seconds, the CPU of $PID and of the X server, in
# percent of one core, and $PID's resident memory; appends to results.
sample() {
  local label=$1 before after xbefore xafter
  # Let it settle before counting.
  sleep 2
  before=$(cpu_ticks "$PID")
  xbefore=$(cpu_ticks "$XVFB_PID")
  sleep "$seconds"
  after=$(cpu_ticks "$PID")
  xafter=$(cpu_ticks "$XVFB_PID")
  awk -v l="$label" -v p=$((after - before)) -v x=$((xafter - xbefore)) -v hz="$hz" -v s="$seconds" -v r="$(rss_kib "$PID")" \
    'BEGIN { printf "%s\t%.2f\t%.2f\t%.1f\n", l, 100 * p / hz / s, 100 * x / hz / s, r / 1024 }' >>"$work/results"
  kill "$PID" 2>/dev/null || true
  wait "$PID" 2>/dev/null || true
}

# On a fresh server of each size, every subject in turn, repeated.
for size in 1920x1080 3840x2160 152x112; do
  start_private_xvfb "${size}x24" "$work"
  w=${size%x*}
  h=${size#*x}
  coproc HOST { "$build/tests/hostwin" "$w" "$h"; }
  pids+=("$HOST_PID")
  read -r host <&"${HOST[0]}"
  for ((i = 0; i < repeats; i++)); do
    if [[ $size != 152x112 ]]; then
      start "$build/velmora-hack" --root
      sample "velmora-hack, 10 balls, $size"
      if [[ $size == 1920x1080 ]]; then
        start "$build/velmora-hack" --root --count 100
        sample "velmora-hack, 100 balls, $size"
      fi
      start "$hacks/attraction" --root
      sample "attraction, $size"
      start "$hacks/shadebobs" --root
      sample "shadebobs, $size"
    fi
    if [[ $size != 3840x2160 ]]; then
      start "$build/velmora" /p "$host"
      sample "velmora /p, $size window"
    fi
  done
  echo quit >&"${HOST[1]}"
  wait "$HOST_PID" 2>/dev/null || true
  stop_private_xvfb
done

# The full-screen run: from start to its window mapped, and its memory.
start_private_xvfb 640x480x24 "$work"
started=$(date +%s%N)
start "$build/velmora" /s
until xdotool search --onlyvisible --name '^Velmora$' >/dev/null 2>&1; do sleep 0.01; done
mapped=$(date +%s%N)
sleep 2
fullscreen_rss=$(rss_kib "$PID")
xdotool mousemove_relative -- 1 0
wait "$PID" 2>/dev/null || true

echo "CPU in % of one core over ${seconds} s, lowest to highest of $repeats runs; resident memory, highest"
awk -F'\t' '!seen[$1]++ { print $1 }' "$work/results" |
  while IFS= read -r label; do
    awk -F'\t' -v l="$label" '$1 == l { t = $2 + $3; if (!n++ || t < lo) { lo = t; lp = $2; lx = $3 } if (n == 1 || t > hi) { hi = t; hp = $2; hx = $3 } if ($4 > r) r = $4 }
      END { printf "  %-36s %5.2f %% (%.2f + %.2f server) to %5.2f %% (%.2f + %.2f), %5.1f MiB\n", l, lo, lp, lx, hi, hp, hx, r }' "$work/results"
  done
echo "  full-screen run: window mapped $(((mapped - started) / 1000000)) ms after start, resident $(awk '{printf "%.1f", $1/1024}' <<<"$fullscreen_rss") MiB"

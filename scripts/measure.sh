#!/usr/bin/env bash
# Resource figures of both runs, under an Xvfb of its own:
#   the preview's CPU use over ten seconds at 152 x 112 and at 1920 x 1080,
#   its resident memory, and the full-screen run's resident memory and its
#   time from start to its window being mapped.
# Usage: bash scripts/measure.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
build=$PWD/${VELMORA_BUILD_DIR:-build}
seconds=${1:-10}

source scripts/xvfb.sh
start_private_xvfb 1920x1080x24
export XDG_RUNTIME_DIR=$XVFB_TMP
pids=()
trap 'for p in "${pids[@]}"; do kill -9 $p 2>/dev/null; done; stop_private_xvfb' EXIT

ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss_kib() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }

preview() {
  local size=$1 w=${1%x*} h=${1#*x}
  coproc HOST { "$build/tests/hostwin" "$w" "$h"; }
  local host_pid=$HOST_PID host
  pids+=("$host_pid")
  read -r host <&"${HOST[0]}"
  "$build/velmora" /p "$host" &
  local pid=$!
  pids+=("$pid")
  # Let it settle before counting.
  sleep 1
  local before after
  before=$(cpu_ticks "$pid")
  sleep "$seconds"
  after=$(cpu_ticks "$pid")
  awk -v t=$((after - before)) -v hz="$ticks_per_second" -v s="$seconds" -v size="$size" -v rss="$(rss_kib "$pid")" \
    'BEGIN { printf "preview %-9s CPU %.2f %% of one core over %d s, resident %.1f MiB\n", size, 100 * t / hz / s, s, rss / 1024 }'
  echo quit >&"${HOST[1]}"
  wait "$pid" || true
  wait "$host_pid" 2>/dev/null || true
}

preview 152x112
preview 1920x1080

start=$(date +%s%N)
"$build/velmora" /s &
saver=$!
pids+=("$saver")
until xdotool search --onlyvisible --name '^Velmora$' >/dev/null 2>&1; do sleep 0.01; done
mapped=$(date +%s%N)
sleep 2
echo "full-screen: window mapped $(( (mapped - start) / 1000000 )) ms after start, resident $(awk '{printf "%.1f", $1/1024}' <<<"$(rss_kib "$saver")") MiB"
xdotool mousemove_relative -- 1 0
wait "$saver" || true

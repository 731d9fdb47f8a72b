#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them on a private Xvfb (the copy
# into a window needs a display), then prints each figure's ratio to its
# floor, and what a running frame of the hosted run at 1920x1080 costs the
# program and the X server: a change to the copy judged in seconds.
# Extra arguments go to Google Benchmark, e.g. --benchmark_min_time=1 or
# --benchmark_filter=RunningFrame.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
source scripts/configure.sh
configure_build bench
cmake --build "$BUILD_DIR" -j "$(nproc)" --target velmora_bench -- --no-print-directory >/dev/null

source scripts/xvfb.sh
start_private_xvfb 3840x2160x24
trap stop_private_xvfb EXIT
tmp=$XVFB_TMP

VELMORA_X_SERVER_PID=$XVFB_PID "$BUILD_DIR/bench/velmora_bench" "$@" | tee "$tmp/out.txt"

# Ratios to the floors, from the CPU column.
awk '
  function ns(v, u) { return u == "us" ? v * 1000 : (u == "ms" ? v * 1e6 : v) }
  /^BM_/ {
    cpu[$1] = ns($4, $5)
    for (i = 6; i <= NF; i++) if ($i ~ /^server_us=/) { v = $i; sub(/^server_us=/, "", v); server[$1] = v }
  }
  END {
    # With a filter, only what ran.
    if (!("BM_TickFloor/2" in cpu && "BM_FrameFloor" in cpu && "BM_CopyFloor/1920/1080" in cpu)) skipRatios = 1
    if (!skipRatios) {
    print ""
    print "ratio to floor (CPU time):"
    split("2 10 100", n, " ")
    for (i = 1; i <= 3; i++) {
      printf "  tick, %3d balls: sparse %.2f, crowded %.2f\n", n[i],
        cpu["BM_TickSparse/" n[i]] / cpu["BM_TickFloor/" n[i]], cpu["BM_TickCrowded/" n[i]] / cpu["BM_TickFloor/" n[i]]
    }
    printf "  drawScene, 10 / 100 balls: %.2f / %.2f of one frame copy\n", cpu["BM_DrawScene/10"] / cpu["BM_FrameFloor"], cpu["BM_DrawScene/100"] / cpu["BM_FrameFloor"]
    printf "  frame, 10 / 100 balls: %.2f / %.2f of one frame copy\n", cpu["BM_Frame/10"] / cpu["BM_FrameFloor"], cpu["BM_Frame/100"] / cpu["BM_FrameFloor"]
    printf "  whole copy into a window, 152x112: %.2f, 1920x1080: %.2f\n", cpu["BM_CopyWhole/152/112"] / cpu["BM_CopyFloor/152/112"], cpu["BM_CopyWhole/1920/1080"] / cpu["BM_CopyFloor/1920/1080"]
    printf "  running frame (tick, draw, copy) at 1920x1080, 10 / 100 balls: %.2f / %.2f of one whole copy'"'"'s floor\n", cpu["BM_RunningFrame/1920/1080/10"] / cpu["BM_CopyFloor/1920/1080"], cpu["BM_RunningFrame/1920/1080/100"] / cpu["BM_CopyFloor/1920/1080"]
    }
    print ""
    print "hosted frame (CPU time, microseconds a frame):"
    split("1920/1080/10 1920/1080/100 3840/2160/10", b, " ")
    for (i = 1; i <= 3; i++) {
      k = "BM_RunningFrame/" b[i]
      split(b[i], part, "/")
      if (k in cpu) printf "  %sx%s, %3d balls: program %.1f, X server %s\n", part[1], part[2], part[3], cpu[k] / 1000, (k in server) ? sprintf("%.1f", server[k]) : "?"
    }
  }' "$tmp/out.txt"

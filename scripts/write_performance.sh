#!/usr/bin/env bash
# Writes docs/performance.md from what scripts/measure.sh and
# scripts/bench.sh print, run here and now: every figure in it comes from
# their output, none is typed by hand.
# Usage: bash scripts/write_performance.sh [SECONDS [ROUNDS]]   (measure.sh's)
set -euo pipefail
cd "$(dirname "$0")/.."
out=docs/performance.md
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bash scripts/measure.sh "${1:-20}" "${2:-3}" >"$work/measure.txt"
bash scripts/bench.sh --benchmark_min_time=0.5 >"$work/bench.txt"

# The benchmark table as Google Benchmark prints it, and the summary after it.
awk '/^-+$/ || /^Benchmark/ || /^BM_/' "$work/bench.txt" >"$work/bench-table.txt"
awk 'seen; /^ratio to floor|^hosted frame/ && !seen { seen = 1; print }' "$work/bench.txt" >"$work/bench-summary.txt"

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
{
  cat <<EOF
# Performance

Written by \`scripts/write_performance.sh\` from what \`scripts/measure.sh\`
and \`scripts/bench.sh\` printed in one run on $(date -u +%Y-%m-%d); edit the
scripts, not this file.

Machine: $(nproc) cores of $cpu, Debian $(cat /etc/debian_version),
$(g++ --version | head -n1), Allegro $(dpkg-query -W -f '${Version}' liballegro4.4 2>/dev/null || echo '?'),
xscreensaver's hacks $(dpkg-query -W -f '${Version}' xscreensaver-data 2>/dev/null || echo '?'),
Xvfb at 24-bit depth. The machine is shared and its load varies, so every
CPU figure is a range over rounds, and each comparison runs its programs at
the same time.

## How to reproduce

\`\`\`sh
bash scripts/measure.sh           # beside Debian's hacks: 20 s a round, 3 rounds
bash scripts/bench.sh             # the benchmarks, in seconds
bash scripts/write_performance.sh # both, and this file written again
\`\`\`

Both start their own X servers and leave nothing behind.

## Beside Debian's hacks (\`scripts/measure.sh\`)

Each program runs on an Xvfb of its own of the screen's size, the hacks on
its root window as a daemon would start them (\`velmora-hack --root\`,
\`attraction -root\`, \`grav -root\`, \`bouboule -root\`), with their default
settings; the preview (\`velmora /p\`) and \`shadebobs\` each in a host window
of the settings' preview pane's size. CPU is the time the program and its X
server spent on a processor, read from each thread's \`/proc\` schedstat in
nanoseconds, over the round, after two seconds of settling.

The floor (\`bench/copy_floor\`) runs beside them at each size: balls of
the hosted run's sizes, speeds and scale, and a frame that does nothing but
wake once and, for each ball that moved, copy its box from an image kept in
the server and put black where it was: no scene, no shading, no overlaps
handled, whole boxes written where Velmora keeps to the balls. It is about
the least that a program showing these pixels can cost: where its ratio to
the cheapest peer is near 1, no such program is much cheaper than the
peers, and what Velmora costs above the floor is its own.

The Wayland table puts \`velmora-wayland\` under a headless sway (pixman
renderer, one output of the screen's size) beside \`velmora-hack --root\`
on an Xvfb of the same size, with 10 balls, all at the same time with a
server each: the program's CPU (for \`velmora-wayland\` its session and its
output's process), the server's (sway, or Xvfb), the frames shown a second
(counted by \`bench/frame_counter\`, preloaded: \`velmora-wayland\`'s frame
callbacks asked for, \`velmora-hack\`'s sleeps, one a frame), and resident
memory. Beside them run sway with no client, and two floors of the picture
(\`bench/wayland_floor\`) on sways of their own: boxes of the balls' sizes
and speeds over a black layer surface, moved as opaque subsurfaces, or
written into one surface with only their boxes damaged, which is the least
any client could make a compositor do for this picture. Last,
\`velmora-wayland\` alone with its compositor stopped (SIGSTOP), when no frame
callback can come.

EOF
  cat "$work/measure.txt"
  cat <<EOF

## Benchmarks (\`scripts/bench.sh\`)

Google Benchmark's own table, on an Xvfb of 3840 × 2160; \`server_us\` is
the X server's time on a processor for one frame, beside the CPU column's
program. The lines after it are the script's ratios to each figure's floor
(the least work of its kind) and the hosted frame's cost.

\`\`\`
EOF
  cat "$work/bench-table.txt"
  echo
  cat "$work/bench-summary.txt"
  cat <<'EOF'
```

## Where the cost goes

A frame of the hosted run or the preview is the scene's tick, its drawing,
and the copy into the window. The copy sends only what changed. A frame
that is black with balls drawn on it, as every frame of the scene is, is
drawn by the X server itself: each ball's enlarged image is sent once, as
a pixmap, with its mask as the clip of a GC of its own. A frame then sends
a few requests for each ball that moved: where the ball stands alone, one
copy of its image and black where balls were around it, so that the server
writes every pixel that changes once; where balls overlap, the area is put
together off screen (the bottom ball as if it stood alone, the others
through their masks) and copied in whole, so that the window never shows
it half drawn. The scene's own back buffer is drawn into only when
something needs its pixels, which a frame of balls does not.

So the program's share hardly grows with the screen, and the server's is
the pixels that change: at larger scales each ball covers more of them,
and the server's share grows with the square of the scale. Any other
frame (the frame-rate text, say) is compared with what the window last
received, and only the areas that differ go, through shared memory.

On Wayland, \`velmora-wayland\` hands the compositor what it can compose by
itself: a black surface over the whole output, whose buffer the program
never writes, and a subsurface for each ball, with its enlarged image sent
once and moved where the ball moved, stacked in drawing order. A frame is
a request for each ball that moved and one commit, and it goes only when
the compositor's last frame callback has come; while none comes the
program sleeps on the compositor's socket. What the compositor spends to
show moving boxes is the most of the cost: the floors show how much any
client costs it for this picture.
EOF
} >"$out"
echo "wrote $out"

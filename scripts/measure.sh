#!/usr/bin/env bash
# The cost of the hosted run and the preview beside Debian's own hacks
# (attraction, grav and bouboule on the root window at five screen sizes;
# shadebobs in a preview's window), with the floor of the hosted run's
# picture (bench/copy_floor) beside them, and velmora-wayland under a
# headless sway beside velmora-hack on Xvfb with the Wayland floors
# (bench/wayland_floor), measured side by side: see scripts/measure.py and
# scripts/measure_wayland.py for how. Prints the tables that
# docs/performance.md shows.
# Usage: bash scripts/measure.sh [SECONDS [ROUNDS]]   (20 s, 3 rounds)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh measure
bash scripts/build.sh plain
exec python3 scripts/measure.py "$PWD/${VELMORA_BUILD_DIR:-build}" /usr/libexec/xscreensaver "${1:-20}" "${2:-3}"

#!/usr/bin/env bash
# Builds everything and runs every test: unit, end-to-end and resources.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
cd "${VELMORA_BUILD_DIR:-build}"
ctest --output-on-failure -j "$(nproc)" --timeout 600

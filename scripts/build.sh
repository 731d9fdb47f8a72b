#!/usr/bin/env bash
# Configures and builds the programs into build/ (or $VELMORA_BUILD_DIR):
#   build.sh         the programs alone
#   build.sh plain   with every test and the benchmarks
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/configure.sh
configure_build "${1:-run}"
cmake --build "$BUILD_DIR" -j "$(nproc)" -- --no-print-directory >/dev/null

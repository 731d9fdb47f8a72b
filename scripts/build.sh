#!/usr/bin/env bash
# Configures and builds the programs into build/ (or $VELMORA_BUILD_DIR):
#   build.sh         the programs alone
#   build.sh plain   with every test and the benchmarks
#   build.sh windows velmora.scr for Windows, into build-windows/
set -euo pipefail
cd "$(dirname "$0")/.."
[[ ${1:-} == windows ]] && bash scripts/setup.sh windows
source scripts/configure.sh
configure_build "${1:-run}"
cmake --build "$BUILD_DIR" -j "$(nproc)" -- --no-print-directory >/dev/null

#!/usr/bin/env bash
# Configures and builds the programs into build/ (or $VELMORA_BUILD_DIR):
#   build.sh         the programs alone
#   build.sh plain   with every test and the benchmarks
#   build.sh windows velmora.scr for Windows, its installer and its
#                    release zip, into build-windows/
set -euo pipefail
cd "$(dirname "$0")/.."
[[ ${1:-} == windows ]] && bash scripts/setup.sh windows
source scripts/configure.sh
configure_build "${1:-run}"
cmake --build "$BUILD_DIR" -j "$(nproc)" -- --no-print-directory >/dev/null
# The Windows release's zip, beside the saver.
if [[ ${1:-} == windows ]]; then
  (cd "$BUILD_DIR" && cpack -G ZIP >/dev/null)
fi

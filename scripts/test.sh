#!/usr/bin/env bash
# Builds everything and runs every test:
#   1. the command-line fuzzer (clang, libFuzzer) for a bounded time;
#   2. unit and end-to-end tests built with AddressSanitizer and
#      UndefinedBehaviorSanitizer, where any report fails the run;
#   3. velmora.scr cross-built for Windows with its installer: what they
#      hold, every request run under Wine, and the installer's install and
#      uninstall on a fresh prefix;
#   4. the full suite of the plain build: unit, end-to-end, resources,
#      soak, valgrind memcheck and static analysis.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
jobs=$(nproc)

source scripts/configure.sh

echo "== fuzzing the command line"
configure_build fuzz
cmake --build "$BUILD_DIR" -j "$jobs" --target request_fuzzer -- --no-print-directory >/dev/null
(cd "$BUILD_DIR" && ctest -L fuzz --output-on-failure)

echo "== sanitizers"
configure_build asan
cmake --build "$BUILD_DIR" -j "$jobs" -- --no-print-directory >/dev/null
(cd "$BUILD_DIR" && ctest --output-on-failure -j "$jobs" --timeout 600)

echo "== windows"
bash scripts/build.sh windows
bash tests/windows/binary.sh build-windows
bash tests/windows/wine.sh build-windows
bash tests/windows/installer.sh build-windows

echo "== full suite"
configure_build plain
cmake --build "$BUILD_DIR" -j "$jobs" -- --no-print-directory >/dev/null
cd "$BUILD_DIR"
ctest --output-on-failure -j "$jobs" --timeout 1200

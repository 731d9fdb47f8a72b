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
# test.sh STAGE... runs only those (fuzz, sanitizers, windows, full), in
# that order; scripts/other_release.sh runs them on the other release.
set -euo pipefail
cd "$(dirname "$0")/.."
stages=(fuzz sanitizers windows full)
if (($# > 0)); then
  for stage in "$@"; do
    [[ " ${stages[*]} " == *" $stage "* ]] ||
      { echo "usage: test.sh [STAGE...], the stages being ${stages[*]}" >&2; exit 2; }
  done
  stages=("$@")
fi
runs() { [[ " ${stages[*]} " == *" $1 "* ]]; }
bash scripts/setup.sh test
jobs=$(nproc)

source scripts/configure.sh

if runs fuzz; then
  echo "== fuzzing the command line"
  configure_build fuzz
  cmake --build "$BUILD_DIR" -j "$jobs" --target request_fuzzer -- --no-print-directory >/dev/null
  (cd "$BUILD_DIR" && ctest -L fuzz --output-on-failure)
fi

if runs sanitizers; then
  echo "== sanitizers"
  configure_build asan
  cmake --build "$BUILD_DIR" -j "$jobs" -- --no-print-directory >/dev/null
  (cd "$BUILD_DIR" && ctest --output-on-failure -j "$jobs" --timeout 600)
fi

if runs windows; then
  echo "== windows"
  bash scripts/build.sh windows
  bash tests/windows/binary.sh build-windows
  bash tests/windows/wine.sh build-windows
  bash tests/windows/installer.sh build-windows
fi

if runs full; then
  echo "== full suite"
  configure_build plain
  cmake --build "$BUILD_DIR" -j "$jobs" -- --no-print-directory >/dev/null
  (cd "$BUILD_DIR" && ctest --output-on-failure -j "$jobs" --timeout 1200)
fi

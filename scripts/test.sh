#!/usr/bin/env bash
# Builds everything and runs every test:
#   1. the command-line fuzzer (clang, libFuzzer) for a bounded time;
#   2. unit and end-to-end tests built with AddressSanitizer and
#      UndefinedBehaviorSanitizer, where any report fails the run;
#   3. the full suite of the plain build: unit, end-to-end, resources,
#      soak, valgrind memcheck and static analysis.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

echo "== fuzzing the command line"
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DVELMORA_FUZZ=ON -DVELMORA_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$jobs" --target request_fuzzer -- --no-print-directory >/dev/null
(cd build-fuzz && ctest -L fuzz --output-on-failure)

echo "== sanitizers"
cmake -S . -B build-asan -DVELMORA_SANITIZE=ON -DVELMORA_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-asan -j "$jobs" -- --no-print-directory >/dev/null
(cd build-asan && ctest --output-on-failure -j "$jobs" --timeout 600)

echo "== full suite"
bash scripts/build.sh
cd "${VELMORA_BUILD_DIR:-build}"
ctest --output-on-failure -j "$jobs" --timeout 1200

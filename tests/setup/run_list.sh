#!/usr/bin/env bash
# The run command's set-up asks for no more than building and running
# need: on this machine, which has everything, its list installs nothing
# (a dry run of the package manager says so), the step itself is silent,
# and no tool that only the tests use is on the list.
set -euo pipefail
setup="$(dirname "$0")/../../scripts/setup.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }

for display in with without; do
  if [[ $display == without ]]; then unset DISPLAY; fi
  mapfile -t listed < <(bash "$setup" --list run)
  plan=$(apt-get -s install --no-install-recommends "${listed[@]}" 2>&1) || fail "apt-get -s failed: $plan"
  grep -q '^0 upgraded, 0 newly installed' <<<"$plan" || fail "the run's list would install more: $(grep -E '^(Inst|[0-9]+ upgraded)' <<<"$plan")"
  for tool in clang clang-tidy cppcheck valgrind libgtest-dev libbenchmark-dev xscreensaver lintian binutils-mingw-w64-x86-64 g++-mingw-w64-x86-64 wine; do
    ! printf '%s\n' "${listed[@]}" | grep -qx "$tool" || fail "the run's list has the test tool $tool"
  done
  said=$(bash "$setup" run 2>&1) || fail "setup.sh run failed: $said"
  [[ -z $said ]] || fail "setup.sh run said: $said"
  echo "# ${display} a display: ${#listed[@]} packages, all there, none of the tests' tools; the step is silent"
done
[[ -n $(bash "$setup" --list test | grep -x lintian) ]] || fail "the test list lacks lintian"
echo "PASS"

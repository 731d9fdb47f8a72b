#!/usr/bin/env bash
# Installs the Debian packages that one command needs, and nothing more:
#   setup.sh run      building and running the saver: the compiler, CMake
#                     and the libraries; without a display, also the
#                     private X server and the screenshot tools
#   setup.sh test     the run's, and what the tests need: GoogleTest, the
#                     sanitizer and fuzzer runtimes, valgrind, the static
#                     analysers, xscreensaver, the package tools
#   setup.sh measure  the test's, and the peers that the figures stand beside
#   setup.sh --list KIND   prints the packages of KIND, one a line
# Quick and quiet when everything is already there.
set -euo pipefail

run_packages=(cmake g++ make pkgconf liballegro4-dev libx11-dev libxext-dev)
# A run without a display goes to a private Xvfb and leaves a screenshot.
displayless_packages=(xvfb x11-utils xdotool imagemagick)
test_packages=(
  libgtest-dev libbenchmark-dev
  xvfb xfonts-base xdotool x11-utils imagemagick
  binutils-mingw-w64-x86-64
  clang libclang-rt-14-dev clang-tidy cppcheck valgrind
  xscreensaver dpkg-dev groff-base man-db bsdextrautils lintian
)
measure_packages=(xscreensaver-data xscreensaver-data-extra)

packages_of() {
  case $1 in
    run)
      printf '%s\n' "${run_packages[@]}"
      if [[ -z ${DISPLAY:-} ]] || ! command -v xdpyinfo >/dev/null || ! xdpyinfo >/dev/null 2>&1; then
        printf '%s\n' "${displayless_packages[@]}"
      fi
      ;;
    test) printf '%s\n' "${run_packages[@]}" "${test_packages[@]}" ;;
    measure) printf '%s\n' "${run_packages[@]}" "${test_packages[@]}" "${measure_packages[@]}" ;;
    *)
      echo "usage: setup.sh run|test|measure, or setup.sh --list run|test|measure" >&2
      return 2
      ;;
  esac
}

if [[ ${1:-} == --list ]]; then
  packages_of "${2:-}" | sort -u
  exit
fi
wanted=$(packages_of "${1:-}" | sort -u) || exit 2

missing=()
for p in $wanted; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "setup: need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
echo "setup: installing ${missing[*]}" >&2
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { "${sudo[@]}" apt-get update -q && DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "setup: apt-get failed" >&2
  exit 1
fi

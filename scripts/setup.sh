#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Velmora need.
# Quick and quiet when everything is already there.
set -euo pipefail

packages=(
  cmake g++ make pkgconf
  liballegro4-dev libx11-dev libxext-dev
  libgtest-dev libbenchmark-dev
  xvfb xfonts-base xdotool x11-utils imagemagick
  binutils-mingw-w64-x86-64
  clang libclang-rt-14-dev clang-tidy cppcheck valgrind
  xscreensaver dpkg-dev groff-base
)

missing=()
for p in "${packages[@]}"; do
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
if ! { "${sudo[@]}" apt-get update -q && DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  echo "setup: apt-get failed" >&2
  exit 1
fi
rm -f "$log"

#!/usr/bin/env bash
# Installs the Debian packages that one command needs, and nothing more:
#   setup.sh run      building and running the saver: the compiler, CMake
#                     and the libraries; without a display, also the
#                     private X server and the screenshot tools
#   setup.sh test     the run's, and what the tests need: GoogleTest, the
#                     sanitizer and fuzzer runtimes, valgrind, the static
#                     analysers, xscreensaver, the package tools, the
#                     Windows cross-compiler and Wine
#   setup.sh measure  the test's, and the peers that the figures stand beside
#   setup.sh windows  the cross-compiler for velmora.scr
#   setup.sh other-release   what makes a root of the other supported
#                     release for its tests (other_release.sh)
#   setup.sh allegro-source DIR   Allegro 4.4's upstream source tarball in
#                     DIR, from Debian's source archive, checked
#   setup.sh wlr-protocols DIR   the wlroots protocols that no Debian
#                     package of their own ships (layer-shell, virtual
#                     pointer), from the package that carries them, checked
#   setup.sh deb-src CONF   source entries beside the deb ones of the apt
#                     configuration in CONF (the system's is /etc/apt)
#   setup.sh --list KIND   prints the packages of KIND, one a line
# Quick and quiet when everything is already there.
set -euo pipefail

run_packages=(cmake g++ make pkgconf liballegro4-dev libx11-dev libxext-dev libwayland-dev wayland-protocols
  plasma-wayland-protocols)
# A run without a display goes to a private Xvfb and leaves a screenshot.
displayless_packages=(xvfb x11-utils xdotool imagemagick)
test_packages=(
  libgtest-dev libbenchmark-dev
  xvfb xfonts-base xdotool x11-utils imagemagick
  binutils-mingw-w64-x86-64
  clang libclang-rt-dev clang-tidy cppcheck valgrind
  xscreensaver dpkg-dev groff-base man-db bsdextrautils lintian python3
)
# The Wayland stage: a headless compositor with layer-shell, one without
# it to refuse, the idle daemon and the locker, screenshots and keys; KWin
# as a second compositor (its session bus, its fake input's protocol, and
# D-Bus from Python for its screenshots and a stand-in logind).
wayland_test_packages=(sway swayidle swaylock grim wtype weston
  kwin-wayland plasma-wayland-protocols dbus-daemon python3-dbus python3-gi wlr-randr)
# labwc, a third compositor, from Debian 13 on (Debian 12 has none).
release_packages() {
  local VERSION_ID=
  # shellcheck disable=SC1091
  [[ -r /etc/os-release ]] && source /etc/os-release
  [[ $VERSION_ID == 12 ]] || echo labwc
}
measure_packages=(xscreensaver-data xscreensaver-data-extra)
other_release_packages=(mmdebstrap)
windows_packages=(g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 patch nsis)
# Running it as Windows would, for the tests: Wine, its fonts and debugger.
wine_packages=(wine wine64 fonts-wine)

# The upstream source of Allegro 4, which velmora.scr is built on.
ALLEGRO_TARBALL=allegro4.4_4.4.3.1.orig.tar.gz
ALLEGRO_SHA256=ec19dbc9a021244582b4819b3583ee594b50141f9fcf6944a4ed8069cbf8d4d4
# The wlroots protocol files (protocol version 4 of layer-shell, as
# wlroots 0.15 has them), inside Debian's packaged Rust bindings: Debian 12
# has them in the bindings' only package, Debian 13 in the package of the
# older bindings (its newer ones dropped them). The first of these that the
# release has is taken; the files are the same on both.
WLR_PROTOCOLS_PACKAGES=(librust-wayland-protocols-0.29-dev librust-wayland-protocols-dev)
WLR_PROTOCOLS_PATH='usr/share/cargo/registry/wayland-protocols-0.29.*/wlr-protocols/unstable'
WLR_PROTOCOLS_SHA256=(
  "996b8c66e1c2276c443336d4cb174634e8e5948823779042f244930525b79cc2  wlr-layer-shell-unstable-v1.xml"
  "3ff6d540be0bc5228195bf072bde42117ea17945a5c2061add5d3cf97d6bb524  wlr-virtual-pointer-unstable-v1.xml"
)

# "Debian 13 (trixie)", or whatever the machine calls itself.
release_name() {
  local NAME= VERSION_ID= VERSION_CODENAME=
  # shellcheck disable=SC1091
  [[ -r /etc/os-release ]] && source /etc/os-release
  echo "${NAME%% *} ${VERSION_ID:-?} (${VERSION_CODENAME:-unknown})"
}

# Whether apt has a version of package $1 to install.
has_candidate() {
  local candidate
  candidate=$(apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: //p')
  [[ -n $candidate && $candidate != "(none)" ]]
}

packages_of() {
  case $1 in
    run)
      printf '%s\n' "${run_packages[@]}"
      if [[ -z ${DISPLAY:-} ]] || ! command -v xdpyinfo >/dev/null || ! xdpyinfo >/dev/null 2>&1; then
        printf '%s\n' "${displayless_packages[@]}"
      fi
      ;;
    test) printf '%s\n' "${run_packages[@]}" "${test_packages[@]}" "${windows_packages[@]}" "${wine_packages[@]}" \
      "${wayland_test_packages[@]}"; release_packages ;;
    measure) printf '%s\n' "${run_packages[@]}" "${test_packages[@]}" "${windows_packages[@]}" "${wine_packages[@]}" \
      "${wayland_test_packages[@]}" "${measure_packages[@]}"; release_packages ;;
    windows) printf '%s\n' "${windows_packages[@]}" ;;
    other-release) printf '%s\n' "${other_release_packages[@]}" ;;
    *)
      echo "usage: setup.sh run|test|measure|windows|other-release, setup.sh allegro-source DIR, setup.sh deb-src CONF, or setup.sh --list KIND" >&2
      return 2
      ;;
  esac
}

as_root() {
  if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "setup: need root (or sudo) for: $*" >&2; exit 1; }
    sudo "$@"
  else
    "$@"
  fi
}

# Quiet unless it fails; then all it said.
quietly() {
  local log
  log=$(mktemp)
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
}

if [[ ${1:-} == --list ]]; then
  packages_of "${2:-}" | sort -u
  exit
fi
# Source entries beside the deb ones of the apt configuration in $1 (the
# system's is /etc/apt), in each form that it uses; ours are never read
# back, and a form that has no deb entries gets no file.
add_deb_src() {
  local conf=$1 file entries lines
  local ours=$conf/sources.list.d/velmora-deb-src
  entries=$(for file in "$conf"/sources.list.d/*.sources; do
    [[ -f $file && $file != "$ours.sources" ]] || continue
    # Stanzas end at a blank line, also between files.
    sed 's/^Types: deb$/Types: deb-src/' "$file"
    echo
  done)
  lines=
  if [[ -f $conf/sources.list ]]; then
    lines=$(sed -n 's/^deb /deb-src /p' "$conf/sources.list")
  fi
  if [[ -z $entries && -z $lines ]]; then
    echo "setup: $conf has no apt sources to mirror with source entries" >&2
    return 1
  fi
  echo "setup: adding $ours.*, the source entries beside the system's" >&2
  for file in sources list; do
    if [[ -w $(dirname "$ours") ]]; then rm -f "$ours.$file"; else as_root rm -f "$ours.$file"; fi
  done
  if [[ -n $entries ]]; then
    printf '%s\n' "$entries" | write_file "$ours.sources"
  fi
  if [[ -n $lines ]]; then
    printf '%s\n' "$lines" | write_file "$ours.list"
  fi
}

# Standard input into the file, as root where it takes that.
write_file() {
  if [[ -w $(dirname "$1") ]]; then
    cat >"$1"
  else
    as_root tee "$1" >/dev/null
  fi
}

if [[ ${1:-} == deb-src ]]; then
  add_deb_src "${2:?usage: setup.sh deb-src CONF}"
  exit
fi
if [[ ${1:-} == allegro-source ]]; then
  dir=${2:?usage: setup.sh allegro-source DIR}
  mkdir -p "$dir"
  tarball=$dir/$ALLEGRO_TARBALL
  fetch() { (cd "$dir" && quietly apt-get source --download-only --tar-only allegro4.4); }
  # apt fetches source only where a deb-src entry mirrors the deb ones,
  # and only once its index is there.
  if [[ ! -f $tarball ]] && ! fetch 2>/dev/null; then
    if ! apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -q '^Sources$'; then
      add_deb_src /etc/apt || exit 1
    fi
    quietly as_root apt-get update -q || { echo "setup: apt-get update failed" >&2; exit 1; }
    echo "setup: fetching $ALLEGRO_TARBALL" >&2
    fetch || { echo "setup: apt-get source allegro4.4 failed" >&2; exit 1; }
  fi
  rm -f "$dir"/*.dsc "$dir"/*.debian.tar.*
  echo "$ALLEGRO_SHA256  $tarball" | sha256sum --check --quiet - ||
    { echo "setup: $tarball is not the upstream source it should be" >&2; rm -f "$tarball"; exit 1; }
  exit
fi
if [[ ${1:-} == wlr-protocols ]]; then
  dir=${2:?usage: setup.sh wlr-protocols DIR}
  mkdir -p "$dir"
  checked() { (cd "$dir" && printf '%s\n' "${WLR_PROTOCOLS_SHA256[@]}" | sha256sum --check --status - 2>/dev/null); }
  if ! checked; then
    # Downloaded and unpacked here, never installed: only two of its files
    # are wanted, not its dozens of dependencies.
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    package=
    for try in 1 2; do
      for candidate in "${WLR_PROTOCOLS_PACKAGES[@]}"; do
        if has_candidate "$candidate"; then package=$candidate; break 2; fi
      done
      # No package lists yet, or old ones: once more after an update.
      [[ $try == 1 ]] && { quietly as_root apt-get update -q || { echo "setup: apt-get update failed" >&2; exit 1; }; }
    done
    [[ -n $package ]] || { echo "setup: on $(release_name), no package carries the wlroots protocol files (tried ${WLR_PROTOCOLS_PACKAGES[*]})" >&2; exit 1; }
    (cd "$work" && quietly apt-get download "$package") || { echo "setup: apt-get download $package failed" >&2; exit 1; }
    dpkg-deb -x "$work"/"$package"_*.deb "$work/unpacked"
    for entry in "${WLR_PROTOCOLS_SHA256[@]}"; do
      # shellcheck disable=SC2086  # the path's version is a pattern
      cp "$work"/unpacked/$WLR_PROTOCOLS_PATH/"${entry##* }" "$dir/" 2>/dev/null || true
    done
    checked || { echo "setup: the wlroots protocol files in $package are not the ones they should be" >&2
      rm -f "$dir"/*.xml; exit 1; }
  fi
  exit
fi
wanted=$(packages_of "${1:-}" | sort -u) || exit 2

missing=()
for p in $wanted; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "setup: installing ${missing[*]}" >&2
quietly as_root apt-get update -q || { echo "setup: apt-get update failed" >&2; exit 1; }
# A release whose names differ from the ones above says which, in one line.
unknown=()
for p in "${missing[@]}"; do
  has_candidate "$p" || unknown+=("$p")
done
if [[ ${#unknown[@]} -gt 0 ]]; then
  echo "setup: $(release_name) has no package ${unknown[*]}" >&2
  exit 1
fi
if ! quietly as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"; then
  echo "setup: apt-get failed" >&2
  exit 1
fi

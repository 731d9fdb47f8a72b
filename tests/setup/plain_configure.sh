#!/usr/bin/env bash
# The first thing a packager types, the README's `cmake -S . -B build &&
# cmake --build build`, run as pasted in a copy of the tree: with nothing
# passed and without the wlroots protocol files it builds the X11 programs
# and says in one line why velmora-wayland is not built and how to get it,
# and the Debian package then refuses to be made. After the README's
# Debian step for the files (set-up puts them in the build's protocols/
# folder), the same command builds velmora-wayland too. The files are also
# found where a distribution keeps them (pkg-config's wlr-protocols, as
# Arch installs it) or in the folder -DVELMORA_WLR_PROTOCOLS names; a
# folder named that lacks them is an error.
#   plain_configure.sh SOURCE_DIR PROTOCOLS_DIR   (the second: set-up's
#                                                  copies of the files)
set -euo pipefail
src=$(cd "${1:?usage: plain_configure.sh SOURCE_DIR PROTOCOLS_DIR}" && pwd)
protocols=${2:?usage: plain_configure.sh SOURCE_DIR PROTOCOLS_DIR}
fail() { echo "FAIL: $*" >&2; exit 1; }
note() { echo "# $*"; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# No pkg-config file of the test machine's own may answer for wlr-protocols.
export PKG_CONFIG_PATH=$work/none

# configure NAME ARGS...: a build folder of its own; its output in
# $work/NAME.log. wayland_built NAME: whether it has velmora-wayland.
configure() {
  local name=$1
  shift
  cmake -S "$src" -B "$work/$name" "$@" >"$work/$name.log" 2>&1
}
targets() { cmake --build "$work/$1" --target help; }
wayland_built() { targets "$1" | grep -x '\.\.\. velmora-wayland' >/dev/null; }

# The README's commands, as pasted, in a copy of the tree as a clone has it.
readme=$src/README.md
build=$(sed -n 's/^Then `\(cmake -S \. -B build && cmake --build build\)` builds the programs;$/\1/p' "$readme")
[[ -n $build ]] || fail "no build command in the README"
step=$(grep -o 'the wlroots files: `bash scripts/setup.sh wlr-protocols build/protocols`' "$readme" |
  sed 's/^the wlroots files: `\(.*\)`$/\1/')
[[ -n $step ]] || fail "no Debian step for the wlroots files in the README"
mkdir "$work/tree"
if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
  (cd "$src" && git ls-files -z --cached --others --exclude-standard) | (cd "$src" && xargs -0 cp --parents -t "$work/tree")
else
  tar -C "$src" --exclude='./build*' --exclude=./out -cf - . | tar -C "$work/tree" -xf -
fi
(cd "$work/tree" && bash -c "$build") >"$work/plain.log" 2>&1 || fail "'$build' failed: $(tail -n 5 "$work/plain.log")"
for program in velmora velmora-hack; do
  [[ -x $work/tree/build/$program ]] || fail "'$build' built no $program"
done
[[ ! -e $work/tree/build/velmora-wayland ]] || fail "'$build' without the protocol files built velmora-wayland"
said=$(grep -c 'velmora-wayland is not built' "$work/plain.log")
((said == 1)) || fail "configure spoke of velmora-wayland $said times: $(grep velmora-wayland "$work/plain.log")"
line=$(grep 'velmora-wayland is not built' "$work/plain.log")
grep -q 'is not built: it needs wlr-layer-shell-unstable-v1.xml' <<<"$line" && grep -q 'setup.sh wlr-protocols' <<<"$line" ||
  fail "configure's line does not say why or how: $line"
note "'$build': velmora and velmora-hack, and '${line#-- }'"

# The package without velmora-wayland: refused.
if out=$(cmake --install "$work/tree/build" --component debian --prefix "$work/installed" 2>&1); then
  fail "the package's own files were installed without velmora-wayland"
fi
grep -q 'No Debian package without velmora-wayland' <<<"$out" || fail "the package's refusal says: $out"
note "the Debian package without velmora-wayland: refused"

# The README's Debian step, then the same command again.
(cd "$work/tree" && bash -c "$step && $build") >"$work/setup.log" 2>&1 ||
  fail "'$step', then '$build', failed: $(tail -n 5 "$work/setup.log")"
[[ -x $work/tree/build/velmora-wayland ]] || fail "'$step', then '$build', built no velmora-wayland"
note "'$step', then '$build': velmora-wayland is built"

# Where a distribution keeps them, as Arch's wlr-protocols does.
share=$work/share/wlr-protocols
mkdir -p "$share/unstable" "$work/pc"
cp "$protocols"/wlr-*.xml "$share/unstable/"
printf 'prefix=%s\ndatarootdir=${prefix}/share\npkgdatadir=${datarootdir}/wlr-protocols\n\nName: wlr-protocols\nDescription: Wayland protocols of wlroots\nVersion: 0.1\n' \
  "$work" >"$work/pc/wlr-protocols.pc"
PKG_CONFIG_PATH=$work/pc configure distribution || fail "configure with wlr-protocols.pc failed: $(tail -n 5 "$work/distribution.log")"
wayland_built distribution || fail "the files pkg-config's wlr-protocols names were not found"
note "the files where pkg-config's wlr-protocols keeps them: velmora-wayland is built"

# A folder named on the command line.
configure named -DVELMORA_WLR_PROTOCOLS="$protocols" || fail "configure with -DVELMORA_WLR_PROTOCOLS failed"
wayland_built named || fail "the files in -DVELMORA_WLR_PROTOCOLS were not found"
if configure wrong -DVELMORA_WLR_PROTOCOLS="$work/empty"; then
  fail "a -DVELMORA_WLR_PROTOCOLS folder without the files was taken"
fi
grep -q 'No wlr-layer-shell-unstable-v1.xml in VELMORA_WLR_PROTOCOLS' "$work/wrong.log" || fail "no reason for the refusal"
note "-DVELMORA_WLR_PROTOCOLS: its folder is used; one without the files is an error"
echo "PASS"

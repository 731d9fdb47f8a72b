#!/usr/bin/env bash
# The Debian package: lintian at its strictest finds nothing that has no
# override; every file is where Debian keeps it; the control fields are a
# maintainer's; the binaries are stripped and hardened; the hack installed
# from it runs on a test window; velmora-wayland's library is among its
# dependencies.
source "$(dirname "$0")/../lib.sh"
: "${BUILD_DIR:?}" "${CPACK:?}"

out="$E2E_TMP/package"
"$CPACK" --config "$BUILD_DIR/CPackConfig.cmake" -B "$out" >"$E2E_TMP/cpack.log" 2>&1 ||
  { cat "$E2E_TMP/cpack.log"; fail "cpack failed"; }
deb=$(ls "$out"/velmora_*.deb)

# Tags with an override are not shown; any other is a failure.
lintian -i -I -E --pedantic "$deb" >"$E2E_TMP/lintian.log" 2>&1 || true
if grep -E '^[EWIPX]: ' "$E2E_TMP/lintian.log"; then
  cat "$E2E_TMP/lintian.log"
  fail "lintian found tags without an override"
fi
note "lintian -i -I -E --pedantic: no tag without an override"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Version) == *-1 ]] || fail "version $(field Version) has no revision"
[[ $(field Section) == x11 && $(field Priority) == optional ]] || fail "section $(field Section), priority $(field Priority)"
[[ $(field Suggests) == *xscreensaver* && $(field Suggests) == *mate-screensaver* ]] || fail "suggests: $(field Suggests)"
[[ $(field Maintainer) == *@* && $(field Maintainer) != *velmora.invalid* ]] || fail "maintainer: $(field Maintainer)"
(($(field Description | wc -l) > 4)) || fail "no extended description"
# xscreensaver lists the saver only once ~/.xscreensaver names it, and
# runs it alone only in its mode of one saver: the text says both.
text=$(field Description | tr -s ' \n' ' ')
grep -qF 'velmora-hack --root to the programs: list in ~/.xscreensaver' <<<"$text" ||
  fail "the description does not say that the programs: list must name the saver"
grep -qF 'Only One Screen Saver' <<<"$text" || fail "the description does not name the mode"
note "control: $(field Version), $(field Section)/$(field Priority), suggests $(field Suggests)"

root="$E2E_TMP/root"
dpkg-deb -x "$deb" "$root"
# Kind and path: x executable, f file, l link, z gzip file.
while read -r kind path; do
  case $kind in
    x) [[ -f $root$path && -x $root$path ]] || fail "no program $path" ;;
    f) [[ -f $root$path && ! -L $root$path ]] || fail "no file $path" ;;
    l) [[ -L $root$path && -e $root$path ]] || fail "no link $path" ;;
    z) gzip -t "$root$path" 2>/dev/null || fail "no compressed file $path" ;;
  esac
done <<'PATHS'
x /usr/bin/velmora
x /usr/libexec/xscreensaver/velmora-hack
x /usr/bin/velmora-wayland
f /usr/share/xscreensaver/config/velmora-hack.xml
f /usr/share/applications/screensavers/velmora.desktop
z /usr/share/man/man6/velmora.6.gz
l /usr/share/man/man6/velmora-hack.6.gz
l /usr/share/man/man6/velmora-wayland.6.gz
f /usr/share/doc/velmora/copyright
z /usr/share/doc/velmora/changelog.gz
z /usr/share/doc/velmora/changelog.Debian.gz
f /usr/share/lintian/overrides/velmora
PATHS
[[ ! -e $root/usr/share/man/man1 && ! -e $root/usr/bin/velmora-hack ]] || fail "a page in section 1 or the hack on PATH"
grep -qx 'Exec=/usr/libexec/xscreensaver/velmora-hack --root' "$root/usr/share/applications/screensavers/velmora.desktop" ||
  fail "the desktop entry's Exec is not the hack's absolute path"
head -n1 "$root/usr/share/doc/velmora/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not machine-readable"
for licence in Expat Allegro-gift-ware X11; do
  grep -qx "License: $licence" "$root/usr/share/doc/velmora/copyright" || fail "the copyright file lacks the $licence licence"
done
note "every file where Debian keeps it"

# The manual page: no warning from groff, and at 80 columns every path on
# one line, never broken by a hyphen.
page="$root/usr/share/man/man6/velmora.6.gz"
warnings=$(zcat "$page" | groff -ww -man -z 2>&1)
[[ -z $warnings ]] || fail "groff warns: $warnings"
rendered=$(zcat "$page" | MANWIDTH=80 man -l - 2>/dev/null | col -b)
for path in /usr/libexec/xscreensaver/velmora-hack /usr/share/xscreensaver/config/velmora-hack.xml \
  /usr/share/applications/screensavers/velmora.desktop /usr/share/doc/velmora/copyright '$XDG_RUNTIME_DIR/Velmora.lock'; do
  grep -qF -- "$path" <<<"$rendered" || fail "the manual page at 80 columns breaks $path"
done
note "manual page: groff -ww clean, no path broken at 80 columns"

depends=$(field Depends)
grep -q 'libwayland-client0' <<<"$depends" || fail "depends: $depends (no libwayland-client0)"
for program in /usr/bin/velmora /usr/libexec/xscreensaver/velmora-hack /usr/bin/velmora-wayland; do
  sections=$(readelf -S -W "$root$program")
  ! grep -qE ' \.(symtab|comment|debug_info) ' <<<"$sections" || fail "$program is not stripped"
  readelf -d "$root$program" | grep -q 'Flags:.*NOW.*PIE' || fail "$program: not PIE with bind-now"
  readelf -l -W "$root$program" | grep -q GNU_RELRO || fail "$program: no RELRO"
  symbols=$(readelf --dyn-syms -W "$root$program")
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$program: no stack protector"
  grep -qE '__[a-z]+_chk' <<<"$(grep -v __stack_chk_fail <<<"$symbols")" || fail "$program: no fortified calls"
done
note "binaries stripped, PIE, RELRO with bind-now, stack protector, fortified"

# The installed hack, run from the unpacked tree on a test window.
start_xvfb 640x480x24
start_host 640 480
"$root/usr/libexec/xscreensaver/velmora-hack" --window-id "$host" >"$E2E_TMP/hack.log" 2>&1 &
PID=$!
E2E_PIDS+=("$PID")
wait_for 20 "the installed hack to draw" shows_balls "$host"
kill -TERM "$PID"
expect_exit "$PID" 0 10
note "the installed hack draws on a test window and ends with 0 on SIGTERM"
echo "PASS"

#!/usr/bin/env bash
# The installer under Wine, on a fresh 64-bit prefix, as a Windows user
# gets it; every install judged by what it left, never by its exit code
# alone:
#   - setup.exe /S puts velmora.scr into system32, byte for byte the
#     build's, and nothing into syswow64; its entry in the 64-bit view of
#     the registry has every value Apps & features reads; the installed
#     saver runs /s from there and ends on Escape with 0;
#   - a second install leaves one entry;
#   - with the user's screensaver set to the installed one, the silent
#     uninstall (waited for to its end) leaves no file, no entry and no
#     SCRNSAVE.EXE; with it set to another saver, that value stays.
#   installer.sh BUILD_DIR    (velmora.scr, velmora-test-host.exe and the
#                             installer)
source "$(dirname "$0")/wine_lib.sh"
setup_name=velmora-1.0.0-windows-x64-setup.exe
cp "$build/$setup_name" "$E2E_TMP/"
drive=$WINEPREFIX/drive_c
system32=$drive/windows/system32
installed='C:\windows\system32\velmora.scr'
folder="$drive/Program Files/Velmora"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora'
desktop_key='HKCU\Control Panel\Desktop'

# query KEY [VALUE | /s]: what reg prints for the key (its value, or the
# key and all below it) in the 64-bit view, without carriage returns;
# false when the key or value is not there. What reg said and its status
# are kept in $E2E_TMP/query.said (it runs in a subshell), for a failure to
# tell a missing key from a reg that did not run.
query() {
  local out key=$1 rc=0
  shift
  if [[ $# == 1 && $1 != /s ]]; then set -- /v "$1"; fi
  out=$(timeout 60 "$WINE64" reg query "$key" "$@" /reg:64 2>"$E2E_TMP/query.err") || rc=$?
  echo "reg ended with $rc: '$(tr -d '\r' <<<"$out" | head -n 5)' '$(tr -d '\r' <"$E2E_TMP/query.err" | head -n 5)'" \
    >"$E2E_TMP/query.said"
  ((rc == 0)) || return 1
  tr -d '\r' <<<"$out"
}

# missing WHAT: the failure of an entry that is not there, with what tells
# the causes apart: what reg said, whether the entry is there once the
# prefix is idle, and what ran in the prefix meanwhile.
missing() {
  local said running again
  said=$(cat "$E2E_TMP/query.said")
  running=$(prefix_processes)
  timeout 60 wineserver -w || true
  if query "$key" >/dev/null; then again="there on a second look, after wineserver -w"; else again="not there on a second look either ($(cat "$E2E_TMP/query.said"))"; fi
  fail "$1: no entry $key in the 64-bit view: $said; $again; the prefix's processes at the first look:
${running:-  none}"
}

# run_to_end SECONDS PROGRAM ARGS...: runs it, and whatever it started in
# the prefix, to the end; prints how long that took in ms.
run_to_end() {
  local limit=$1 begun
  shift
  begun=$(now_ms)
  timeout "$limit" "$WINE64" "$@" >"$E2E_TMP/run.log" 2>&1 || fail "$* ended with $?: $(cat "$E2E_TMP/run.log")"
  # An uninstaller hands over to a copy of itself and returns: the prefix
  # is idle only once that copy has done its work too.
  timeout "$limit" wineserver -w || fail "$* left the prefix busy after $limit s"
  echo $(($(now_ms) - begun))
}

# What one install must leave.
expect_installed() {
  local what=$1 listing value name
  cmp -s "$system32/velmora.scr" "$build/velmora.scr" || fail "$what: system32 holds no velmora.scr equal to the build's"
  [[ ! -e $drive/windows/syswow64/velmora.scr ]] || fail "$what: a velmora.scr in syswow64"
  [[ -f $folder/uninstall.exe ]] || fail "$what: no uninstaller in $folder"
  listing=$(query "$key") || missing "$what"
  for name in DisplayName DisplayVersion Publisher DisplayIcon InstallLocation UninstallString QuietUninstallString \
    EstimatedSize NoModify NoRepair; do
    grep -q "^ *$name " <<<"$listing" || fail "$what: the entry has no $name"
  done
  value() { awk -v name="$1" '$1 == name { $1 = ""; $2 = ""; sub(/^ +/, ""); print }' <<<"$listing"; }
  [[ $(value DisplayVersion) == 1.0.0 ]] || fail "$what: DisplayVersion is '$(value DisplayVersion)'"
  [[ $(value QuietUninstallString) == '"C:\Program Files\Velmora\uninstall.exe" /S' ]] ||
    fail "$what: QuietUninstallString is '$(value QuietUninstallString)'"
  [[ $(value NoModify) == 0x1 && $(value NoRepair) == 0x1 ]] || fail "$what: NoModify, NoRepair not 1"
  (($(value EstimatedSize) >= $(stat -c %s "$build/velmora.scr") / 1024)) ||
    fail "$what: EstimatedSize $(value EstimatedSize) is less than the saver's own"
  ENTRY=$listing
}

# What an uninstall must leave.
expect_uninstalled() {
  local what=$1
  [[ ! -e $system32/velmora.scr ]] || fail "$what: velmora.scr is still in system32"
  [[ ! -e $folder ]] || fail "$what: $folder is still there: $(ls "$folder")"
  ! query "$key" >/dev/null || fail "$what: the entry is still there"
}

took=$(run_to_end 120 "$setup_name" /S)
expect_installed "the first install"
note "setup.exe /S: $(stat -c %s "$build/$setup_name") bytes, installed in $took ms; the entry:"
grep -E '^ +[A-Za-z]' <<<"$ENTRY" | sed 's/^ */#   /'
# A silent install chooses no saver for the user.
! query "$desktop_key" SCRNSAVE.EXE >/dev/null || fail "the silent install set SCRNSAVE.EXE"

# The installed saver, from where the Screen Saver settings start it.
setting 'HKCU\Software\Wine\Explorer' Desktop Default
setting 'HKCU\Software\Wine\Explorer\Desktops' Default 1024x768
full_screen "$installed"
press Escape 0.1
wine_ends "$SAVER" 0 20
note "the installed saver: /s ran from system32 and Escape ended it with 0"

took=$(run_to_end 120 "$setup_name" /S)
expect_installed "a second install"
entries=$(query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s | grep -c 'DisplayName *REG_SZ *Velmora screensaver$' || true)
((entries == 1)) || fail "a second install leaves $entries entries named Velmora screensaver"
note "a second install, over the first: $took ms, one entry"

# The user chose Velmora: the uninstall takes that choice away with it.
setting "$desktop_key" SCRNSAVE.EXE "$installed"
took=$(run_to_end 120 "C:\\Program Files\\Velmora\\uninstall.exe" /S)
expect_uninstalled "the uninstall"
! query "$desktop_key" SCRNSAVE.EXE >/dev/null || fail "the uninstall left SCRNSAVE.EXE set to the saver it removed"
note "uninstall.exe /S with Velmora chosen: $took ms to its end; no file, no entry, no SCRNSAVE.EXE"

# Another saver chosen stays chosen.
run_to_end 120 "$setup_name" /S >/dev/null
expect_installed "the install after the uninstall"
other='C:\windows\system32\other.scr'
setting "$desktop_key" SCRNSAVE.EXE "$other"
run_to_end 120 "C:\\Program Files\\Velmora\\uninstall.exe" /S >/dev/null
expect_uninstalled "the uninstall with another saver chosen"
kept=$(query "$desktop_key" SCRNSAVE.EXE) || fail "the uninstall removed SCRNSAVE.EXE, which named another saver"
grep -qF "$other" <<<"$kept" || fail "SCRNSAVE.EXE changed: $kept"
note "uninstall.exe /S with another saver chosen: that choice stays"
echo "PASS"

#!/usr/bin/env bash
# velmora.scr as a Windows user gets it: one 64-bit program that imports
# only Windows' own DLLs, stripped, with address-space randomisation
# (high-entropy included) and no execution from data pages; string 1 is
# the name the Screen Saver settings list, and it carries its icon at four
# sizes and its version. The release zip holds it, the licence and a
# short text, nothing else.
set -euo pipefail
build=${1:?usage: binary.sh BUILD_DIR}
scr=$build/velmora.scr
fail() { echo "FAIL: $*" >&2; exit 1; }
headers=$(x86_64-w64-mingw32-objdump -p "$scr")
grep -q 'file format pei-x86-64' <<<"$(x86_64-w64-mingw32-objdump -f "$scr")" || fail "not a 64-bit Windows program"
system='^(kernel32|user32|gdi32|ole32|winmm|ddraw|dsound|dinput|comdlg32|advapi32|msvcrt|shell32)\.dll$'
imports=$(awk '/DLL Name:/ { print tolower($3) }' <<<"$headers" | sort -u)
[[ -n $imports ]] || fail "no imports read"
while read -r dll; do
  [[ $dll =~ $system ]] || fail "imports $dll, which Windows does not ship"
done <<<"$imports"
for flag in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
  grep -q "$flag" <<<"$headers" || fail "no $flag"
done
! x86_64-w64-mingw32-objdump -h "$scr" | grep -q '\.debug' || fail "not stripped"
resources=$(x86_64-w64-mingw32-windres -J coff -i "$scr" -O rc 2>/dev/null | grep -vE '^ +0x')
grep -A2 '^STRINGTABLE' <<<"$resources" | grep -q '^ *1, "Velmora"$' || fail "string 1 is not \"Velmora\""
grep -q 'Has 4 elements' <<<"$resources" || fail "no icon of four sizes"
grep -q 'VALUE "ProductVersion", "1.0.0"' <<<"$resources" || fail "no version 1.0.0"
grep -q 'VALUE "FileDescription", "Velmora' <<<"$resources" || fail "no description"
echo "# velmora.scr: $(stat -c %s "$scr") bytes; imports $(tr '\n' ' ' <<<"$imports"); string 1, icon, version"
zip=$build/velmora-1.0.0-windows-x64.zip
names=$(python3 -c 'import sys, zipfile; print(" ".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$zip") ||
  fail "no release zip $zip"
[[ $names == "LICENSE README.txt velmora.scr" ]] || fail "the zip holds: $names"
python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); sys.exit(z.read("velmora.scr") != open(sys.argv[2], "rb").read())' \
  "$zip" "$scr" || fail "the zip's velmora.scr is not this build's"
echo "# $(basename "$zip"): $names, $(stat -c %s "$zip") bytes"
echo "PASS"

#!/usr/bin/env bash
# velmora.scr as a Windows user gets it: one 64-bit program that imports
# only Windows' own DLLs, stripped, with address-space randomisation
# (high-entropy included) and no execution from data pages.
set -euo pipefail
scr=${1:?usage: binary.sh VELMORA_SCR}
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
echo "# velmora.scr: $(stat -c %s "$scr") bytes; imports $(tr '\n' ' ' <<<"$imports")"
echo "PASS"

#!/usr/bin/env bash
# velmora.scr as a Windows user gets it: one 64-bit program that imports
# only Windows' own DLLs, stripped, with address-space randomisation
# (high-entropy included) and no execution from data pages; string 1 is
# the name the Screen Saver settings list, and it carries its icon at four
# sizes and its version, and an application manifest that parses, with the
# Windows versions it supports (7 to 11), DPI awareness, asInvoker and the
# version 6 common controls. The installer is a 64-bit program with the
# icon and the version. The release zip holds the saver, the licence and
# a short text with Windows' line endings, nothing else.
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
# The manifest resource (type 24, id 1), read out of the compiled
# resources and parsed.
res=$(mktemp)
trap 'rm -f "$res"' EXIT
x86_64-w64-mingw32-windres -J coff -i "$scr" -O res -o "$res" 2>/dev/null || fail "no resources read"
python3 - "$res" <<'PY' || fail "the manifest"
import struct, sys
import xml.etree.ElementTree as ET

data = open(sys.argv[1], "rb").read()

def ident(at):
    # A resource's type or name: 0xFFFF and a number, or a UTF-16 string.
    if struct.unpack_from("<H", data, at)[0] == 0xFFFF:
        return struct.unpack_from("<H", data, at + 2)[0], at + 4
    end = at
    while struct.unpack_from("<H", data, end)[0]:
        end += 2
    return data[at:end].decode("utf-16-le"), end + 2

manifests = []
at = 0
while at + 8 <= len(data):
    size, header = struct.unpack_from("<II", data, at)
    kind, after = ident(at + 8)
    name, _ = ident(after)
    if kind == 24 and name == 1:
        manifests.append(data[at + header:at + header + size])
    at = (at + header + size + 3) & ~3
if len(manifests) != 1:
    sys.exit("%d manifests of id 1" % len(manifests))
root = ET.fromstring(manifests[0])
ns = {"v1": "urn:schemas-microsoft-com:asm.v1", "v3": "urn:schemas-microsoft-com:asm.v3",
      "c": "urn:schemas-microsoft-com:compatibility.v1"}
oses = {e.get("Id") for e in root.iterfind(".//c:supportedOS", ns)}
wanted = {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
          "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}
if oses != wanted:
    sys.exit("supported systems: %s" % sorted(oses))
level = root.find(".//v3:requestedExecutionLevel", ns)
if level is None or level.get("level") != "asInvoker":
    sys.exit("no asInvoker")
aware = [e.text for e in root.iter() if e.tag.endswith("}dpiAware") or e.tag.endswith("}dpiAwareness")]
if not any(t and ("true" in t.lower() or "permonitor" in t.lower()) for t in aware):
    sys.exit("not DPI aware: %s" % aware)
controls = [e for e in root.iterfind(".//v1:dependentAssembly/v1:assemblyIdentity", ns)
            if e.get("name") == "Microsoft.Windows.Common-Controls" and e.get("version", "").startswith("6.")]
if not controls:
    sys.exit("no version 6 common controls")
print("# manifest: Windows 7, 8, 8.1, 10/11; DPI aware (%s); asInvoker; common controls 6" % ", ".join(aware))
PY
echo "# velmora.scr: $(stat -c %s "$scr") bytes; imports $(tr '\n' ' ' <<<"$imports"); string 1, icon, version"

setup=$build/velmora-1.0.0-windows-x64-setup.exe
[[ -f $setup ]] || fail "no installer $setup"
grep -q 'file format pei-x86-64' <<<"$(x86_64-w64-mingw32-objdump -f "$setup")" || fail "the installer is not a 64-bit Windows program"
setup_resources=$(x86_64-w64-mingw32-windres -J coff -i "$setup" -O rc 2>/dev/null | grep -vE '^ +0x')
grep -q 'RT_GROUP_ICON' <<<"$setup_resources" || fail "the installer has no icon"
grep -q 'VALUE "ProductVersion", "1.0.0"' <<<"$setup_resources" || fail "the installer has no version 1.0.0"
echo "# $(basename "$setup"): $(stat -c %s "$setup") bytes, PE32+, icon, version 1.0.0"
zip=$build/velmora-1.0.0-windows-x64.zip
names=$(python3 -c 'import sys, zipfile; print(" ".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$zip") ||
  fail "no release zip $zip"
[[ $names == "LICENSE README.txt velmora.scr" ]] || fail "the zip holds: $names"
python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); sys.exit(z.read("velmora.scr") != open(sys.argv[2], "rb").read())' \
  "$zip" "$scr" || fail "the zip's velmora.scr is not this build's"
python3 -c '
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
for name in ("LICENSE", "README.txt"):
    text = z.read(name)
    if text.count(b"\n") != text.count(b"\r\n") or b"\n" not in text:
        sys.exit(name + " has no Windows line endings")' "$zip" || fail "the zip's texts"
echo "# $(basename "$zip"): $names, Windows line endings, $(stat -c %s "$zip") bytes"
echo "PASS"

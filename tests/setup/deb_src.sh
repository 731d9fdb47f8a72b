#!/usr/bin/env bash
# The source entries that the Windows build's set-up adds beside the
# system's deb ones, on apt configurations made up here: each form the
# configuration uses, and only those; a second run does not read its own
# entries back; stanzas from two files stay apart; a configuration with
# no deb entries is a clear failure that writes nothing.
set -euo pipefail
setup="$(dirname "$0")/../../scripts/setup.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

stanza() {
  printf 'Types: deb\nURIs: http://example.org/%s\nSuites: stable\nComponents: main\n' "$1"
}
ours() { echo "$1/sources.list.d/velmora-deb-src.$2"; }

# deb822 only, no sources.list: the form that many systems now ship.
conf=$work/modern
mkdir -p "$conf/sources.list.d"
stanza debian >"$conf/sources.list.d/debian.sources"
stanza security >"$conf/sources.list.d/security.sources"
for run in first second; do
  bash "$setup" deb-src "$conf" 2>/dev/null || fail "$run run on a deb822-only configuration failed"
  written=$(cat "$(ours "$conf" sources)")
  [[ $(grep -c '^Types: deb-src$' <<<"$written") -eq 2 ]] || fail "$run run: not one entry a system stanza: $written"
  grep -q '^Types: deb$' <<<"$written" && fail "$run run: a deb entry was copied: $written"
  # The second stanza starts after a blank line.
  [[ $(grep -B2 'URIs: http://example.org/security' <<<"$written" | head -2) == $'\nTypes: deb-src' ]] ||
    fail "$run run: the stanzas run together: $written"
  [[ ! -e $(ours "$conf" list) ]] || fail "$run run: a one-line file was written with no sources.list"
done
echo "# deb822 only: two entries, apart, the same after a second run, no one-line file"

# The one-line form only.
conf=$work/classic
mkdir -p "$conf/sources.list.d"
printf 'deb http://example.org/debian stable main\n# deb http://example.org/old stable main\n' >"$conf/sources.list"
bash "$setup" deb-src "$conf" 2>/dev/null || fail "a one-line configuration failed"
[[ $(cat "$(ours "$conf" list)") == "deb-src http://example.org/debian stable main" ]] ||
  fail "one-line entries: $(cat "$(ours "$conf" list)")"
[[ ! -e $(ours "$conf" sources) ]] || fail "a deb822 file was written with no .sources"
echo "# one-line only: one entry, no deb822 file"

# Nothing to mirror.
conf=$work/empty
mkdir -p "$conf/sources.list.d"
if said=$(bash "$setup" deb-src "$conf" 2>&1); then fail "an empty configuration succeeded"; fi
grep -q "no apt sources" <<<"$said" || fail "an empty configuration said: $said"
[[ -z $(ls "$conf/sources.list.d") ]] || fail "an empty configuration left files: $(ls "$conf/sources.list.d")"
echo "# nothing to mirror: a failure that says so and writes nothing"
echo "PASS"

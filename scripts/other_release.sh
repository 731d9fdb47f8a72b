#!/usr/bin/env bash
# Runs the tests on the other supported Debian release (13 on a Debian 12
# machine, 12 on a Debian 13 one), in a fresh root of it made with
# mmdebstrap from this machine's own apt sources:
#   other_release.sh              the suite: the Windows stage and the full
#                                 suite (the fuzzer and the sanitizers run
#                                 on this machine's release)
#   other_release.sh STAGE...     those stages of scripts/test.sh
#   other_release.sh -- CMD...    any command, in the tree's copy there
# The tree is copied as it stands (what git tracks, and what it does not
# ignore), so uncommitted changes are tried too. The root's base (minbase,
# with git, sudo and certificates) is kept in $VELMORA_ROOT_CACHE
# (/var/cache/velmora by default) for a week, and so are the packages it
# downloads; the root itself is new every run and goes when it ends,
# however it ends. Needs root, for the chroot and its mounts.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

fail() { echo "other_release: $*" >&2; exit 1; }
[[ $(id -u) -eq 0 ]] || fail "needs root (for mmdebstrap, chroot and mounts): try sudo bash scripts/other_release.sh"

declare -A codenames=([12]=bookworm [13]=trixie)
# shellcheck disable=SC1091
source /etc/os-release
this=${VERSION_CODENAME:-}
case ${VERSION_ID:-} in
  12) other=13 ;;
  13) other=12 ;;
  *) fail "this machine is ${PRETTY_NAME:-of no known release}; the supported ones are Debian 12 and 13" ;;
esac
other=${VELMORA_OTHER_RELEASE:-$other}
target=${codenames[$other]:-}
[[ -n $target ]] || fail "VELMORA_OTHER_RELEASE=$other: the supported releases are 12 and 13"

if [[ ${1:-} == -- ]]; then
  shift
  (($# > 0)) || fail "usage: other_release.sh [STAGE...] or other_release.sh -- COMMAND..."
  command=("$@")
else
  (($# > 0)) || set -- windows full
  command=(bash scripts/test.sh "$@")
fi

bash scripts/setup.sh other-release

# This machine's deb entries, with its release's name turned into the
# other's (bookworm-security into trixie-security, and so on): the root
# comes from the same mirrors, whatever they are.
sources=()
while IFS= read -r line; do
  [[ -n $line ]] && sources+=("$line")
done < <(
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f $file ]] || continue
    awk -v this="$this" -v target="$target" '
      function flush() {
        if (types ~ /(^| )deb( |$)/)
          for (i = 1; i <= nuris; i++) for (j = 1; j <= nsuites; j++) {
            suite = suites[j]; sub("^" this, target, suite)
            print "deb " uris[i] " " suite " " components
          }
        types = ""; nuris = 0; nsuites = 0; components = ""
      }
      /^[ \t]*$/ { flush(); next }
      /^Types:/ { $1 = ""; types = substr($0, 2) }
      /^URIs:/ { for (i = 2; i <= NF; i++) uris[++nuris] = $i }
      /^Suites:/ { for (i = 2; i <= NF; i++) suites[++nsuites] = $i }
      /^Components:/ { $1 = ""; components = substr($0, 2) }
      END { flush() }' "$file"
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $file ]] || continue
    # "deb [options] URI suite components": the options stay behind.
    sed -n -E 's/^deb[ \t]+(\[[^]]*\][ \t]+)?([^ \t]+)[ \t]+([^ \t]+)(.*)$/deb \2 \3\4/p' "$file" |
      awk -v this="$this" -v target="$target" '{ sub("^" this, target, $3); print }'
  done | sort -u
)
((${#sources[@]} > 0)) || fail "this machine's apt configuration has no deb entries to make the root from"

cache=${VELMORA_ROOT_CACHE:-/var/cache/velmora}
debs=$cache/apt-$target
mkdir -p "$debs"
base=$cache/$target-base.tar
key=$(printf '%s\n' "$target" "${sources[@]}" | sha256sum | cut -c1-16)
if [[ ! -f $base || $(cat "$base.key" 2>/dev/null) != "$key" || -n $(find "$base" -mtime +7) ]]; then
  echo "== making a $target base with mmdebstrap" >&2
  rm -f "$base" "$base.key"
  log=$(mktemp)
  if ! mmdebstrap --variant=minbase --include=git,sudo,ca-certificates "$target" "$cache/$target-base.new.tar" "${sources[@]}" >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    rm -f "$log" "$cache/$target-base.new.tar"
    fail "mmdebstrap could not make a $target root"
  fi
  rm -f "$log"
  mv "$cache/$target-base.new.tar" "$base"
  echo "$key" >"$base.key"
fi

root=$(mktemp -d /var/tmp/velmora-"$target".XXXXXX)
# Whatever the run leaves running there is ended, then the root goes. Its
# mounts live in a namespace of their own and go with its last process;
# --one-file-system keeps rm out of anything still mounted all the same.
cleanup() {
  local pid again
  for again in 1 2 3; do
    for pid in /proc/[0-9]*; do
      [[ $(readlink "$pid/root" 2>/dev/null) == "$root" ]] && kill -KILL "${pid#/proc/}" 2>/dev/null
    done
    sleep 0.2
  done
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT
tar -C "$root" -xf "$base"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/work/velmora"
(git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$root/work/velmora") 2>/dev/null ||
  tar -C "$top" --exclude='./build*' --exclude=./out -cf - . | tar -C "$root/work/velmora" -xf -

# The packages downloaded before, linked in (copied where the cache is on
# another file system) rather than shared: runs side by side each have
# their own, and apt's lock on them is each root's own.
link_debs() {
  local from=$1 to=$2 deb
  for deb in "$from"/*.deb; do
    [[ -f $deb && ! -e $to/${deb##*/} ]] || continue
    ln "$deb" "$to/" 2>/dev/null || cp "$deb" "$to/"
  done
}
mkdir -p "$root/var/cache/apt/archives/partial"
link_debs "$debs" "$root/var/cache/apt/archives"

echo "== Debian $other ($target), in $root: ${command[*]}" >&2
# The run's environment is the root's own, less what CI tells tests.
printf -v quoted '%q ' "${command[@]}"
unshare --mount --propagation private bash -c '
  set -e
  root=$1 quoted=$2
  mount -t proc proc "$root/proc"
  mount -t sysfs sys "$root/sys"
  mount --bind /dev "$root/dev"
  mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$root/dev/pts"
  mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
  exec chroot "$root" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" ${CI:+CI=$CI} \
    bash -c "cd /work/velmora && $quoted"
' other_release "$root" "$quoted" || status=$?
# What it downloaded is kept for the next run, whatever this one's end.
link_debs "$root/var/cache/apt/archives" "$debs" || true
exit "${status:-0}"

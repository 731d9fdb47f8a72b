# Shared by the end-to-end tests: a private Xvfb, a private runtime
# directory for the guard, waiting for conditions, screenshots.
# Each test sources this file with VELMORA and HOSTWIN set by CTest.

set -euo pipefail

E2E_TMP=$(mktemp -d /tmp/velmora-e2e.XXXXXX)
chmod 700 "$E2E_TMP"
export XDG_RUNTIME_DIR="$E2E_TMP/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
E2E_PIDS=()
# Folders outside E2E_TMP that a test made and that go with it.
E2E_CLEAN_DIRS=()
XVFB_PID=

# Whether pid $1 is still a child of this test: one it has reaped may be
# another process's by now, for pids come round again within minutes when
# many tests run at once (and a run in another Debian's root shares them).
own_child() {
  [[ $(awk '/^PPid:/ { print $2 }' "/proc/$1/status" 2>/dev/null) == "$$" ]]
}

e2e_cleanup() {
  local pid
  for pid in "${E2E_PIDS[@]}"; do
    own_child "$pid" && kill -9 "$pid" 2>/dev/null || true
  done
  stop_private_xvfb
  rm -rf "$E2E_TMP" "${E2E_CLEAN_DIRS[@]}"
}
trap e2e_cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
note() { echo "# $*"; }

# The scripts' own starter; the server's files go with the test's.
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/xvfb.sh"

# Starts an Xvfb of the given size on a display number that it picks itself.
start_xvfb() { start_private_xvfb "${1:-640x480x24}" "$E2E_TMP" || fail "no Xvfb"; }

# wait_for SECONDS WHAT COMMAND...: polls until the command succeeds. A
# condition may set WAIT_SAW to what it last saw, which a timeout tells.
wait_for() {
  local limit=$1 what=$2
  shift 2
  local deadline=$((SECONDS + limit))
  WAIT_SAW=
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || fail "timed out after ${limit}s waiting for $what${WAIT_SAW:+ (last seen: $WAIT_SAW)}"
    sleep 0.05
  done
}

# Running, not a zombie waiting for its parent, nor gone (bash reaps its
# children at any moment, so the state is read in one go).
alive() {
  local state
  state=$(awk '/^State:/ { print $2 }' "/proc/$1/status" 2>/dev/null) && [[ -n $state && $state != [ZX] ]]
}
ended() { ! alive "$1"; }

# Starts the program in the background; sets PID.
launch() {
  "$VELMORA" "$@" >"$E2E_TMP/out.$#.log" 2>&1 &
  PID=$!
  E2E_PIDS+=("$PID")
}

# The same for the daemons' entry, velmora-hack.
launch_hack() {
  "$HACK" "$@" >"$E2E_TMP/hack.log" 2>&1 &
  PID=$!
  E2E_PIDS+=("$PID")
}

# expect_exit PID CODE SECONDS: the process ends within the limit with CODE.
expect_exit() {
  local pid=$1 code=$2 limit=$3 rc=0
  wait_for "$limit" "process $pid to end" ended "$pid"
  wait "$pid" || rc=$?
  [[ $rc == "$code" ]] || fail "exit code $rc, expected $code"
}

screenshot() { import -window "${2:-root}" "png:$1"; }
# Number of pixels that are not black, and number of distinct colours.
lit_pixels() { convert "$1" -fill white +opaque black -format '%[fx:int(mean*w*h+0.5)]' info:; }
colours() { identify -format '%k' "$1"; }

# shows_balls [WINDOW [PIXELS]]: more than PIXELS (300) lit pixels.
shows_balls() {
  local shot="$E2E_TMP/probe.png"
  screenshot "$shot" "${1:-root}" 2>/dev/null || return 1
  (($(lit_pixels "$shot") > ${2:-300}))
}

# The full-screen run is in its frame loop once balls show on the screen.
wait_for_saver() { wait_for 30 "the saver to draw balls" shows_balls; }

# A key held as long as a person holds it: the scene looks at what is held
# when a tick finds a press waiting, so a tap shorter than a tick is lost.
press() { xdotool keydown "$1"; sleep "${2:-0.12}"; xdotool keyup "$1"; }

# escape_ends PID: Escape held until the run ends, as a person holds it
# until the screen clears, where ending is only the way out of a case: a
# loaded machine may run no tick in the span of a short press.
escape_ends() {
  xdotool keydown Escape
  wait_for 30 "process $1 to end at Escape" ended "$1"
  xdotool keyup Escape
}

# A host window of the given size from the test helper; sets host (its id),
# HOST (the helper's pipes) and HOST_PID. One host at a time: the last one,
# if still there, leaves first.
start_host() {
  if [[ -n ${HOST_PID:-} ]] && alive "$HOST_PID"; then
    echo quit >&"${HOST[1]}"
    wait "$HOST_PID" 2>/dev/null || true
  fi
  coproc HOST { "$HOSTWIN" "$@"; }
  E2E_PIDS+=("$HOST_PID")
  read -r host <&"${HOST[0]}"
}

# The lit blobs of a screenshot, one a line: width height centre-x
# centre-y area. Blobs of fewer than 60 pixels (a dark ball's stray
# pixels) are left out.
discs() {
  convert "$1" -fill white +opaque black -colorspace gray -threshold 50% \
    -define connected-components:verbose=true -define connected-components:area-threshold=60 \
    -connected-components 8 null: 2>/dev/null |
    awk '$NF == "gray(255)" { split($2, g, /[x+]/); split($3, c, ","); print g[1], g[2], int(c[1]), int(c[2]), $4 }'
}

# disc_count FILE: how many blobs; disc_median FILE: the median of their
# larger sides, in pixels.
disc_count() { discs "$1" | wc -l; }
disc_median() { discs "$1" | awk '{ print ($1 > $2 ? $1 : $2) }' | sort -n | awk '{ a[NR] = $1 } END { print NR ? a[int((NR + 1) / 2)] : 0 }'; }

# most_discs WINDOW SHOTS: the largest number of separate blobs seen in
# that many screenshots a third of a second apart; balls that overlap for
# a moment show as one, so one shot alone can't count them. Leaves the
# shot with the most in $E2E_TMP/most.png.
most_discs() {
  local window=$1 shots=$2 best=0 n i
  for ((i = 0; i < shots; i++)); do
    screenshot "$E2E_TMP/count.png" "$window"
    n=$(disc_count "$E2E_TMP/count.png")
    if ((n > best)); then best=$n; cp "$E2E_TMP/count.png" "$E2E_TMP/most.png"; fi
    sleep 0.33
  done
  echo "$best"
}

# leftover_segments PID...: the shared-memory segments still there that
# one of these processes created, one a line. Other tests run beside this
# one, so only a test's own processes tell.
leftover_segments() {
  ipcs -m -p | awk -v pids=" $* " 'NR > 3 && NF >= 4 && index(pids, " " $3 " ") { print $1 }'
}

# expect_no_segments WHAT PID...: none of these processes' segments is
# left. A segment marked for removal lives on while the X server still has
# it attached, until the server sees its client gone; so this waits a
# little for that before it fails.
no_segments_of() { [[ -z $(leftover_segments "$@") ]]; }
expect_no_segments() {
  local what=$1
  shift
  local deadline=$((SECONDS + 10))
  until no_segments_of "$@"; do
    ((SECONDS < deadline)) || fail "$what: shared memory left behind: $(leftover_segments "$@" | tr '\n' ' ')"
    sleep 0.05
  done
}

# refused REASON COMMAND...: the command ends within ten seconds with -1
# (255) and one line on stderr that holds REASON.
refused() {
  local reason=$1 rc=0 err="$E2E_TMP/refusal.err"
  shift
  timeout 10 "$@" >/dev/null 2>"$err" || rc=$?
  [[ $rc == 255 ]] || fail "'${*:0:60}' gave $rc, expected 255"
  [[ $(wc -l <"$err") == 1 ]] && grep -qF -- "$reason" "$err" ||
    fail "'${*:0:60}' said '$(cat "$err")', expected one line with '$reason'"
}

# Shared by the Windows tests: a private Xvfb and a fresh 64-bit Wine
# prefix made for this run, and running Windows programs in it with time
# limits (and a backtrace from winedbg when one hangs). Sourced with
# BUILD_DIR's velmora.scr and velmora-test-host.exe copied into the test's
# folder, which is the current directory afterwards.
#   source wine_lib.sh BUILD_DIR
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
now_ms() { date +%s%3N; }

# The 64-bit loader itself: Debian's wine script picks the 32-bit one
# whenever 32-bit Wine is installed too, and that cannot run this prefix.
loader=$(command -v wine64 || echo /usr/lib/wine/wine64)
[[ -x $loader ]] || fail "no wine64 (Debian's package wine64)"
# Debian builds Wine without its preloader, which holds the addresses that
# Windows programs expect before anything else can take them. Recent
# kernels start a program's heap anywhere in the gigabyte after the
# program (older ones within 32 MB), and the loader's now and then takes in
# the shared user data's fixed address (0x7ffe0000): that start fails at
# once ("failed to map the shared user data"). The loader, and every
# program it starts, runs without address-space randomisation: its heap
# starts right after it, far below.
WINE64=$E2E_TMP/wine64
printf '#!/bin/sh\nexec setarch -R %s "$@"\n' "$loader" >"$WINE64"
chmod +x "$WINE64"

start_xvfb 1024x768x24
export WINEPREFIX=$E2E_TMP/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The server's folder outside the prefix (Debian's Wine names it in the
# prefix's file "wineserver") goes with the prefix.
wine_cleanup() {
  wineserver -k 2>/dev/null || true
  if [[ -f $WINEPREFIX/wineserver ]]; then
    local server
    server=$(head -c 200 "$WINEPREFIX/wineserver")
    [[ $server == wine-* && -d ${TMPDIR:-/tmp}/$server ]] && rm -rf "${TMPDIR:-/tmp}/$server"
  fi
  e2e_cleanup
}
trap wine_cleanup EXIT
cp "$build/velmora.scr" "$build/velmora-test-host.exe" "$E2E_TMP/"
cd "$E2E_TMP"
begun=$(now_ms)
timeout 120 "$WINE64" wineboot --init >/dev/null 2>&1 || fail "wineboot"
timeout 60 wineserver -w || fail "wineserver did not settle"
note "a fresh prefix in $(($(now_ms) - begun)) ms"

# The prefix's processes (its wineserver and every Windows program in it),
# one a line with its state, for a check that failed.
prefix_processes() {
  local dir pid
  for dir in /proc/[0-9]*; do
    pid=${dir#/proc/}
    grep -qzx "WINEPREFIX=$WINEPREFIX" "$dir/environ" 2>/dev/null || continue
    echo "  $pid $(awk '/^State:/ { print $2 }' "$dir/status" 2>/dev/null) $(tr '\0' ' ' <"$dir/cmdline" 2>/dev/null | cut -c1-100)"
  done
}

# What the saver's threads are doing, for a run that outlived its limit.
backtrace() {
  local pid
  pid=$(timeout 30 "$WINE64" winedbg --command "info proc" 2>/dev/null | awk "/velmora.scr/ { print \$1; exit }")
  echo "winedbg: velmora.scr is process ${pid:-(not found)}" >&2
  # Every thread of every process, of which the saver's are kept.
  [[ -n $pid ]] && timeout 30 "$WINE64" winedbg --command "bt all" 2>&1 |
    awk '/^Backtracing for thread/ { keep = /velmora\.scr/ } keep' | head -120 >&2
  return 0
}

# What Wine says in the runs that the tests read: its errors and each
# program's OutputDebugString (where the saver says why it refused a run),
# every line with the Windows process it came from (as the helper names
# them).
RUN_DEBUG=+pid,err+all,warn+seh

# A Windows program in the background; sets PID (of wine, whose status is
# the program's). Each run has a log of its own, ${LOG[PID]}, and its start
# in ms, ${STARTED[PID]}: a second saver starts while the first still
# writes.
declare -A LOG=() STARTED=()
RUNS=0
wine_start() {
  local log=$E2E_TMP/wine.$((RUNS += 1)).log
  "$WINE64" "$@" >"$log" 2>&1 &
  PID=$!
  E2E_PIDS+=("$PID")
  LOG[$PID]=$log
  STARTED[$PID]=$(now_ms)
}

# saver_start [PROGRAM] ARGS...: the saver started by the helper's run, as
# the Screen Saver settings start it; the helper prints the exit code that
# Windows gives for it. Sets PID, of the helper, which ends with the saver.
saver_start() { WINEDEBUG=$RUN_DEBUG wine_start velmora-test-host.exe run "$@"; }

# Where the pointer stood and which window had the input focus, now.
pointer_state() {
  echo "pointer at $(xdotool getmouselocation 2>/dev/null || echo '(unknown)'), focus on window $(xdotool getwindowfocus 2>/dev/null || echo '(none)')"
}

# run_report PID RC: why the run PID, which ended with unix status RC,
# ended so: the code Windows gave it, the pointer, what Wine said, which
# process an X error ended; and the prefix's processes.
run_report() {
  local pid=$1 rc=$2 log=${LOG[$1]} windows said
  windows=$(tr -d '\r' <"$log" | sed -n 's/^# run: process \([0-9a-f]*\) ended with \(-\?[0-9]*\) .*/process \1 with \2/p')
  echo -n "after $(($(now_ms) - STARTED[$pid])) ms; the loader's status $rc"
  ((rc == 137)) && echo -n " (SIGKILL: Wine's server sends it to a program still tearing down half a second after its last thread)"
  echo "; Windows' exit code: ${windows:-none printed}; $(pointer_state)"
  if grep -q 'X Error of failed request' "$log"; then
    # Xlib's default handler ends a process with 1 on an X error; Wine
    # then gives 0 for a program that ended without a word.
    if [[ -n $windows ]]; then
      echo "an X error ended a process while the helper ran on: the saver, or another that shares the log"
    elif ((rc == 1)) && ! grep -q '^FAIL' "$log"; then
      echo "an X error ended the program this test started itself (status 1 and no word of its own)"
    else
      echo "an X error ended a process that shares the log"
    fi
  fi
  said=$(tr -d '\r' <"$log" | grep -v ':fixme:' | tail -n 40)
  echo "Wine and the program said:"
  echo "${said:-  (nothing)}"
  echo "the prefix's processes then:"
  prefix_processes
  # Wine's desktop process and services, which the holder of the desktop
  # started, write into its log.
  if [[ -s $E2E_TMP/keep.log ]]; then
    echo "the desktop holder's log:"
    tr -d '\r' <"$E2E_TMP/keep.log" | grep -v ':fixme:' | tail -n 20
  fi
}

# wine_ends PID CODE LIMIT: the run ends within LIMIT seconds with CODE
# (the code Windows gives it, where the helper printed one), and no X
# error ended any process; one that does not end is shown in a backtrace
# while it still hangs, then ended.
wine_ends() {
  local pid=$1 code=$2 deadline=$((SECONDS + $3)) rc=0 got log=${LOG[$1]}
  while alive "$pid"; do
    if ((SECONDS >= deadline)); then
      local state
      state=$(pointer_state)
      backtrace
      kill -9 "$pid" 2>/dev/null || true
      fail "the saver did not end within $3 s; $state; Wine and the program said:
$(tr -d '\r' <"$log" | grep -v ':fixme:' | tail -n 40)"
    fi
    sleep 0.05
  done
  wait "$pid" || rc=$?
  got=$(tr -d '\r' <"$log" | sed -n 's/^# run: process [0-9a-f]* ended with \(-\?[0-9]*\) .*/\1/p')
  # As a unix status: -1 is 255.
  [[ -n $got ]] && got=$((got & 255)) || got=$rc
  if [[ $got != "$code" ]] || grep -q 'X Error of failed request' "$log"; then
    fail "exit code $got, expected $code, $(run_report "$pid" "$rc")"
  fi
}

# wine_exit LIMIT CODE ARGS...: the saver, run to its end, ends within
# LIMIT seconds with CODE.
wine_exit() {
  local limit=$1 code=$2
  shift 2
  saver_start "$@"
  wine_ends "$PID" "$code" "$limit"
}

# host_check ARGS...: the Windows-side host helper, which says what it
# checked; one that hangs is shown in a backtrace. Wine's own errors go
# into its log too, for a helper that fails before it can say why.
host_check() {
  WINEDEBUG=$RUN_DEBUG wine_start velmora-test-host.exe "$@"
  wine_ends "$PID" 0 60
  grep '^#' "${LOG[$PID]}" || true
}

# hold_desktop: the helper's keep, which holds the prefix's desktop (see
# host.cpp) for the programs that follow, until release_desktop or the
# next full_screen.
hold_desktop() {
  WINEDEBUG=$RUN_DEBUG "$WINE64" velmora-test-host.exe keep >"$E2E_TMP/keep.log" 2>&1 &
  KEEPER=$!
  E2E_PIDS+=("$KEEPER")
  wait_for 60 "the helper to hold the desktop" grep -q '^# keep' "$E2E_TMP/keep.log"
}
release_desktop() {
  kill -9 "$KEEPER" 2>/dev/null || true
  wait "$KEEPER" 2>/dev/null || true
}

# setting KEY NAME VALUE: a value of the prefix's registry.
setting() {
  timeout 60 "$WINE64" reg add "$1" /v "$2" /d "$3" /f >"$E2E_TMP/reg.log" 2>&1 || fail "reg add $1: $(cat "$E2E_TMP/reg.log")"
}

# The full-screen run: the picture sits at the virtual desktop's top-left.
# full_screen starts one and sets SAVER.
desktop_window() { xdotool search --name 'Wine desktop' | head -n1; }
# ended_early PID WHAT: the failure of a run that ended before its time,
# with why it ended.
ended_early() {
  local rc=0
  wait "$1" || rc=$?
  fail "$2: $(run_report "$1" "$rc")"
}
picture_or_ended() {
  ! alive "$1" && return 0
  screenshot "$E2E_TMP/probe.png" root 2>/dev/null || return 1
  (($(convert "$E2E_TMP/probe.png" -crop 640x480+0+0 +repage -format '%k' info:) > 100))
}
# full_screen [PROGRAM]: velmora.scr (or PROGRAM) /s on a fresh desktop.
full_screen() {
  # Each run on a desktop of its own: after a run has ended, Wine's
  # desktop of the last one sometimes keeps the mouse from the next.
  wineserver -k 2>/dev/null || true
  timeout 30 wineserver -w || true
  # The pointer stands still where the run finds it: at the picture's
  # centre, where Wine's DirectInput puts it when the run takes the mouse.
  # From anywhere else, that jump sometimes reaches the run as its first
  # movement, and it ends at once.
  xdotool mousemove 320 240
  saver_start "${1:-velmora.scr}" /s
  SAVER=$PID
  # The virtual desktop alone is lit too, in one flat colour, and comes
  # up first: the run is in its frame loop once the picture's corner holds
  # shaded discs (or it ended, which is told as such).
  wait_for 60 "the full-screen picture" picture_or_ended "$SAVER"
  alive "$SAVER" || ended_early "$SAVER" "/s ended before it showed its picture"
  desktop=$(desktop_window)
  [[ -n $desktop ]] || fail "no virtual desktop window"
  # Input reaches the desktop that has the focus, as a person's would,
  # once DirectInput has taken the devices: a moment after the first frame.
  xdotool windowfocus --sync "$desktop"
  sleep 1
}


#!/usr/bin/env bash
# Allocation failures at every size: under address-space limits from the
# smallest the loader can start the program in up to one where everything
# fits, each run either runs (and ends with 0 when asked to) or ends with
# -1 and one line that names its reason; never an abort or a crash, and no
# shared segment left. The preview and the hosted run draw into a host
# window of 8000 x 8000, so that their big allocations fail first.
source "$(dirname "$0")/../lib.sh"
start_xvfb 640x480x24
start_host 8000 8000

limits=()
for ((kib = 15000; kib <= 41000; kib += 1000)); do limits+=("$kib"); done
for ((kib = 60000; kib <= 420000; kib += 40000)); do limits+=("$kib"); done

for kind in saver preview hosted; do
  declare -A outcomes=()
  for kib in "${limits[@]}"; do
    log="$E2E_TMP/limit.log"
    (
      ulimit -v "$kib"
      case $kind in
        saver) exec "$VELMORA" /s ;;
        preview) exec "$VELMORA" /p "$host" ;;
        hosted) exec "$HACK" --window-id "$host" ;;
      esac
    ) >"$log" 2>&1 &
    PID=$!
    E2E_PIDS+=("$PID")
    # A run that fails does so at its start; one still going after that
    # has everything it needs.
    deadline=$((SECONDS + 2))
    while alive "$PID" && ((SECONDS < deadline)); do sleep 0.05; done
    ran=no
    if alive "$PID"; then
      ran=yes
      kill -TERM "$PID"
    fi
    rc=0
    wait_for 10 "the $kind under $kib KiB to end" ended "$PID"
    wait "$PID" || rc=$?
    case $rc in
      0) [[ $ran == yes ]] || fail "$kind under $kib KiB: ended with 0 before it was asked to" ;;
      255)
        [[ $(wc -l <"$log") == 1 ]] && grep -Eq '^velmora(-hack)?: ' "$log" ||
          fail "$kind under $kib KiB: -1 without one line of reason: $(cat "$log")"
        ;;
      # Too little even for the loader to map the libraries: no code of
      # the program has run.
      127) grep -q 'error while loading shared libraries' "$log" || fail "$kind under $kib KiB: 127: $(cat "$log")" ;;
      *) fail "$kind under $kib KiB: exit $rc: $(cat "$log")" ;;
    esac
    expect_no_segments "$kind under $kib KiB" "$PID"
    reason=$rc
    [[ $rc == 255 ]] && reason="255 ($(sed -E 's/^velmora(-hack)?: //' "$log"))"
    outcomes[$reason]=$((${outcomes[$reason]:-0} + 1))
  done
  summary=
  for reason in "${!outcomes[@]}"; do summary+="; $reason x${outcomes[$reason]}"; done
  note "$kind under ${#limits[@]} limits from ${limits[0]} to ${limits[-1]} KiB${summary}"
  unset outcomes
  # The last limit is plenty: the run must have run there.
  [[ $ran == yes ]] || fail "$kind did not run even under ${limits[-1]} KiB"
done
# Once memory has run out, it stays out: from the back buffer's
# allocation on, or from the copy's after the back buffer's, every
# allocation fails. The run ends with -1 and its one line, and asks
# nothing more of the server, inside whose library a failed allocation
# aborts.
for case in "preview 0 back buffer" "hosted 0 back buffer" "hosted 1 copy into the window"; do
  read -r kind after what <<<"$case"
  log="$E2E_TMP/failing.log"
  rc=0
  case $kind in
    preview) command=("$VELMORA" /p "$host") ;;
    hosted) command=("$HACK" --window-id "$host") ;;
  esac
  # The area of an 8000 x 8000 window is 8000 x 8000 for the preview,
  # 666 x 666 for the hosted run: its pixels are the first allocations
  # of 800,000 bytes or more.
  VELMORA_FAIL_SIZE=800000 VELMORA_FAIL_AFTER=$after LD_PRELOAD=$FAILING_ALLOC timeout 20 "${command[@]}" \
    >"$log" 2>&1 || rc=$?
  [[ $rc == 255 ]] || fail "$kind out of memory from the $what on: exit $rc: $(cat "$log")"
  [[ $(wc -l <"$log") == 1 ]] && grep -Eq "^velmora(-hack)?: out of memory for the $what\$" "$log" ||
    fail "$kind out of memory from the $what on: $(cat "$log")"
done
note "memory run out for good at the back buffer or the copy: -1 and one line, no abort"
echo "PASS"

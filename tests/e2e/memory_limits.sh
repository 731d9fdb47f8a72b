#!/usr/bin/env bash
# Allocation failures at every size: under address-space limits from the
# smallest the loader can start the program in up to one where everything
# fits, each run either runs (and ends with 0 when asked to) or ends with
# -1 and one line that names its reason; never an abort or a crash, and no
# shared segment left. The preview and the hosted run draw into a host
# window of 8000 x 8000, so that their big allocations fail first.
source "$(dirname "$0")/lib.sh"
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
        [[ $(wc -l <"$log") == 1 ]] && grep -q '^velmora: ' "$log" ||
          fail "$kind under $kib KiB: -1 without one line of reason: $(cat "$log")"
        ;;
      # Too little even for the loader to map the libraries: no code of
      # the program has run.
      127) grep -q 'error while loading shared libraries' "$log" || fail "$kind under $kib KiB: 127: $(cat "$log")" ;;
      *) fail "$kind under $kib KiB: exit $rc: $(cat "$log")" ;;
    esac
    expect_no_segments "$kind under $kib KiB" "$PID"
    reason=$rc
    [[ $rc == 255 ]] && reason="255 ($(sed 's/^velmora: //' "$log"))"
    outcomes[$reason]=$((${outcomes[$reason]:-0} + 1))
  done
  summary=
  for reason in "${!outcomes[@]}"; do summary+="; $reason x${outcomes[$reason]}"; done
  note "$kind under ${#limits[@]} limits from ${limits[0]} to ${limits[-1]} KiB${summary}"
  unset outcomes
  # The last limit is plenty: the run must have run there.
  [[ $ran == yes ]] || fail "$kind did not run even under ${limits[-1]} KiB"
done
echo "PASS"

#!/usr/bin/env bash
# 200 resizes of an output while velmora-wayland covers it: the output's
# process keeps its resident memory and its open descriptors flat, holds
# no shared-memory file (its buffers are anonymous files, which go with
# it), and still shows its balls at the last size.
source "$(dirname "$0")/lib.sh"
start_sway 1280x720
vw_start
wait_for 30 "the saver's balls" lit HEADLESS-1
# The session's one child, the output's process.
output_pid() { pgrep -P "$PID" | head -n1; }
wait_for 10 "the output's process" output_pid
child=$(output_pid)
rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$child/status"; }
fds() { find "/proc/$child/fd" -mindepth 1 | wc -l; }
sizes=(1280x720 1024x768 1366x768 800x600 1920x1080)

resize() {
  local i
  for ((i = 0; i < $1; i++)); do
    swaymsg_ output HEADLESS-1 mode "${sizes[i % ${#sizes[@]}]}"
  done
}
# Settled at the size it was last given: its balls show there.
settled() { wait_for 30 "the saver's balls after the resizes" lit HEADLESS-1; sleep 0.5; }

resize 20
settled
rss_before=$(rss)
fds_before=$(fds)
resize 180
# The last of the 200 is the list's first size again.
swaymsg_ output HEADLESS-1 mode 1280x720
settled
alive "$PID" || fail "velmora-wayland ended during the resizes: $(cat "$E2E_TMP/vw.err")"
rss_after=$(rss)
fds_after=$(fds)
note "after 20 resizes: ${rss_before} KiB resident, $fds_before descriptors; after 200: ${rss_after} KiB, $fds_after"
((fds_after <= fds_before)) || fail "descriptors grew from $fds_before to $fds_after"
# A frame's own buffers come and go with the size; what stays is flat to
# within a few pages of the allocator's.
# (A sanitizer build keeps what is freed in quarantine: its memory grows
# by design, and only the descriptors are judged there.)
if [[ -z ${ASAN_OPTIONS:-} ]]; then
  ((rss_after <= rss_before + 1024)) || fail "resident memory grew from $rss_before KiB to $rss_after KiB"
fi
shm=$(find "/proc/$child/fd" -mindepth 1 -lname '/dev/shm/*' | wc -l)
((shm == 0)) || fail "the output's process holds $shm files in /dev/shm"
kill -TERM "$PID"
expect_exit "$PID" 0 10
[[ ! -e /proc/$child ]] || fail "the output's process outlived its session"
note "no file in /dev/shm held; SIGTERM: 0, the output's process gone too"
echo "PASS"

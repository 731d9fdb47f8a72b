# Sourced by the scripts that need a display of their own:
#   start_private_xvfb SIZE
# starts an Xvfb on a display number it picks itself, exports DISPLAY, and
# sets XVFB_PID and XVFB_TMP (a scratch folder). stop_private_xvfb ends it.

start_private_xvfb() {
  XVFB_TMP=$(mktemp -d)
  local fd
  exec {fd}>"$XVFB_TMP/displayfd"
  Xvfb -displayfd "$fd" -screen 0 "$1" -nolisten tcp >"$XVFB_TMP/xvfb.log" 2>&1 &
  XVFB_PID=$!
  exec {fd}>&-
  for _ in $(seq 400); do [[ -s $XVFB_TMP/displayfd ]] && break; sleep 0.05; done
  [[ -s $XVFB_TMP/displayfd ]] || { echo "Xvfb did not start" >&2; cat "$XVFB_TMP/xvfb.log" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$XVFB_TMP/displayfd")"
}

stop_private_xvfb() {
  kill "$XVFB_PID" 2>/dev/null || true
  wait "$XVFB_PID" 2>/dev/null || true
  rm -rf "$XVFB_TMP"
}

# Sourced by the scripts and the end-to-end tests that need a display of
# their own:
#   start_private_xvfb SIZE [DIR]
# starts an Xvfb of that screen size (WxHxDEPTH) on a display number it
# picks itself, keeps its log and display file in DIR (a scratch folder of
# its own when none is given), waits until it answers, exports DISPLAY and
# sets XVFB_PID and XVFB_TMP. stop_private_xvfb ends it and removes the
# scratch folder if it made one; it does nothing when there is none.
start_private_xvfb() {
  local dir=${2:-} fd
  XVFB_OWN_TMP=
  if [[ -z $dir ]]; then
    dir=$(mktemp -d)
    XVFB_OWN_TMP=$dir
  fi
  XVFB_TMP=$dir
  exec {fd}>"$dir/displayfd"
  Xvfb -displayfd "$fd" -screen 0 "$1" -nolisten tcp -noreset >"$dir/xvfb.log" 2>&1 &
  XVFB_PID=$!
  exec {fd}>&-
  # Generous limits: a loaded machine may take seconds to start a server.
  for _ in $(seq 400); do [[ -s $dir/displayfd ]] && break; sleep 0.05; done
  [[ -s $dir/displayfd ]] || { echo "Xvfb did not start" >&2; cat "$dir/xvfb.log" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$dir/displayfd")"
  for _ in $(seq 400); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.05; done
  echo "Xvfb on $DISPLAY does not answer" >&2
  return 1
}

stop_private_xvfb() {
  if [[ -n ${XVFB_PID:-} ]]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
  XVFB_PID=
  if [[ -n ${XVFB_OWN_TMP:-} ]]; then
    rm -rf "$XVFB_OWN_TMP"
  fi
  XVFB_OWN_TMP=
}

#!/usr/bin/env bash
# Runs a command on an Xvfb of its own: with_xvfb.sh COMMAND [ARGS...]
source "$(dirname "$0")/../lib.sh"
start_xvfb 640x480x24
"$@"

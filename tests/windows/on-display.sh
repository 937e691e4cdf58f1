#!/usr/bin/env bash
# Runs a command on a virtual X display of its own (Xvfb, 1920x1080), which ends with it:
#   on-display.sh COMMAND ARGS...
# Wine shows the windows of Windows programs there.
set -euo pipefail
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT  # already gone: nothing to stop
read -r -t 10 -u "$fd" number || { echo "on-display.sh: Xvfb did not start" >&2; exit 1; }
status=0
DISPLAY=:$number "$@" || status=$?
exit "$status"

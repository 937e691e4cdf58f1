#!/usr/bin/env bash
# Runs a command in a Wine session of its own on a virtual X display of its own (Xvfb, 1920x1080):
#   wine-desktop.sh COMMAND ARGS...
# Wine's desktop lives on the display of the program that started it, and the shared prefix of
# scripts/windows/wine-env.sh serves programs started from anywhere on this machine, with or
# without a display. Programs with windows therefore run in a copy of that prefix (the snapshot
# wine-env.sh keeps for it) with a wineserver of their own, which end with the command. WINEPREFIX, WINELOADER and DISPLAY are set for it.
# With VEXMOR_WINE_DPI set (96 is 100 %, 144 is 150 %), the session's Wine has that DPI setting.
set -euo pipefail
# A step that fails says which, rather than ending the session without a word.
trap 'echo "wine-desktop.sh: line $LINENO failed: $BASH_COMMAND" >&2' ERR
. "$(dirname "$0")/wine-env.sh"
session=$(mktemp -d)
xvfb=
cleanup() {  # what is already gone needs no stopping
  WINEPREFIX=$session/prefix "$WINESERVER" -k 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$session"
}
trap cleanup EXIT
cp -a "$WINE_DESKTOP_TEMPLATE" "$session/prefix"
export WINEPREFIX=$session/prefix

exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
read -r -t 10 -u "$fd" number || { echo "wine-desktop.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$number
# On a loaded machine, with other Wine sessions starting beside this one, a first start of the
# server or of a Wine program in the fresh prefix can fail: each is tried up to three times.
# Started with no file of ours open, as in wine-env.sh.
try() {
  local attempt
  for attempt in 1 2 3; do
    "$@" </dev/null >/dev/null 2>&1 && return 0
    sleep "$attempt"
  done
  echo "wine-desktop.sh: failed three times: $*" >&2
  return 1
}
try "$WINESERVER" -p
if [ -n "${VEXMOR_WINE_DPI:-}" ]; then
  # Read by each Wine process as it starts; the server ends and starts again so that nothing started
  # by the registry program keeps the old setting.
  for key in 'HKCU\Control Panel\Desktop' 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
    try "$WINELOADER" reg add "$key" /v LogPixels /t REG_DWORD /d "$VEXMOR_WINE_DPI" /f
  done
  "$WINESERVER" -k </dev/null >/dev/null 2>&1 || true  # already gone: nothing to stop
  "$WINESERVER" -w </dev/null >/dev/null 2>&1 || true
  try "$WINESERVER" -p
fi
status=0
"$@" || status=$?
# Wine starts the session's desktop process with the first window; on a loaded machine that start can
# outlast Wine's own wait, and the first windows fail to appear (CreateWindowExW fails with no error
# code), sometimes also at once a second time. A command that failed runs again in the same session
# after a pause, up to twice, so only a failure that persists counts.
for retry in 1 2; do
  [ "$status" -ne 0 ] || break
  echo "wine-desktop.sh: the command failed with status $status; running it again ($retry of 2)" >&2
  sleep 2
  status=0
  "$@" || status=$?
done
exit "$status"

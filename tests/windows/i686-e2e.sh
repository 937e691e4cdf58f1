#!/usr/bin/env bash
# End to end with the launcher that ships: the i686 Vexmor.exe and Vexmor.com under a 32-bit Wine
# (scripts/windows/wine32.sh: an i386 chroot under qemu's user-mode emulation) against the demo
# servers of the Linux side. Headless, a fresh folder gets release 1, then the same folder is
# updated to release 2 and a repair finds it current; then the window, on a virtual X display,
# updates a fresh folder to release 2, with a screenshot (FOLDER/screens/i686-window.png).
#   wine32.sh bash i686-e2e.sh FOLDER SOURCES TOOLS LAUNCHER_DIR
# TOOLS holds the Linux build's vexmor-publish and vexmor-devserver; LAUNCHER_DIR the i686 build.
set -euo pipefail
dir=$1 sources=$2 tools=$3 launcher=$4
[ -n "${WINE32_RUN:-}" ] || { echo "i686-e2e.sh: run it through scripts/windows/wine32.sh" >&2; exit 2; }
rm -rf "$dir"
mkdir -p "$dir/screens"
dir=$(cd "$dir" && pwd)
fail() { echo "i686-e2e.sh: $*" >&2; exit 1; }
wait_for() {  # seconds command...: true once the command succeeds within the time
  local end=$((SECONDS + $1))
  while ! "${@:2}"; do [ "$SECONDS" -lt "$end" ] || return 1; sleep 0.5; done
}

server= xvfb= window=
cleanup() {  # what is already gone needs no stopping
  [ -z "$window" ] || kill "$window" 2>/dev/null || true
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

# Releases 1 and 2 of the demo game: release 2 changes one file and adds one.
bash "$sources/demo/make-demo-game.sh" "$dir/game" >/dev/null
publish() {  # version
  "$tools/vexmor-publish" build --root "$dir/game" --out "$dir/tree" --game-version "$1" \
    --key "$sources/demo/keys/demo-signing-1.pem" --news "$sources/demo/news.txt" >"$dir/publish-$1.log" 2>&1 ||
    { cat "$dir/publish-$1.log" >&2; fail "publishing release $1 failed"; }
}
serve() {
  [ -z "$server" ] || { kill "$server"; wait "$server" 2>/dev/null || true; }
  server=
  for _ in $(seq 60); do
    "$tools/vexmor-devserver" --tree "$dir/tree" </dev/null >"$dir/server.log" 2>&1 &
    server=$!
    while kill -0 "$server" 2>/dev/null && ! grep -qx ready "$dir/server.log"; do sleep 0.1; done
    grep -qx ready "$dir/server.log" && return 0
    server=
    sleep 1
  done
  cat "$dir/server.log" >&2
  fail "the demo servers did not start"
}
headless() {  # folder run-name options...: Vexmor.com in FOLDER under the 32-bit Wine
  local status=0
  (cd "$1" && $WINE32_RUN "wine Vexmor.com ${*:3}") </dev/null >"$dir/$2.txt" 2>&1 || status=$?
  echo "$2: exit status $status"
  tr -d '\r' <"$dir/$2.txt" | grep -v '^Wine\|^wine:\|fixme' | tail -5
  [ "$status" -eq 0 ] || fail "$2 ended with status $status"
}
same_as_game() {  # folder
  diff -r --exclude=Vexmor.exe --exclude=Vexmor.com --exclude=Launcher.ini --exclude='Launcher.log*' --exclude='Launcher*.lock' "$dir/game" "$1" >&2
}

# 1. Headless: a fresh folder installed, then updated, then repaired.
publish 1
serve
mkdir -p "$dir/install"
cp "$launcher/Vexmor.exe" "$launcher/Vexmor.com" "$dir/install/"
started=$SECONDS
headless "$dir/install" install --headless --yes
grep -qxF "All files have been successfully updated!" <(tr -d '\r' <"$dir/install.txt") || fail "the fresh folder was not installed"
same_as_game "$dir/install" || fail "the installed folder differs from release 1"
echo "i686-e2e.sh: headless install: $((SECONDS - started)) s"

printf 'release 2\r\n' >"$dir/game/Vexmor/changes.txt"
head -c 300000 /dev/urandom >"$dir/game/Vexmor/release-2.bin"
publish 2
serve
started=$SECONDS
headless "$dir/install" update --headless --yes
grep -qxF "All files have been successfully updated!" <(tr -d '\r' <"$dir/update.txt") || fail "the folder was not updated"
same_as_game "$dir/install" || fail "the updated folder differs from release 2"
tr -d '\r' <"$dir/install/Launcher.ini" | grep -qx 'Version=2' || fail "the update did not record release 2"
echo "i686-e2e.sh: headless update: $((SECONDS - started)) s"
headless "$dir/install" repair --headless --repair --yes
grep -qxF "All files have been checked and are up to date!" <(tr -d '\r' <"$dir/repair.txt") ||
  fail "the repair did not find every file current"
same_as_game "$dir/install" || fail "the repair changed the folder"

# 2. The window on a virtual display updates a fresh folder.
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
read -r -t 10 -u "$fd" number || fail "Xvfb did not start"
export DISPLAY=:$number
mkdir -p "$dir/window"
cp "$launcher/Vexmor.exe" "$dir/window/"
windows() { xdotool search --onlyvisible --name '^VEXMOR LAUNCHER$' 2>/dev/null || true; }
shown() { [ -n "$(windows)" ]; }
updated() { tr -d '\r' 2>/dev/null <"$dir/window/Launcher.ini" | grep -qx 'Version=2'; }
started=$SECONDS
(cd "$dir/window" && exec $WINE32_RUN "wine Vexmor.exe") </dev/null >"$dir/window.txt" 2>&1 &
window=$!
wait_for 180 shown || { import -window root "$dir/screens/failure.png" || true; fail "no launcher window"; }
echo "i686-e2e.sh: window shown after $((SECONDS - started)) s"
wait_for 240 updated || { import -window root "$dir/screens/failure.png" || true; fail "the window did not update the folder"; }
sleep 3  # the last frames of the progress
import -window root "$dir/screens/i686-window.png"
eval "$(xdotool getwindowgeometry --shell "$(windows | head -1)")"
echo "i686-e2e.sh: window updated the folder after $((SECONDS - started)) s: ${WIDTH}x$HEIGHT at $X,$Y" \
  "(screenshot: $dir/screens/i686-window.png)"
same_as_game "$dir/window" || fail "the window's folder differs from release 2"
[ "$WIDTH"x"$HEIGHT" = 960x540 ] || fail "the window is ${WIDTH}x$HEIGHT, not 960x540"
echo "i686-e2e.sh: all stages passed"

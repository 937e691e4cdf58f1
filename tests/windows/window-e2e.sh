#!/usr/bin/env bash
# End to end on Windows: the launcher's window under wine64 on a virtual X display, against the demo
# update servers of the Linux side. A fresh folder is updated, PLAY starts the stand-in game, a
# second start raises the minimised window and ends with 0, the close button ends the launcher with
# 0; then, with the large file served slowly, CANCEL during its download ends the run cancelled.
# Screenshots of each stage are saved under FOLDER/screens. Runs inside scripts/windows/wine-desktop.sh,
# which gives it a Wine session and a display of its own.
#   window-e2e.sh FOLDER SOURCES TOOLS LAUNCHER_DIR STAND_IN
# TOOLS holds the Linux build's vexmor-publish and vexmor-devserver; LAUNCHER_DIR holds Vexmor.exe;
# STAND_IN is the test's stand-in game, which records its starts in started.txt beside itself.
set -euo pipefail
dir=$1 sources=$2 tools=$3 launcher=$4 stand_in=$5
rm -rf "$dir"
mkdir -p "$dir/game/Vexmor/data" "$dir/screens"
readonly version=3

# The game: the stand-in, its settings and a data file that does not compress, so that its
# download can be slowed down.
cp "$stand_in" "$dir/game/Vexmor/VexmorGame.exe"
printf '[Display]\r\nWidth=1920\r\n' >"$dir/game/Vexmor/Option.ini"
head -c 400000 /dev/urandom >"$dir/game/Vexmor/data/world.pak"
"$tools/vexmor-publish" build --legacy-layout --root "$dir/game" --out "$dir/tree" --game-version "$version" \
  --key "$sources/demo/keys/demo-signing-1.pem" --news "$sources/demo/news.txt" \
  --website https://vexmor.example --forum https://forum.vexmor.example >"$dir/publish.log" 2>&1 ||
  { cat "$dir/publish.log" >&2; exit 1; }

server= wm= first=
cleanup() {  # what is already gone needs no stopping
  [ -z "$first" ] || kill "$first" 2>/dev/null || true
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  [ -z "$wm" ] || kill "$wm" 2>/dev/null || true
}
trap cleanup EXIT

# The demo addresses may be busy for a while with another program's servers on this machine.
serve() {  # devserver options...
  [ -z "$server" ] || { kill "$server"; wait "$server" 2>/dev/null || true; }
  server=
  for _ in $(seq 60); do
    "$tools/vexmor-devserver" --tree "$dir/tree" "$@" </dev/null >"$dir/server.log" 2>&1 &
    server=$!
    while kill -0 "$server" 2>/dev/null && ! grep -qx ready "$dir/server.log"; do sleep 0.1; done
    grep -qx ready "$dir/server.log" && return 0
    server=
    sleep 1
  done
  echo "window-e2e.sh: the demo servers did not start:" >&2
  cat "$dir/server.log" >&2
  exit 1
}

[ -n "${DISPLAY:-}" ] && [ -n "${WINELOADER:-}" ] || { echo "window-e2e.sh: run it through wine-desktop.sh" >&2; exit 2; }
# Minimising asks the window manager.
openbox >"$dir/openbox.log" 2>&1 &
wm=$!

fail() {
  import -window root "$dir/screens/failure.png" || true  # a failure to save it changes nothing
  echo "window-e2e.sh: $* (screenshot: $dir/screens/failure.png)" >&2
  exit 1
}
wait_for() {  # seconds command...: true once the command succeeds within the time
  local end=$((SECONDS + $1))
  while ! "${@:2}"; do [ "$SECONDS" -lt "$end" ] || return 1; sleep 0.2; done
}
shot() { import -window root "$dir/screens/$1.png"; echo "screenshot: $dir/screens/$1.png"; }
windows() { xdotool search --onlyvisible --name '^VEXMOR LAUNCHER$' 2>/dev/null || true; }
window_shown() { [ -n "$(windows)" ]; }
window_hidden() { [ -z "$(windows)" ]; }
installed_version() { tr -d '\r' <"$install/Launcher.ini" 2>/dev/null | sed -n 's/^Version=//p'; }
updated() { [ "$(installed_version)" = "$version" ]; }
game_started() { [ -s "$install/Vexmor/started.txt" ]; }
exited() { ! kill -0 "$1" 2>/dev/null; }

# Wine's idea of the screen follows the X display its desktop started on, which is not always this
# one: places are found from the window's geometry. The widgets' middles are given in the layout of
# a 960x540 window and scaled to the window's size (the layout scales with it).
geometry() {
  wait_for 20 window_shown || fail "no launcher window is shown"
  eval "$(xdotool getwindowgeometry --shell "$(windows | head -1)")"
}
click() {  # x y, in a 960x540 window
  geometry
  xdotool mousemove --sync $((X + $1 * WIDTH / 960)) $((Y + $2 * HEIGHT / 540))
  sleep 0.2
  xdotool click 1
}
click_play() { click 834 440; }  # CANCEL takes the same place
click_minimise() { click 885 16; }
click_close() { click 945 15; }

start_launcher() {  # arguments...: in $install, in the background
  (cd "$install" && exec "$WINELOADER" Vexmor.exe "$@" </dev/null >>"$dir/launcher.log" 2>&1) &
}

# 1. A fresh folder is updated; PLAY starts the game; a second start raises the minimised window.
install=$dir/install-1
mkdir -p "$install"
cp "$launcher/Vexmor.exe" "$install/"
serve
start_launcher
first=$!
wait_for 60 window_shown || fail "the launcher window did not appear"
sleep 1
shot 1-starting
wait_for 120 updated || fail "the folder was not updated (version '$(installed_version)')"
sleep 1
shot 2-updated
diff -r --exclude=Vexmor.exe --exclude=Launcher.ini --exclude='Launcher.log*' --exclude='Launcher*.lock' "$dir/game" "$install" >&2 ||
  fail "the installed folder differs from the published game"

# Dragged by a place no widget takes, with the button held (the mouse is captured), and back.
drag() {  # dx dy: from the header's left part, in steps
  geometry
  local left=$X top=$Y step
  xdotool mousemove --sync $((left + WIDTH * 400 / 960)) $((top + 10)) mousedown 1
  for step in 1 2 3 4; do
    sleep 0.1
    xdotool mousemove --sync $((left + WIDTH * 400 / 960 + $1 * step / 4)) $((top + 10 + $2 * step / 4))
  done
  sleep 0.2
  xdotool mouseup 1
  sleep 0.5
  geometry
  [ "$X,$Y" = "$((left + $1)),$((top + $2))" ] || fail "dragging by $1,$2 moved the window from $left,$top to $X,$Y"
}
drag 100 50
drag -100 -50

click_play
wait_for 20 game_started || fail "PLAY did not start the game"
sleep 0.5
shot 3-game-started
[ "$(tr -d '\r' <"$install/Vexmor/started.txt")" = "" ] || fail "the game got arguments: $(cat "$install/Vexmor/started.txt")"
exited "$first" && fail "the launcher ended when the game started"

click_minimise
wait_for 20 window_hidden || fail "the minimise button did not minimise the window"
status=0
(cd "$install" && timeout 60 "$WINELOADER" Vexmor.exe </dev/null >>"$dir/launcher.log" 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "the second start ended with status $status"
wait_for 20 window_shown || fail "the second start did not restore the first window"
[ "$(windows | wc -l)" -eq 1 ] || fail "the second start opened a window of its own"
sleep 1
shot 4-raised

click_close
wait_for 20 exited "$first" || fail "the close button did not end the launcher"
status=0
wait "$first" || status=$?
first=
[ "$status" -eq 0 ] || fail "the launcher ended with status $status after the close button"

# 2. CANCEL while the large file downloads slowly ends the run cancelled: nothing is installed.
install=$dir/install-2
mkdir -p "$install"
cp "$launcher/Vexmor.exe" "$install/"
serve --slow "/new_launcher/files/Vexmor/data/world.pak.gz=20000"
start_launcher
first=$!
wait_for 60 window_shown || fail "the launcher window did not appear"
downloading() { grep -q "VexmorGame.exe.gz" "$dir/server.log"; }
wait_for 120 downloading || fail "the run did not reach the game's files"
sleep 2
shot 5-downloading
click_play
sleep 2
shot 6-cancelled
# The run has ended: PLAY is back and starts the game that came before the large file.
click_play
wait_for 20 game_started || fail "PLAY did not come back after CANCEL"
[ ! -e "$install/Vexmor/data/world.pak" ] || fail "the cancelled file was installed"
[ "$(installed_version)" != "$version" ] || fail "a cancelled run recorded the new version"
click_close
wait_for 20 exited "$first" || fail "the close button did not end the launcher"
status=0
wait "$first" || status=$?
first=
[ "$status" -eq 0 ] || fail "the launcher ended with status $status after the close button"
echo "window-e2e.sh: all stages passed"

#!/usr/bin/env bash
# End to end on Windows: the launcher's window at 100 % and at 150 % (Wine's DPI setting 96 and 144)
# on a 1920x1080 virtual display. The launcher is aware of DPI, so at both settings its window is
# computed from the physical screen (960x540, centred) and drawn pixel for pixel the same: text and
# images at the screen's full resolution, nothing stretched by the system. Each setting runs in a
# Wine session of its own (scripts/windows/wine-desktop.sh) and updates a fresh folder from the demo
# servers; the screenshots are FOLDER/screens/dpi-96.png and dpi-144.png.
#   window-dpi.sh FOLDER SOURCES TOOLS LAUNCHER_DIR
# TOOLS holds the Linux build's vexmor-publish and vexmor-devserver; LAUNCHER_DIR holds Vexmor.exe.
set -euo pipefail
if [ "$1" = --session ]; then  # --session FOLDER LAUNCHER_DIR DPI: in a Wine session, at DPI
  dir=$2 launcher=$3 dpi=$4
  install=$dir/install-$dpi
  mkdir -p "$install"
  cp "$launcher/Vexmor.exe" "$install/"
  windows() { xdotool search --onlyvisible --name '^VEXMOR LAUNCHER$' 2>/dev/null || true; }
  shown() { [ -n "$(windows)" ]; }
  updated() { tr -d '\r' 2>/dev/null <"$install/Launcher.ini" | grep -qx 'Version=1'; }
  wait_for() { local end=$((SECONDS + $1)); while ! "${@:2}"; do [ "$SECONDS" -lt "$end" ] || return 1; sleep 0.2; done; }
  (cd "$install" && exec "$WINELOADER" Vexmor.exe </dev/null >"$dir/launcher-$dpi.log" 2>&1) &
  started=$!
  status=0
  wait_for 60 shown || { echo "window-dpi.sh: no window at DPI $dpi" >&2; status=1; }
  if [ "$status" -eq 0 ]; then
    wait_for 120 updated || { echo "window-dpi.sh: the folder was not updated at DPI $dpi" >&2; status=1; }
    sleep 2  # the last frames of the progress
    xdotool getwindowgeometry --shell "$(windows | head -1)" >"$dir/geometry-$dpi.txt"
    import -window root "$dir/screens/dpi-$dpi.png"
  fi
  kill "$started" 2>/dev/null || true  # already gone: nothing to stop
  exit "$status"
fi

dir=$1 sources=$2 tools=$3 launcher=$4
rm -rf "$dir"
mkdir -p "$dir/screens"
fail() { echo "window-dpi.sh: $*" >&2; exit 1; }
bash "$sources/demo/make-demo-game.sh" "$dir/game" >/dev/null
"$tools/vexmor-publish" build --root "$dir/game" --out "$dir/tree" --game-version 1 \
  --key "$sources/demo/keys/demo-signing-1.pem" --news "$sources/demo/news.txt" >"$dir/publish.log" 2>&1 ||
  { cat "$dir/publish.log" >&2; fail "publishing failed"; }
server=
trap '[ -z "$server" ] || kill "$server" 2>/dev/null || true' EXIT  # already gone: nothing to stop
for _ in $(seq 60); do
  "$tools/vexmor-devserver" --tree "$dir/tree" </dev/null >"$dir/server.log" 2>&1 &
  server=$!
  while kill -0 "$server" 2>/dev/null && ! grep -qx ready "$dir/server.log"; do sleep 0.1; done
  grep -qx ready "$dir/server.log" && break
  server=
  sleep 1
done
[ -n "$server" ] || { cat "$dir/server.log" >&2; fail "the demo servers did not start"; }

for dpi in 96 144; do
  VEXMOR_WINE_DPI=$dpi bash "$sources/scripts/windows/wine-desktop.sh" bash "$0" --session "$dir" "$launcher" "$dpi" ||
    fail "the window at DPI $dpi failed"
  # shellcheck disable=SC1090  # WIDTH, HEIGHT, X, Y of the window
  . "$dir/geometry-$dpi.txt"
  [ "$WIDTH"x"$HEIGHT"+"$X"+"$Y" = 960x540+480+270 ] ||
    fail "at DPI $dpi the window is ${WIDTH}x$HEIGHT at $X,$Y, not 960x540 at 480,270 (half the physical screen, centred)"
  convert "$dir/screens/dpi-$dpi.png" -crop 960x540+480+270 +repage "$dir/screens/window-$dpi.png"
done
# The same pixels at both settings: nothing scaled, every text drawn at the screen's resolution.
differing=$(compare -metric AE "$dir/screens/window-96.png" "$dir/screens/window-144.png" null: 2>&1) || true
[ "$differing" = 0 ] || fail "the window at DPI 144 differs from DPI 96 in $differing pixels (screens in $dir/screens)"
echo "window-dpi.sh: 960x540 at 96 and 144 DPI, pixel-identical"

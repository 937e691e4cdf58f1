#!/usr/bin/env bash
# End to end on Windows: the headless launcher, as players and scripts run it from cmd, installs a
# fresh folder from the demo update servers under wine64, and a second run finds it current.
#   headless-e2e.sh FOLDER SOURCES TOOLS LAUNCHER_DIR
# TOOLS holds the Linux build's vexmor-publish and vexmor-devserver, which serves the published
# demo game on the demo addresses; LAUNCHER_DIR holds Vexmor.exe and Vexmor.com.
set -euo pipefail
dir=$1 sources=$2 tools=$3 launcher=$4
rm -rf "$dir"
mkdir -p "$dir/install"
bash "$sources/demo/make-demo-game.sh" "$dir/game" >/dev/null
"$tools/vexmor-publish" build --root "$dir/game" --out "$dir/tree" --game-version 1 \
  --key "$sources/demo/keys/demo-signing-1.pem" --news "$sources/demo/news.txt" >"$dir/publish.log" 2>&1 ||
  { cat "$dir/publish.log" >&2; exit 1; }

# The demo addresses may be busy for a while with another program's servers on this machine: the
# devserver is started again until it serves them. Its output goes to a file: a child holding
# ctest's pipe open would keep ctest waiting.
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
if [ -z "$server" ]; then
  echo "headless-e2e.sh: the demo servers did not start:" >&2
  cat "$dir/server.log" >&2
  exit 1
fi

cp "$launcher/Vexmor.exe" "$launcher/Vexmor.com" "$dir/install/"
. "$sources/scripts/windows/wine-env.sh"
failed=0
# cmd finds "Vexmor" as Vexmor.com, which runs Vexmor.exe in this console and passes on its status.
install=$("$WINELOADER" winepath -w "$dir/install" 2>/dev/null)
status=0
"$WINELOADER" cmd /c "cd /d $install && Vexmor --headless --yes" </dev/null >"$dir/run1.txt" 2>&1 || status=$?
echo "run 1: exit status $status"
cat "$dir/run1.txt"
[ "$status" -eq 0 ] || failed=1
grep -qxF "All files have been successfully updated!" <(tr -d '\r' <"$dir/run1.txt") ||
  { echo "headless-e2e.sh: the first run did not update the folder" >&2; failed=1; }
if ! diff -r --exclude=Vexmor.exe --exclude=Vexmor.com --exclude=Launcher.ini --exclude='Launcher.log*' --exclude='Launcher*.lock' "$dir/game" "$dir/install" >&2; then
  echo "headless-e2e.sh: the installed folder differs from the published game" >&2
  failed=1
fi

status=0
"$WINELOADER" "$dir/install/Vexmor.com" --headless </dev/null >"$dir/run2.txt" 2>&1 || status=$?
echo "run 2: exit status $status"
cat "$dir/run2.txt"
[ "$status" -eq 0 ] || failed=1
grep -qxF "Latest version already installed!" <(tr -d '\r' <"$dir/run2.txt") ||
  { echo "headless-e2e.sh: the second run did not find the folder current" >&2; failed=1; }
exit "$failed"

#!/usr/bin/env bash
# The Linux-side update servers of the Windows engine tests, started and stopped as a ctest fixture.
#   update-servers.sh start FOLDER SOURCES TOOLS LAUNCHER PORT1 PORT2 PORT3
#   update-servers.sh stop FOLDER
# FOLDER gets a small game (game/), published with the first test key as tree-game/ (version 2,
# with a patch from version 1 in game-earlier/) and, with LAUNCHER as launcher version 154, as tree-launcher/; TOOLS holds the Linux build's
# vexmor-publish and vexmor-devserver. The devserver serves tree-game at PORT1 and PORT3 and
# tree-launcher at PORT2 (below /vexmor-bucket), with the test certificate for 127.0.0.1.
set -euo pipefail
action=$1 dir=$2

if [ "$action" = stop ]; then
  if [ -f "$dir/pid" ]; then
    kill "$(cat "$dir/pid")" 2>/dev/null || true  # already gone: nothing to stop
    rm -f "$dir/pid"
  fi
  exit 0
fi

sources=$3 tools=$4 launcher=$5
ports=("$6" "$7" "$8")
for tool in vexmor-publish vexmor-devserver; do
  if [ ! -x "$tools/$tool" ]; then
    echo "update-servers.sh: $tools/$tool is missing; build the Linux tools (VEXMOR_LINUX_TOOLS_DIR)" >&2
    exit 1
  fi
done
rm -rf "$dir"
mkdir -p "$dir/game/Vexmor/data"
cd "$dir"
printf 'game\r\n' >game/Vexmor/VexmorGame.exe
printf '[Video]\r\nFullscreen=1\r\n' >game/Vexmor/Option.ini
# Several 64 KiB blocks, not all of them compressible.
{ seq 1 20000; head -c 200000 /dev/urandom; } >game/Vexmor/data/world.pak
printf 'small\n' >game/Vexmor/data/small.txt

publish() {  # tree extra-options...
  "$tools/vexmor-publish" build --legacy-layout --root game --out "$1" --game-version 2 \
    --key "$sources/tests/fixtures/keys/trusted-1.pem" "${@:2}" >"$1.log" 2>&1 ||
    { cat "$1.log" >&2; exit 1; }
}
# tree-game is published over an earlier release, whose world.pak differs in one block: it has a
# patch from that version (game-earlier/).
cp -r game game-earlier
head -c 4096 /dev/urandom | dd of=game-earlier/Vexmor/data/world.pak bs=4096 seek=10 conv=notrunc status=none
"$tools/vexmor-publish" build --legacy-layout --root game-earlier --out tree-game --game-version 1 \
  --key "$sources/tests/fixtures/keys/trusted-1.pem" >tree-game-earlier.log 2>&1 ||
  { cat tree-game-earlier.log >&2; exit 1; }
publish tree-game
publish tree-launcher --launcher "$launcher" --launcher-version 154

tls=$sources/tests/fixtures/tls
# Its output goes to a file: a child holding ctest's pipe open would keep ctest waiting.
"$tools/vexmor-devserver" --cert "$tls/server.pem" --key "$tls/server.key" \
  --tree 1:tree-game --tree 2:tree-launcher --tree 3:tree-game \
  --port 1:"${ports[0]}" --port 2:"${ports[1]}" --port 3:"${ports[2]}" </dev/null >server.log 2>&1 &
echo $! >pid
while kill -0 "$(cat pid)" 2>/dev/null; do
  if grep -qx ready server.log; then exit 0; fi
  sleep 0.1
done
rm -f pid
echo "update-servers.sh: the servers did not start:" >&2
cat server.log >&2
exit 1

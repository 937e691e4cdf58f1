#!/usr/bin/env bash
# The launcher window on a private Xvfb display with no update server answering, so its run ends
# at once with "no server" and the window idles: time from the start to the window shown with its
# first paint (the window is painted right after it is mapped), then the CPU time it uses while idle.
# With a news file, a one-file game with that news is published and served on the demo addresses
# instead (vexmor-publish and vexmor-devserver of the launcher's build folder), and the window idles
# with the news shown after its run.
#   bench/launcher_bench.sh [launcher executable, default build/demo/vexmor-launcher] [idle seconds, default 10] [news file]
set -euo pipefail
launcher=$(readlink -f "${1:-build/demo/vexmor-launcher}")
seconds=${2:-10}
news=${3:-}
build=$(dirname "$launcher")
key=$(dirname "$(readlink -f "$0")")/../demo/keys/demo-signing-1.pem
work=$(mktemp -d)
server=
trap '[ -z "$server" ] || kill "$server"; rm -rf "$work"' EXIT
cp "$launcher" "$work/vexmor-launcher"

if [ -n "$news" ]; then
  mkdir -p "$work/game/Vexmor"
  echo game >"$work/game/Vexmor/VexmorGame.exe"
  "$build/vexmor-publish" build --root "$work/game" --out "$work/tree" --game-version 1 --key "$key" \
    --news "$news" >/dev/null 2>&1
  "$build/vexmor-devserver" --tree "$work/tree" >"$work/devserver.log" 2>&1 & server=$!
  until grep -qs ready "$work/devserver.log"; do sleep 0.05; done
fi

export work seconds
xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" bash -c '
  set -euo pipefail
  start=$(date +%s%N)
  "$work/vexmor-launcher" -multiwindow & pid=$!
  until xdotool search --onlyvisible --name "^VEXMOR LAUNCHER$" >/dev/null 2>&1; do sleep 0.005; done
  shown=$(date +%s%N)
  echo "start to first paint: $(( (shown - start) / 1000000 )) ms"
  sleep 2  # the run ends: no server, or the small game is installed
  ticks=$(getconf CLK_TCK)
  cpu() { awk "{ print \$14 + \$15 }" "/proc/$pid/stat"; }
  before=$(cpu); sleep "$seconds"; after=$(cpu)
  awk -v used="$((after - before))" -v ticks="$ticks" -v s="$seconds" \
    "BEGIN { printf \"idle CPU: %.2f %% of one core over %d s\n\", 100 * used / ticks / s, s }"
  kill "$pid"
'

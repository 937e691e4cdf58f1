#!/usr/bin/env bash
# The update time with the first update address at 1/100 of the others' speed, against the time
# with all three equally fast: a slow mirror must not hold the update. The launcher runs headless
# against vexmor-devserver at the demo addresses (127.0.0.1:18441 to 18443), which must be free:
# bench/compare.sh runs this in a network namespace of its own, as does
#   sudo unshare --net bash -c 'ip link set lo up; bench/slow_mirror.sh build/demo /var/tmp/work'
# Each request of a game file is sent at a fixed rate (the devserver's --slow), as a server that
# limits each connection does. Prints "fast-seconds slow-seconds", the best of two runs each.
# usage: bench/slow_mirror.sh BUILD-FOLDER WORK-FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench_common.sh
build=$1
work=$2
files=32
file_bytes=$((4 << 20))
fast_rate=500000  # bytes per second of each request at a fast address
slow_rate=$((fast_rate / 100))
runs=2


# Game-like bytes that gzip packs at about 2.7 : 1, as game_bytes makes them: each file's
# ".gz" (about 1.5 MB) is a small file the launcher fetches into memory, several at once.
game=$work/slow-mirror-game
tree=$work/slow-mirror-tree
rm -rf "$game" "$tree"
mkdir -p "$game/Vexmor/Data"
for ((i = 0; i < files; i++)); do
  game_bytes $((i + 100)) "$file_bytes" >"$game/Vexmor/Data/part$i.pak"
done
"$build/vexmor-publish" build --legacy-layout --root "$game" --out "$tree" --game-version 2 --key demo/keys/demo-signing-1.pem >/dev/null
rm -rf "$game"

server_pid=
stop_server() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  server_pid=
}
trap stop_server EXIT
serve() {  # extra devserver options
  "$build/vexmor-devserver" --tree "$tree" --slow "/new_launcher/files/*=$fast_rate" "$@" >"$work/slow-mirror-server.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 50); do
    curl -sf --cacert demo/tls/demo-ca.pem https://127.0.0.1:18441/cdn_status.txt >/dev/null && return
    sleep 0.1
  done
  echo "slow_mirror.sh: the devserver did not start" >&2
  cat "$work/slow-mirror-server.log" >&2
  exit 1
}
# Seconds of one fresh install by the launcher, headless.
install_seconds() {
  local folder=$work/slow-mirror-install start
  rm -rf "$folder"
  mkdir -p "$folder"
  cp "$build/vexmor-launcher" "$folder/"
  start=$(now)
  "$folder/vexmor-launcher" --headless --yes >"$folder.log" 2>&1 ||
    { echo "slow_mirror.sh: the launcher failed:" >&2; tail -20 "$folder.log" >&2; exit 1; }
  calc "$(now) - $start"
  rm -rf "$folder"
}
best() {  # extra devserver options
  local best=1e9
  serve "$@"
  for ((r = 0; r < runs; r++)); do best=$(min "$best" "$(install_seconds)"); done
  stop_server
  echo "$best"
}

fast=$(best)
slow=$(best --slow "1:/new_launcher/files/*=$slow_rate")
rm -rf "$tree"
echo "$fast $slow"

#!/usr/bin/env bash
# A fresh install of 300 small files over a 50 ms round trip, by the launcher and by curl, over
# HTTP/2 and over HTTP/1.1 only: nginx with the operators' configuration of an update address, behind
# bench_delay_proxy, which takes the launcher's built-in address 127.0.0.1:18441. The launcher keeps
# more connections to a server without HTTP/2, and is to keep up with curl's 16 either way.
# Prints a line per protocol: "protocol launcher-seconds curl-parallel-seconds curl-sequential-seconds
# [windows-seconds]", the best of three runs (one for curl one file after another); the last is the
# Windows launcher of scripts/windows/test.sh (windows-x64) under wine64, when it is built. The
# address must be free:
# bench/compare.sh runs this in a network namespace of its own, as does
#   sudo unshare --net bash -c 'ip link set lo up; bench/latency_bench.sh build/bench /var/tmp/work'
# usage: bench/latency_bench.sh BUILD-FOLDER WORK-FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
source bench/bench_common.sh
build=$1
work=$2/latency
port=18441
files=300
latency_ms=50
runs=3
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)

nginx_pid=
proxy_pid=
stop() {  # pid-variable
  local pid=${!1}
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  printf -v "$1" ''
}
cleanup() {
  stop proxy_pid
  stop nginx_pid
  rm -rf "$work"
}
trap cleanup EXIT

# Files of 4 to 60 KiB, 40 to a folder, cut from one stream of game-like bytes.
rm -rf "$work"
mkdir -p "$work/game"
chmod 755 "$work"  # nginx serves it from an unprivileged worker
game_bytes 7 $((32 << 20)) >"$work/pool"
RANDOM=153
offset=0
for ((i = 0; i < files; i++)); do
  size=$((4096 + (RANDOM * 32768 + RANDOM) % (56 * 1024 + 1)))
  mkdir -p "$work/game/Vexmor/Data/d$((i % 40))"
  dd if="$work/pool" of="$work/game/Vexmor/Data/d$((i % 40))/file$i.dat" bs=64K iflag=skip_bytes,count_bytes \
    skip=$offset count=$size status=none
  offset=$((offset + size))
done
rm -f "$work/pool"
"$build/vexmor-publish" build --root "$work/game" --out "$work/tree" --game-version 2 \
  --key demo/keys/demo-signing-1.pem >/dev/null
rm -rf "$work/game"
ln -sfn "$work/tree" "$work/serve"

# curl's configuration: every game file's .gz (named by its content) into a folder.
base=https://127.0.0.1:$port/new_launcher
(cd "$work/tree/new_launcher" && printf '%s\n' objects/*.gz) | while read -r path; do
  printf 'url = "%s/%s"\noutput = "%s/%s"\n' "$base" "$path" "$work/by-curl" "$path"
done >"$work/curl.cfg"
curl_tls=(--cacert "$repo/demo/tls/demo-ca.pem" -sS --fail)

install_seconds() {
  local install=$work/install start
  rm -rf "$install"
  mkdir -p "$install"
  cp "$build/vexmor-launcher" "$install/"
  start=$(now)
  "$install/vexmor-launcher" --headless --yes >"$work/launcher.log" 2>&1 ||
    { echo "latency_bench.sh: the launcher failed:" >&2; tail -20 "$work/launcher.log" >&2; exit 1; }
  calc "$(now) - $start"
}
curl_seconds() {  # option...
  local start
  rm -rf "$work/by-curl"
  start=$(now)
  curl "${curl_tls[@]}" --create-dirs "$@" -K "$work/curl.cfg"
  calc "$(now) - $start"
}

# The Windows launcher (windows-x64, the demo addresses built in), run under wine64 as a player
# starts it headless: its best time, or nothing when it is not built.
windows_seconds() {
  local windows=$repo/build/windows-x64 install=$work/install-windows best=1e9 start r
  [ -x "$windows/Vexmor.com" ] || return 0
  # shellcheck source=/dev/null
  . "$repo/scripts/windows/wine-env.sh" >/dev/null
  # Wine's server makes the Windows programs' sockets: one of this network namespace's own, in a
  # copy of the prefix, started before the timing.
  export WINEPREFIX=$work/wine
  [ -d "$WINEPREFIX" ] || cp -a "$WINE_DESKTOP_TEMPLATE" "$WINEPREFIX"
  "$WINESERVER" -p </dev/null >/dev/null 2>&1
  "$WINELOADER" cmd /c exit 0 </dev/null >/dev/null 2>&1
  for ((r = 0; r < runs; r++)); do
    rm -rf "$install"
    mkdir -p "$install"
    cp "$windows/Vexmor.exe" "$windows/Vexmor.com" "$install/"
    start=$(now)
    "$WINELOADER" "$install/Vexmor.com" --headless --yes </dev/null >"$work/windows.log" 2>&1 ||
      { echo "latency_bench.sh: the Windows launcher failed:" >&2; tail -20 "$work/windows.log" >&2; exit 1; }
    best=$(min "$best" "$(calc "$(now) - $start")")
  done
  "$WINESERVER" -k </dev/null >/dev/null 2>&1 || true  # already gone: nothing to stop
  echo "$best"
}

for protocol in http2 http1.1; do
  start_nginx $((port + 10)) "$protocol"
  "$build/bench/bench_delay_proxy" "$port" $((port + 10)) "$latency_ms" &
  proxy_pid=$!
  wait_for_address "$port" || { echo "latency_bench.sh: the delaying proxy did not start" >&2; exit 1; }
  launcher=1e9
  parallel=1e9
  for ((r = 0; r < runs; r++)); do
    launcher=$(min "$launcher" "$(install_seconds)")
    parallel=$(min "$parallel" "$(curl_seconds "--$protocol" --no-progress-meter --parallel --parallel-max 16)")
  done
  sequential=$(curl_seconds "--$protocol")
  windows=$(windows_seconds)
  stop proxy_pid
  stop nginx_pid
  echo "$protocol $launcher $parallel $sequential $windows"
done

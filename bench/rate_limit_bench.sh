#!/usr/bin/env bash
# The download rate limit as a rate: for each limit, a game of about SECONDS at that rate (random
# bytes, so the compressed copies are as large: one large file of half of it, expanded while it
# downloads, and small files of 64 KiB in parallel transfers) is published, served on the demo
# addresses by vexmor-devserver and installed by the headless launcher into a fresh folder, once
# with --limit-rate 0 and once with the limit. The rate reached lies between the bytes of the
# compressed copies over the whole limited run and over the limited run less the unlimited one:
# the first counts the probe, the documents, the check and the last expansion as downloading, the
# second subtracts the expansions, which the limited run does while it downloads. Uses the demo
# ports: run it while no test or demo server holds them.
#   bench/rate_limit_bench.sh [build folder, default build/demo] [seconds, default 10] [limit in KiB/s ...]
# (default limits: 64 256 1024 4096)
set -euo pipefail
build=$(readlink -f "${1:-build/demo}")
seconds=${2:-10}
limits=("${@:3}")
((${#limits[@]})) || limits=(64 256 1024 4096)
key=$(dirname "$(readlink -f "$0")")/../demo/keys/demo-signing-1.pem
work=$(mktemp -d)
server=
trap '[ -z "$server" ] || kill "$server" 2>/dev/null; rm -rf "$work"' EXIT

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# Installs the served game into a fresh folder; prints the milliseconds the run took.
install_ms() {  # limit
  local folder=$work/install-$1
  rm -rf "$folder" && mkdir -p "$folder"
  cp "$build/vexmor-launcher" "$folder/"
  local start
  start=$(now_ms)
  "$folder/vexmor-launcher" --headless --yes --limit-rate "$1" >"$work/run.log" 2>&1 || {
    echo "the run with --limit-rate $1 failed:" >&2
    tail -5 "$work/run.log" >&2
    exit 1
  }
  echo $(($(now_ms) - start))
}

for limit in "${limits[@]}"; do
  total=$((limit * 1024 * seconds))
  rm -rf "$work/game" "$work/tree"
  mkdir -p "$work/game/Vexmor/data"
  head -c $((total / 2)) /dev/urandom >"$work/game/Vexmor/data/large.pak"
  for ((i = 0; i < total / 2 / 65536; i++)); do head -c 65536 /dev/urandom >"$work/game/Vexmor/data/small-$i.pak"; done
  "$build/vexmor-publish" build --legacy-layout --root "$work/game" --out "$work/tree" --game-version 1 --key "$key" >/dev/null 2>&1
  compressed=$(find "$work/tree/new_launcher/files" -name '*.gz' -printf '%s\n' | awk '{ s += $1 } END { print s }')

  "$build/vexmor-devserver" --tree "$work/tree" >"$work/devserver.log" 2>&1 & server=$!
  until grep -qs ready "$work/devserver.log"; do
    kill -0 "$server" 2>/dev/null || { cat "$work/devserver.log" >&2; exit 1; }  # the ports are taken
    sleep 0.05
  done
  unlimited=$(install_ms 0)
  limited=$(install_ms "$limit")
  kill "$server" && wait "$server" 2>/dev/null || true
  server=

  awk -v limit="$limit" -v bytes="$compressed" -v fast="$unlimited" -v slow="$limited" 'BEGIN {
    low = bytes / 1024 / (slow / 1000)
    high = bytes / 1024 / ((slow - fast) / 1000)
    printf "limit %5d KiB/s: %5.1f MiB in %5.2f s (unlimited %.2f s): %7.1f to %7.1f KiB/s, %.3f to %.3f of the limit\n",
           limit, bytes / 1048576, slow / 1000, fast / 1000, low, high, low / limit, high / limit
  }'
done

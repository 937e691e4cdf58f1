#!/usr/bin/env bash
# The download rate limit on the wire: for each limit, a game of about SECONDS at that rate (random
# bytes, so the compressed copies are as large: one large file of half of it and small files of
# 64 KiB) is published, served on the demo addresses by vexmor-devserver with a send buffer of
# 16 KiB per connection and its files metered, and installed by the headless launcher with
# --limit-rate into a fresh folder. The meter counts each 4 KiB piece when its connection takes it:
# with so small a send buffer, close to when it crosses the line. Reported per limit: the bytes in
# the first 8 s from the first piece against 2 x the limit x 8 s + 256 KiB, the busiest second, and
# the whole run's rate, which lies between the metered bytes over the launcher's run time (which
# counts its start, the probe, the documents and the check as downloading) and over the meter's
# span from the first piece to the last (which leaves out the socket buffers' drain after the last
# piece was taken). Uses the demo ports: run it while no test or demo server holds them (or in a
# network namespace of its own: unshare -n sh -c 'ip link set lo up && bench/wire_rate_bench.sh').
#   bench/wire_rate_bench.sh [build folder, default build/demo] [seconds, default 20] [limit in KiB/s ...]
# (default limits: 16 64 512)
set -euo pipefail
build=$(readlink -f "${1:-build/demo}")
seconds=${2:-20}
limits=("${@:3}")
((${#limits[@]})) || limits=(16 64 512)
key=$(dirname "$(readlink -f "$0")")/../demo/keys/demo-signing-1.pem
work=$(mktemp -d)
server=
trap '[ -z "$server" ] || kill "$server" 2>/dev/null; rm -rf "$work"' EXIT

for limit in "${limits[@]}"; do
  total=$((limit * 1024 * seconds))
  rm -rf "$work/game" "$work/tree" "$work/install"
  mkdir -p "$work/game/Vexmor/data" "$work/install"
  head -c $((total / 2)) /dev/urandom >"$work/game/Vexmor/data/large.pak"
  for ((i = 0; i < total / 2 / 65536; i++)); do head -c 65536 /dev/urandom >"$work/game/Vexmor/data/small-$i.pak"; done
  "$build/vexmor-publish" build --legacy-layout --root "$work/game" --out "$work/tree" --game-version 1 --key "$key" >/dev/null 2>&1

  "$build/vexmor-devserver" --tree "$work/tree" --send-buffer 16384 --meter '/new_launcher/files/*' \
    >"$work/devserver.log" 2>&1 & server=$!
  until grep -qs ready "$work/devserver.log"; do
    kill -0 "$server" 2>/dev/null || { cat "$work/devserver.log" >&2; exit 1; }  # the ports are taken
    sleep 0.05
  done
  cp "$build/vexmor-launcher" "$work/install/"
  start=$(date +%s%N)
  "$work/install/vexmor-launcher" --headless --yes --limit-rate "$limit" >"$work/run.log" 2>&1 || {
    echo "the run with --limit-rate $limit failed:" >&2
    tail -5 "$work/run.log" >&2
    exit 1
  }
  run_ms=$((($(date +%s%N) - start) / 1000000))
  kill "$server" && wait "$server" 2>/dev/null || true
  server=

  awk -v limit="$limit" -v run="$run_ms" '
    $1 == "meter" && $2 == "total" { bytes = $3; span = $5; next }
    $1 == "meter" { if ($2 < 8) first8 += $3; if ($3 > busiest) busiest = $3 }
    END {
      bound = 2 * limit * 1024 * 8 + 256 * 1024
      low = bytes / 1024 / (run / 1000)
      high = span > 0 ? bytes / 1024 / span : low
      ends = (low >= 0.9 * limit && low <= 1.1 * limit) + (high >= 0.9 * limit && high <= 1.1 * limit)
      verdict = ends == 2 ? "met" : ends == 1 ? "met at one end" : "MISSED"
      printf "limit %4d KiB/s: first 8 s %5.0f KiB (bound %5.0f KiB, %s), busiest second %5.0f KiB; whole run " \
             "%5.2f MiB in %5.2f s (meter span %5.2f s): %6.1f to %6.1f KiB/s, %.3f to %.3f of the limit (%s)\n",
             limit, first8 / 1024, bound / 1024, (first8 <= bound ? "met" : "MISSED"), busiest / 1024,
             bytes / 1048576, run / 1000, span, low, high, low / limit, high / limit, verdict
    }' "$work/devserver.log"
done

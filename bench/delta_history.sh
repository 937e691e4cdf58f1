#!/usr/bin/env bash
# Patches for players who skipped releases. A game archive of MIB MiB (bench_game_data; default 256)
# is published four times in a row over one tree, which keeps the publisher's default patch history
# (3 releases) beside it. Each later release replaces 40 blocks of 64 KiB and inserts 1 MiB, all
# within a third of the file of its own (change_archive.sh's range), so that no release overwrites
# what another wrote: the bytes that changed since a release are exactly the new bytes the releases
# after it wrote, 3.5 MiB each. The headless launcher then updates a copy of each of releases 3, 2
# and 1 (one to three releases behind) from vexmor-devserver at the demo addresses, which must be
# free: bench/compare.sh runs this in a network namespace of its own, as does
#   sudo unshare --net bash -c 'ip link set lo up; bench/delta_history.sh build/bench /var/tmp'
# Prints one line each:
#   behind K downloaded BYTES changed BYTES   (the bytes the server sent of files and patches)
#   publish HISTORY SECONDS PATCH-SECONDS PATCHES   (the fourth release, with the history and with
#                                                    --delta-history 0 over the same third tree)
#   history BYTES   (the disk the history takes beyond what the tree holds)
# usage: bench/delta_history.sh BUILD-FOLDER WORK-FOLDER-PARENT [MIB]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench_common.sh
build=$1
work=$(mktemp -d "$2/vexmor-delta-history.XXXXXX")
size=$((${3:-256} << 20))
blocks=40
block_bytes=$((64 << 10))
insert_bytes=$((1 << 20))
per_release=$((blocks * block_bytes + insert_bytes))

server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

archive=$work/game/Vexmor/Data/world.pak
mkdir -p "$(dirname "$archive")"
"$build/bench/bench_game_data" 11 "$size" >"$archive"
# Publishes the game as a release; prints "seconds patch-seconds patches".
publish() {  # release tree [option...]
  local release=$1 tree=$2 start seconds
  shift 2
  start=$(now)
  "$build/vexmor-publish" build --legacy-layout --root "$work/game" --out "$tree" --game-version "$release" \
    --key demo/keys/demo-signing-1.pem "$@" >"$work/publish.out" 2>"$work/publish.err" ||
    { cat "$work/publish.err" >&2; exit 1; }
  seconds=$(awk -v start="$start" -v end="$(now)" 'BEGIN { printf "%.2f", end - start }')
  echo "$seconds $(sed -n 's/.*Making patches 100.0%.* \([0-9.]*\) s$/\1/p' "$work/publish.err" | tail -n 1)" \
    "$(sed -n 's/^Patches: \([0-9]*\) made.*/\1/p' "$work/publish.out")"
}
publish 1 "$work/tree" >/dev/null
cp "$archive" "$work/world-1.pak"
for release in 2 3 4; do
  "$build/bench/bench_game_data" $((10 + release)) "$per_release" >"$work/new-bytes"
  from=$(((release - 2) * (size / 3 + insert_bytes)))
  bash bench/change_archive.sh "$archive" "$work/new-bytes" "$blocks" "$block_bytes" "$insert_bytes" \
    "$from" $((from + size / 3))
  if ((release < 4)); then
    publish "$release" "$work/tree" >/dev/null
    cp "$archive" "$work/world-$release.pak"
  fi
done
# The fourth release without the history, over a copy of the third tree (hard links: no disk).
cp -al "$work/tree" "$work/tree-3"
echo "publish 0 $(publish 4 "$work/tree-3" --delta-history 0)"
rm -rf "$work/tree-3"
echo "publish 3 $(publish 4 "$work/tree")"
# du counts a file linked from both folders once, with the first.
echo "history $(du -sb "$work/tree" "$work/tree.history" | awk 'NR == 2 { print $1 }')"

"$build/vexmor-devserver" --tree "$work/tree" >"$work/server.log" 2>&1 &
server_pid=$!
until grep -qs ready "$work/server.log"; do
  kill -0 "$server_pid" 2>/dev/null || { echo "delta_history.sh: the devserver did not start:" >&2; cat "$work/server.log" >&2; exit 1; }
  sleep 0.05
done
install=$work/install
for behind in 1 2 3; do
  rm -rf "$install"
  mkdir -p "$install/Vexmor/Data"
  cp "$build/vexmor-launcher" "$install/"
  cp "$work/world-$((4 - behind)).pak" "$install/Vexmor/Data/world.pak"
  before=$(wc -l <"$work/server.log")
  "$install/vexmor-launcher" --headless --yes >"$work/launcher.log" 2>&1 ||
    { echo "delta_history.sh: the update failed:" >&2; tail -20 "$work/launcher.log" >&2; exit 1; }
  cmp -s "$install/Vexmor/Data/world.pak" "$archive" || { echo "delta_history.sh: the update gave another file" >&2; exit 1; }
  sleep 0.2  # the server logs a response once it is sent
  tail -n +$((before + 1)) "$work/server.log" >"$work/requests"
  grep -q "/new_launcher/deltas/" "$work/requests" ||
    { echo "delta_history.sh: $behind behind, the update fetched no patch" >&2; exit 1; }
  echo "behind $behind downloaded $(awk '$3 ~ /\/new_launcher\/(files|deltas)\// { sum += $NF } END { print sum + 0 }' \
    "$work/requests") changed $((behind * per_release))"
done

#!/usr/bin/env bash
# The publisher's patches of delta updates: a game archive of 256 MiB (generated game data) with
# twenty scattered changes of 64 KiB and an insertion of 1 MiB. Publishes the old version, then the
# new one over it, and prints the patch's size against the changed bytes and the .gz, the time of
# the patch step and each build's time and peak memory. MIB=4608 does the same for an archive of
# 4.5 GiB (needs about 6 times its size on disk).
# usage: [MIB=256] bench/delta_patch.sh [WORK-FOLDER-PARENT]   (default /var/tmp; needs about 1.5 GiB)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
build=$repo/build/bench
mib=${MIB:-256}
changes=20
change_bytes=$((64 << 10))
insert_bytes=$((1 << 20))

cmake --preset bench >/dev/null
cmake --build "$build" -j2 --target vexmor-publish bench_game_data >/dev/null
work=$(mktemp -d "${1:-/var/tmp}/vexmor-delta-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/game"
big=$work/game/archive.pak

"$build/bench/bench_game_data" 1 $((mib << 20)) >"$big"
"$build/bench/bench_game_data" 2 $((changes * change_bytes + insert_bytes)) >"$work/new-bytes"
"$build/vexmor-publish" keygen --private "$work/key.pem" --public "$work/key.pub.pem" >/dev/null 2>&1
publish() {
  /usr/bin/time -f '%M %e' -o "$work/rss$1" "$build/vexmor-publish" build --legacy-layout --root "$work/game" \
    --out "$work/tree" --game-version "$1" --key "$work/key.pem" >"$work/out" 2>"$work/err"
}
publish 1

# Twenty blocks spread over the file, then one insertion a third of the way in.
bash bench/change_archive.sh "$big" "$work/new-bytes" "$changes" "$change_bytes" "$insert_bytes"
publish 2

patch=$(cut -f4 "$work/tree/new_launcher/deltas.txt")
gz=$(stat -c %s "$work/tree/new_launcher/files/archive.pak.gz")
changed=$((changes * change_bytes + insert_bytes))
seconds=$(sed -n 's/.*Making patches 100.0%.* \([0-9.]*\) s$/\1/p' "$work/err" | tail -n 1)
echo "changed bytes:        $changed"
echo "patch:                $patch bytes ($(awk "BEGIN{printf \"%.3f\", $patch/$changed}") x the changed bytes)"
echo "archive.pak.gz:       $gz bytes ($(awk "BEGIN{printf \"%.1f\", 100*$patch/$gz}") % of it as a patch)"
echo "patch step:           ${seconds:-?} s for $mib MiB"
read -r rss1 seconds1 <"$work/rss1"
read -r rss2 seconds2 <"$work/rss2"
echo "first build (no patch):  $seconds1 s, peak RSS $((rss1 / 1024)) MiB"
echo "second build (patch):    $seconds2 s, peak RSS $((rss2 / 1024)) MiB"
grep '^No patch' "$work/out" || true
"$build/vexmor-publish" verify --tree "$work/tree" --public "$work/key.pub.pem" | tail -n 1

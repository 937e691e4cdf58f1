#!/usr/bin/env bash
# Side-by-side: the launcher's engine against the physical limits and the tools a user would pick
# instead, end to end, on generated game data served over HTTPS (HTTP/2) on loopback by Debian's
# nginx, and through a proxy that adds a 50 ms round trip (over HTTP/2 and over HTTP/1.1 only).
# Prints each ratio against its goal. Needs about 4 GiB in the work folder, removed at the end.
# usage: bench/compare.sh [WORK-FOLDER-PARENT]   (default /var/tmp)
# The launcher fetches from its built-in demo address https://127.0.0.1:18441 (in a private network
# namespace, so a running demo server does not matter). Needs root or sudo.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
source bench/bench_common.sh
build=$repo/build/bench
port=18441
small_files=2000
big_mib=1024
medium_mib=100

# --- What the comparison needs: the build's packages, nginx, curl, GNU time. ---
bash scripts/install-deps.sh
need=()
for p in nginx-light curl time iproute2 isal strace; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if ((${#need[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)

cmake --preset bench >/dev/null
cmake --build "$build" -j "$(nproc)" --target vexmor-launcher vexmor-publish vexmor-devserver bench_check_tree \
  bench_scene bench_delay_proxy bench_game_data bench_delta_apply >/dev/null

# The measurements run in a network namespace of their own, so that the demo address is free even
# while a demo server listens on this machine's loopback, and nothing else shares the loopback.
if [ -z "${VEXMOR_COMPARE_NETNS:-}" ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  exec "${sudo_cmd[@]}" unshare --net env VEXMOR_COMPARE_NETNS=1 bash "$0" "$@"
fi
ip link set lo up

work=$(mktemp -d "${1:-/var/tmp}/vexmor-compare-XXXXXX")
chmod 755 "$work"  # nginx serves it from an unprivileged worker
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

# One line of the table: what, measured figure, goal, verdict.
results=()
row() {  # label figure goal pass(0/1)
  local verdict=PASS
  [ "$4" = 1 ] || verdict=MISS
  results+=("$(printf '%-58s %14s   %-22s %s' "$1" "$2" "$3" "$verdict")")
  echo "  -> $1: $2 (goal $3) $verdict"
}
at_least() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a >= b) }' && echo 1 || echo 0; }
below() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }' && echo 1 || echo 0; }

# --- Deterministic game data. ---
echo "== Generating data in $work"
small=$work/game-small
big=$work/game-big
mkdir -p "$small/Vexmor/Data" "$big/Vexmor/Data"
game_bytes 1 $((128 << 20)) >"$work/pool"
RANDOM=153
offset=0
small_from_pool() {  # folder count: count files of 4 to 60 KiB, 40 to a folder
  for ((i = 0; i < $2; i++)); do
    size=$((4096 + (RANDOM * 32768 + RANDOM) % (56 * 1024 + 1)))
    dir=$1/Vexmor/Data/d$((i % 40))
    mkdir -p "$dir"
    dd if="$work/pool" of="$dir/file$i.dat" bs=64K iflag=skip_bytes,count_bytes skip=$offset count=$size status=none
    offset=$((offset + size))
  done
}
small_from_pool "$small" "$small_files"
rm -f "$work/pool"
# The large files mix text, random bytes, sound samples and zeros as game archives do.
"$build/bench/bench_game_data" 3 $((big_mib << 20)) >"$big/Vexmor/Data/world.pak"
"$build/bench/bench_game_data" 4 $((medium_mib << 20)) >"$big/Vexmor/Data/music.pak"

echo "== Publishing"
for name in small big; do
  "$build/vexmor-publish" build --legacy-layout --root "$work/game-$name" --out "$work/tree-$name" --game-version 2 \
    --key demo/keys/demo-signing-1.pem >/dev/null
done
rm -rf "$small" "$big"
world_gz=$work/tree-big/new_launcher/files/Vexmor/Data/world.pak.gz
echo "world.pak: $((big_mib << 20)) bytes, gzip $(stat -c %s "$world_gz") bytes, ratio" \
  "$(calc "$((big_mib << 20)) / $(stat -c %s "$world_gz")")"

base=https://127.0.0.1:$port/new_launcher/files
curl_tls=(--cacert "$repo/demo/tls/demo-ca.pem" -sS --fail)

# Runs the launcher headless in its folder; prints "seconds peak-KiB". Fails when the run fails.
run_launcher() {  # folder [option...]
  local start end folder=$1
  shift
  start=$(now)
  /usr/bin/time -f '%M' -o "$folder.rss" "$folder/vexmor-launcher" --headless --yes "$@" >"$folder.log" 2>&1 ||
    { echo "compare.sh: the launcher failed in $folder:" >&2; tail -20 "$folder.log" >&2; exit 1; }
  end=$(now)
  echo "$(calc "$end - $start") $(cat "$folder.rss")"
}
# Seconds the launcher spends flushing (syncfs, fsync, fdatasync) in one more run, under strace.
flush_seconds() {  # folder
  strace -f -qq --seccomp-bpf -e trace=syncfs,fsync,fdatasync -T -o "$1.strace" \
    "$1/vexmor-launcher" --headless --yes >"$1.log" 2>&1 ||
    { echo "compare.sh: the launcher failed in $1:" >&2; tail -20 "$1.log" >&2; exit 1; }
  awk -F'<' '/<[0-9.]+>$/ { sub(/>$/, "", $NF); total += $NF } END { printf "%.3f", total }' "$1.strace"
}
# A curl configuration that fetches every listed file of a tree into a folder.
curl_config() {  # tree-checksums base output-folder config
  : >"$4"
  while read -r path; do
    printf 'url = "%s/%s.gz"\noutput = "%s/%s.gz"\n' "$2" "$path" "$3" "$path" >>"$4"
  done < <(cut -f1 "$1")
}
new_install() {  # folder
  rm -rf "$1"
  mkdir -p "$1"
  cp "$build/vexmor-launcher" "$1/"
}
runs=3

echo "== Fresh install of 300 small files over a 50 ms round trip, over HTTP/2 and HTTP/1.1 only"
while read -r protocol launcher parallel sequential windows; do
  echo "$protocol: launcher ${launcher}s${windows:+; Windows launcher under wine64 ${windows}s};" \
    "curl --parallel --parallel-max 16 ${parallel}s; curl one after another ${sequential}s"
  goal=1.5
  [ "$protocol" = http1.1 ] && goal=1.0
  row "latency, $protocol: curl --parallel time / launcher time" "$(calc "$parallel / $launcher")" ">= $goal" \
    "$(at_least "$(calc "$parallel / $launcher")" "$goal")"
  row "latency, $protocol: curl one file after another / launcher time" "$(calc "$sequential / $launcher")" "reported" 1
  [ -z "$windows" ] || row "latency, $protocol: curl --parallel time / Windows launcher time" \
    "$(calc "$parallel / $windows")" ">= $goal" "$(at_least "$(calc "$parallel / $windows")" "$goal")"
done < <(bash bench/latency_bench.sh "$build" "$work")

echo "== Fresh install from three addresses, the first at 1/100 of the others' speed"
read -r mirror_fast mirror_slow <<<"$(bash bench/slow_mirror.sh "$build" "$work")"
echo "all three fast ${mirror_fast}s; the first at 1/100 ${mirror_slow}s"
row "slow mirror: update time, first address slow / all fast" "$(calc "$mirror_slow / $mirror_fast")" "<= 1.5" \
  "$(below "$(calc "$mirror_slow / $mirror_fast")" 1.5000001)"

echo "== Players one, two and three releases behind: patches from the publisher's history"
bash bench/delta_history.sh "$build" "$work" >"$work/delta-history.txt"
cat "$work/delta-history.txt"
for behind in 1 2 3; do
  read -r downloaded changed < <(awk -v k="$behind" '$1 == "behind" && $2 == k { print $4, $6 }' "$work/delta-history.txt")
  row "delta history, $behind behind: downloaded / changed bytes" "$(calc "$downloaded / $changed")" "<= 1.5" \
    "$(below "$(calc "$downloaded / $changed")" 1.5000001)"
done
for kept in 3 0; do
  row "delta history: publisher's time, 4th release, $kept kept (s)" \
    "$(awk -v k="$kept" '$1 == "publish" && $2 == k { print $3 }' "$work/delta-history.txt")" "reported" 1
done
row "delta history: disk beyond the tree (MiB)" \
  "$(calc "$(awk '$1 == "history" { print $2 }' "$work/delta-history.txt") / 1048576")" "reported" 1

echo "== Fresh install of $small_files small files"
ln -sfn "$work/tree-small" "$work/serve"
start_nginx "$port"
install=$work/install-small
best_launcher=1e9
for ((r = 0; r < runs; r++)); do
  new_install "$install"
  result=$(run_launcher "$install")
  read -r seconds _ <<<"$result"
  best_launcher=$(min "$best_launcher" "$seconds")
done
cut -f1 "$work/tree-small/new_launcher/checksums.txt" >"$work/small.list"
curl_config "$work/tree-small/new_launcher/checksums.txt" "$base" "$work/by-curl" "$work/curl.cfg"
best_curl=1e9
best_gzip=1e9
for ((r = 0; r < runs; r++)); do
  rm -rf "$work/by-curl"
  start=$(now)
  curl "${curl_tls[@]}" --create-dirs -K "$work/curl.cfg"
  mid=$(now)
  while read -r path; do gzip -dc "$work/by-curl/$path.gz" >"$work/by-curl/$path"; done <"$work/small.list"
  end=$(now)
  best_curl=$(min "$best_curl" "$(calc "$mid - $start")")
  best_gzip=$(min "$best_gzip" "$(calc "$end - $mid")")
done
echo "launcher ${best_launcher}s; curl ${best_curl}s + gzip -dc ${best_gzip}s"
row "install: curl + gzip -dc time / launcher time" "$(calc "($best_curl + $best_gzip) / $best_launcher")" "> 1" \
  "$(awk -v a="$(calc "($best_curl + $best_gzip) / $best_launcher")" 'BEGIN { print (a > 1) }')"
row "install: one curl process's time / launcher time" "$(calc "$best_curl / $best_launcher")" ">= 0.7" \
  "$(at_least "$(calc "$best_curl / $best_launcher")" 0.7)"
per_file=$(calc "($best_launcher - $best_curl) * 1000 / $small_files")
row "install: launcher ms per file above curl's transfer" "$per_file" "<= 0.15" "$(below "$per_file" 0.1500001)"
new_install "$install"
row "install: of that, flushing to the disk (s)" "$(flush_seconds "$install")" "reported" 1

echo "== Check against a plain 64 KiB read loop"
check_row() {  # label folder list prefix
  local out plain check
  out=$("$build/bench/bench_check_tree" "$2" "$3" "$4" 5)
  plain=$(awk '$1 == "plain_seconds" { print $2 }' <<<"$out")
  check=$(awk '$1 == "check_seconds" { print $2 }' <<<"$out")
  echo "$1: read loop ${plain}s, check ${check}s"
  row "check $1: read-loop time / check time" "$(calc "$plain / $check")" ">= 0.8" "$(at_least "$(calc "$plain / $check")" 0.8)"
}
check_row "$small_files small files" "$install" "$work/tree-small/new_launcher/checksums.txt" "Vexmor/Data/d"
rm -rf "$work/by-curl" "$work/tree-small"

echo "== Update of one ${big_mib} MiB file"
ln -sfn "$work/tree-big" "$work/serve"
install=$work/install-big
new_install "$install"
run_launcher "$install" >/dev/null
check_row "one ${big_mib} MiB file" "$install" "$work/tree-big/new_launcher/checksums.txt" "Vexmor/Data/world.pak"

# The installed file becomes an older version: same size, other contents, so the check reads it
# whole. Without a recorded game version the launcher checks every file.
outdate() {  # install file
  printf 'older version' | dd of="$1/$2" bs=1 seek=4096 conv=notrunc status=none
  rm -f "$1/Launcher.ini"
}
best_launcher=1e9
for ((r = 0; r < runs; r++)); do
  outdate "$install" Vexmor/Data/world.pak
  result=$(run_launcher "$install")
  read -r seconds rss <<<"$result"
  best_launcher=$(min "$best_launcher" "$seconds")
done
rss_big=$rss
pipeline() {  # expander: best of the runs of curl | tee >(sha256sum) | expander -dc
  local best=1e9 start end
  for ((r = 0; r < runs; r++)); do
    start=$(now)
    curl "${curl_tls[@]}" "$base/Vexmor/Data/world.pak.gz" | tee >(sha256sum >"$work/world.sum") | "$1" -dc >"$work/world.pak"
    end=$(now)
    best=$(min "$best" "$(calc "$end - $start")")
  done
  rm -f "$work/world.pak"
  echo "$best"
}
best_igzip=$(pipeline igzip)
best_pipe=$(pipeline gzip)
echo "launcher ${best_launcher}s; curl | tee >(sha256sum) | igzip -dc ${best_igzip}s; the same with gzip -dc ${best_pipe}s"
row "update ${big_mib} MiB: igzip pipeline time / launcher time" "$(calc "$best_igzip / $best_launcher")" ">= 1.5" \
  "$(at_least "$(calc "$best_igzip / $best_launcher")" 1.5)"
row "update ${big_mib} MiB: gzip pipeline time / launcher time" "$(calc "$best_pipe / $best_launcher")" ">= 3.5" \
  "$(at_least "$(calc "$best_pipe / $best_launcher")" 3.5)"
outdate "$install" Vexmor/Data/world.pak
row "update ${big_mib} MiB: of that, flushing to the disk (s)" "$(flush_seconds "$install")" "reported" 1

echo "== Repair of the current installation"
best_launcher=1e9
best_cat=1e9
for ((r = 0; r < runs; r++)); do
  result=$(run_launcher "$install" --repair)
  read -r seconds _ <<<"$result"
  best_launcher=$(min "$best_launcher" "$seconds")
  start=$(now)
  cat "$install/Vexmor/Data/world.pak" "$install/Vexmor/Data/music.pak" >/dev/null
  best_cat=$(min "$best_cat" "$(calc "$(now) - $start")")
done
echo "launcher --repair ${best_launcher}s; cat ${best_cat}s"
row "repair ${big_mib} MiB: cat time / launcher time" "$(calc "$best_cat / $best_launcher")" ">= 1.3" \
  "$(at_least "$(calc "$best_cat / $best_launcher")" 1.3)"

echo "== Peak resident memory of the launcher during an update"
outdate "$install" Vexmor/Data/music.pak
result=$(run_launcher "$install")
read -r _ rss_medium <<<"$result"
row "peak RSS, update of a ${medium_mib} MiB file (MiB)" "$(calc "$rss_medium / 1024")" "< 64" "$(below "$rss_medium" 65536)"
row "peak RSS, update of a ${big_mib} MiB file (MiB)" "$(calc "$rss_big / 1024")" "< 64" "$(below "$rss_big" 65536)"

echo "== Delta update of the ${big_mib} MiB file: 1 % changed in scattered blocks, and an insertion"
# Release 3 of world.pak: 160 blocks of 64 KiB (10 MiB) spread over the file get new bytes, and 1 MiB
# is inserted a third of the way in. Published over the served tree, which then holds its patch.
delta_root=$work/game-delta
mkdir -p "$delta_root/Vexmor/Data"
cp "$install/Vexmor/Data/music.pak" "$delta_root/Vexmor/Data/"
world_a=$work/world-a.pak
cp "$install/Vexmor/Data/world.pak" "$world_a"
blocks=160
block_bytes=$((64 << 10))
insert_bytes=$((1 << 20))
changed=$((blocks * block_bytes + insert_bytes))
"$build/bench/bench_game_data" 5 "$changed" >"$work/new-bytes"
cp "$world_a" "$delta_root/Vexmor/Data/world.pak"
bash bench/change_archive.sh "$delta_root/Vexmor/Data/world.pak" "$work/new-bytes" "$blocks" "$block_bytes" \
  "$insert_bytes"
rm -f "$work/new-bytes"
# The new version is 1 MiB over the publisher's default limit for patches (1 GiB): raised for it.
"$build/vexmor-publish" build --legacy-layout --root "$delta_root" --out "$work/tree-big" --game-version 3 \
  --key demo/keys/demo-signing-1.pem --max-delta-size $(((big_mib + 64) << 20)) >/dev/null 2>"$work/delta-publish.err" ||
  { cat "$work/delta-publish.err" >&2; exit 1; }
patch_seconds=$(sed -n 's/.*Making patches 100.0%.* \([0-9.]*\) s$/\1/p' "$work/delta-publish.err" | tail -n 1)
field() {  # list column: the column of world.pak's line
  awk -F'\t' -v column="$2" '$1 == "Vexmor/Data/world.pak" { print $column }' "$work/tree-big/new_launcher/$1"
}
new_size=$(field checksums.txt 2)
new_crc=$(field checksums.txt 4)
patch_size=$(field deltas.txt 4)
patch_file=$work/tree-big/new_launcher/deltas/Vexmor/Data/world.pak.$(field deltas.txt 3).zst
new_gz=$(stat -c %s "$work/tree-big/new_launcher/files/Vexmor/Data/world.pak.gz")
rm -rf "$delta_root"

# The launcher's update through the patch: its time, the bytes nginx sent it, and its anonymous
# memory, sampled every 10 ms.
: >"$work/nginx/access.log"
start=$(now)
"$install/vexmor-launcher" --headless --yes >"$work/delta.log" 2>&1 &
launcher_pid=$!
peak_anon=0
while kill -0 "$launcher_pid" 2>/dev/null; do
  anon=$(awk '/^RssAnon:/ { print $2 }' "/proc/$launcher_pid/status" 2>/dev/null || true)
  [ -n "$anon" ] && [ "$anon" -gt "$peak_anon" ] && peak_anon=$anon
  sleep 0.01
done
wait "$launcher_pid" || { echo "compare.sh: the delta update failed:" >&2; tail -20 "$work/delta.log" >&2; exit 1; }
delta_seconds=$(calc "$(now) - $start")
sleep 0.2  # nginx logs a response once it is sent
delta_bytes=$(awk '$1 ~ /\/(files|deltas)\// { sum += $3 } END { print sum + 0 }' "$work/nginx/access.log")
grep -q "/deltas/" "$work/nginx/access.log" || { echo "compare.sh: the update fetched no patch" >&2; exit 1; }
# The same update from the whole .gz: release 2 back in place, the delta list out of reach.
cp "$world_a" "$install/Vexmor/Data/world.pak"
rm -f "$install/Launcher.ini"
mv "$work/tree-big/new_launcher/deltas.txt" "$work/deltas.txt"
: >"$work/nginx/access.log"
result=$(run_launcher "$install")
read -r full_seconds _ <<<"$result"
sleep 0.2
full_bytes=$(awk '$1 ~ /\/(files|deltas)\// { sum += $3 } END { print sum + 0 }' "$work/nginx/access.log")
mv "$work/deltas.txt" "$work/tree-big/new_launcher/deltas.txt"
apply=$("$build/bench/bench_delta_apply" "$world_a" "$patch_file" "$new_size" "$new_crc" "$(field deltas.txt 6)" "$work")
rm -f "$world_a"
apply_rate=$(awk '$1 == "apply_mb_per_second" { print $2 }' <<<"$apply")
apply_anon=$(awk '$1 == "peak_anon_kib" { print $2 }' <<<"$apply")
echo "changed ${changed} bytes; patch ${patch_size} bytes, world.pak.gz ${new_gz} bytes; fetched ${delta_bytes} bytes" \
  "through the patch in ${delta_seconds}s, ${full_bytes} bytes as the .gz in ${full_seconds}s"
row "delta ${big_mib} MiB: downloaded bytes / changed bytes" "$(calc "$delta_bytes / $changed")" "<= 1.2" \
  "$(below "$(calc "$delta_bytes / $changed")" 1.2000001)"
row "delta ${big_mib} MiB: downloaded, patch / whole .gz (%)" "$(calc "100 * $delta_bytes / $full_bytes")" "reported" 1
row "delta ${big_mib} MiB: update time, whole .gz / patch" "$(calc "$full_seconds / $delta_seconds")" "reported" 1
row "delta ${big_mib} MiB: apply rate (MB/s of output)" "$apply_rate" ">= 300" "$(at_least "$apply_rate" 300)"
row "delta ${big_mib} MiB: anonymous memory of the apply (MiB)" "$(calc "$apply_anon / 1024")" "< 64" \
  "$(below "$apply_anon" 65536)"
row "delta ${big_mib} MiB: launcher's peak anonymous memory (MiB)" "$(calc "$peak_anon / 1024")" "< 64" \
  "$(below "$peak_anon" 65536)"
row "delta ${big_mib} MiB: publisher's patch time (s)" "${patch_seconds:-?}" "reported" 1

echo "== The running launcher's window (Xvfb, 1920x1080)"
# The installation is current now: the window's update run ends quickly and the launcher idles.
exec 4>"$work/xvfb.display"
Xvfb -displayfd 4 -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/xvfb.display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$work/xvfb.display")
start=$(now)
"$install/vexmor-launcher" >"$work/window.log" 2>&1 &
launcher_pid=$!
# Polled every 10 ms: xdotool's own --sync waits half a second between looks.
for _ in $(seq 3000); do
  xdotool search --onlyvisible --pid "$launcher_pid" >/dev/null 2>&1 && break
  sleep 0.01
done
shown=$(now)
sleep 5
ticks() { awk '{ print $14 + $15 }' "/proc/$launcher_pid/stat"; }
t0=$(ticks)
sleep 10
t1=$(ticks)
kill "$launcher_pid" "$xvfb_pid"
wait "$launcher_pid" "$xvfb_pid" 2>/dev/null || true
idle=$(calc "($t1 - $t0) * 100 / $(getconf CLK_TCK) / 10")
row "window: idle CPU, % of one core" "$idle" "< 1" "$(below "$idle" 1)"
row "window: start to the window shown (ms)" "$(calc "($shown - $start) * 1000")" "reported" 1
compose=$("$build/bench/bench_scene" --benchmark_filter='BM_ComposeDownloadScene/1080' --benchmark_format=csv 2>/dev/null |
  awk -F, '/BM_ComposeDownloadScene/ { print $3 }')
row "window: compose one 1920x1080 frame (ms)" "$(calc "$compose")" "reported" 1

echo
echo "Results ($(nproc) CPUs, $(date -u +%Y-%m-%dT%H:%MZ))"
printf '%s\n' "${results[@]}"

#!/usr/bin/env bash
# End to end with the web server operators use: Debian's nginx, configured by
# deploy/nginx/update-address.conf with its placeholders filled in, serves a tree of the build's
# publisher on the three demo addresses, and the headless launcher installs from it over HTTP/2,
# updates to a second release through a patch, and continues a download a killed launcher left.
#   nginx-e2e.sh SOURCES LAUNCHER PUBLISH
# LAUNCHER is vexmor-launcher-testconfig (the demo addresses, keys and authority built in).
set -euo pipefail
sources=$1 launcher=$2 publish=$3
# Below the system's temporary folder, open to all: when the tests run as root, nginx's workers
# read the tree as an unprivileged user.
dir=$(mktemp -d "${TMPDIR:-/tmp}/vexmor-nginx-e2e-XXXXXX")
chmod 755 "$dir"
# shellcheck source=tests/deploy/nginx-lib.sh
. "$(dirname "$0")/nginx-lib.sh"
trap 'nginx_finish "$dir"/*.log' EXIT

tree=$dir/tree

# Deterministic bytes: AES-128-CTR over zeros, one stream per seed.
random_bytes() {  # seed count
  head -c "$2" /dev/zero | openssl enc -aes-128-ctr -nosalt -K 5665786d6f7244656d6f576f726c6421 -iv "$(printf '%032x' "$1")"
}
# world.pak does not compress: its .gz (6 MiB) is a large file, downloaded into a .gz on disk.
random_bytes 1 $((6 << 20)) >"$dir/world-1.pak"
make_release() {  # version
  local game=$dir/game
  rm -rf "$game"
  mkdir -p "$game/Vexmor/data"
  printf '#!/bin/sh\n' >"$game/Vexmor/VexmorGame.exe"
  printf 'release %s\n' "$1" >"$game/Vexmor/release.txt"
  # Names that a URL carries only percent-encoded: nginx decodes them to the uploaded names.
  printf 'map %s\n' "$1" >"$game/Vexmor/data/My Map #1 100%.txt"
  printf 'carte %s\n' "$1" >"$game/Vexmor/data/carte été.txt"
  cp "$dir/world-1.pak" "$game/Vexmor/data/world.pak"
  if [ "$1" = 2 ]; then
    # 64 KiB of the large file change: the patch is far smaller than the file's .gz.
    random_bytes 2 65536 | dd of="$game/Vexmor/data/world.pak" bs=64K seek=40 conv=notrunc status=none
    printf 'new in release 2\n' >"$game/Vexmor/data/added.txt"
  fi
  # The layout by listed path, which launchers of before the content-named one read (the content-named
  # layout is served in upload-order-e2e.sh).
  "$publish" build --root "$game" --out "$tree" --game-version "$1" --key "$sources/demo/keys/demo-signing-1.pem" \
    --news "$sources/demo/news.txt" --legacy-layout >>"$dir/publish.log" 2>&1 ||
    { fail "publishing release $1 failed"; exit 1; }
}
make_release 1

nginx_configure "$tree"
checkpoint
nginx_start

# --- What the configuration promises, one request each: status, and a header that must be there.
touch "$tree/new_launcher/files/Vexmor/data/.world.pak.gz.upload"
gz_size=$(stat -c %s "$tree/new_launcher/files/Vexmor/data/world.pak.gz")
etag=$(curl -sf "${ca[@]}" -o /dev/null -D - "${addresses[0]}/new_launcher/files/Vexmor/data/world.pak.gz" |
  tr -d '\r' | sed -n 's/^etag: //Ip')
[ -n "$etag" ] || fail "a game file has no ETag"
while IFS='|' read -r what address path options status header; do
  # shellcheck disable=SC2086  # the options are words
  got=$(curl -s "${ca[@]}" --http2 $options -o /dev/null -D "$dir/headers" \
    -w '%{http_code} %{http_version}' "$address$path" 2>&1 || true)
  [ "$got" = "$status 2" ] || fail "$what: got status and HTTP version '$got', expected '$status 2'"
  [ -z "$header" ] || tr -d '\r' <"$dir/headers" | grep -qi "^$header" ||
    fail "$what: no header '$header' in: $(tr -d '\r' <"$dir/headers" | tr '\n' ' ')"
done <<CASES
the probe is revalidated at every use|${addresses[0]}|/cdn_status.txt||200|cache-control: no-cache, no-transform
the release document, below the bucket path|${addresses[1]}|/new_launcher/latest.txt||200|cache-control: no-cache
a signature|${addresses[2]}|/new_launcher/latest.sig||200|cache-control: no-cache
documents are opaque bytes, not text to re-encode|${addresses[0]}|/new_launcher/checksums.txt||200|content-type: application/octet-stream
the patch list a release lacks is not kept missing|${addresses[0]}|/new_launcher/deltas.txt||404|cache-control: no-store
a game file not uploaded yet is not kept missing|${addresses[0]}|/new_launcher/files/Vexmor/data/next.pak.gz||404|cache-control: no-store
a patch not uploaded yet is not kept missing|${addresses[1]}|/new_launcher/deltas/Vexmor/data/world.pak.0A1B2C3D.zst||404|cache-control: no-store
an object not uploaded yet is not kept missing|${addresses[2]}|/new_launcher/objects/$(printf '%064d' 0).gz||404|cache-control: no-store
a signature not uploaded yet is not kept missing|${addresses[0]}|/new_launcher/signatures/$(printf '%064d' 0).sig||404|cache-control: no-store
a name with a blank, a hash and a percent sign, encoded|${addresses[1]}|/new_launcher/files/Vexmor/data/My%20Map%20%231%20100%25.txt.gz||200|cache-control: public
a game file may be cached, then revalidated|${addresses[0]}|/new_launcher/files/Vexmor/data/world.pak.gz||200|cache-control: public, max-age=300, must-revalidate, no-transform
a game file carries its modification time|${addresses[1]}|/new_launcher/files/Vexmor/data/world.pak.gz||200|last-modified:
an unchanged game file is revalidated without its body|${addresses[0]}|/new_launcher/files/Vexmor/data/world.pak.gz|-H If-None-Match:$etag|304|
a range request is answered with that range|${addresses[0]}|/new_launcher/files/Vexmor/data/world.pak.gz|-r 100-199|206|content-range: bytes 100-199/$gz_size
several ranges get the whole file|${addresses[0]}|/new_launcher/files/Vexmor/data/world.pak.gz|-r 0-9,20-29|200|
no folder is listed|${addresses[0]}|/new_launcher/files/Vexmor/||403|
an upload's temporary is never served|${addresses[2]}|/new_launcher/files/Vexmor/data/.world.pak.gz.upload||404|cache-control: no-store
the bucket's host serves nothing beside the bucket|https://127.0.0.1:18442|/cdn_status.txt||404|cache-control: no-store
CASES
rm "$tree/new_launcher/files/Vexmor/data/.world.pak.gz.upload"
checkpoint

# --- The launcher against it.
audit() {  # release: every address read as the launcher reads it, every file fetched and digested
  "$publish" audit --url "${addresses[0]}" --url "${addresses[1]}" --url "${addresses[2]}" \
    --public "$sources/demo/keys/demo-signing-1.pub.pem" --ca "$tls/demo-ca.pem" >"$dir/audit-$1.log" 2>&1 ||
    fail "the audit of release $1 found problems"
}
new_install() {  # folder
  mkdir -p "$1"
  cp "$launcher" "$1/vexmor-launcher"
}
run_launcher() {  # folder label [option...]: one headless run that must update the folder
  local folder=$1 label=$2 status=0
  shift 2
  : >"$dir/nginx/access.log"
  timeout 60 "$folder/vexmor-launcher" --headless --yes "$@" </dev/null >"$dir/$label.log" 2>&1 || status=$?
  sleep 0.2  # nginx logs a response once it is sent
  [ "$status" = 0 ] || fail "$label: the launcher ended with status $status"
  grep -qxF "All files have been successfully updated!" "$dir/$label.log" || fail "$label: the folder was not updated"
  diff -r --exclude=vexmor-launcher --exclude=Launcher.ini --exclude='Launcher.log*' --exclude='Launcher*.lock' "$dir/game" "$folder" >&2 ||
    fail "$label: the folder differs from the published game"
  local requests other
  requests=$(wc -l <"$dir/nginx/access.log")
  other=$(awk '$8 != "HTTP/2.0\""' "$dir/nginx/access.log")
  [ "$requests" -gt 0 ] && [ -z "$other" ] || fail "$label: requests other than HTTP/2 (of $requests): $other"
  # The combined log format ends with the quoted User-Agent.
  other=$(awk -F'"' -v agent="$user_agent" '$6 != agent' "$dir/nginx/access.log")
  [ -z "$other" ] || fail "$label: requests without the User-Agent '$user_agent': $other"
}
# The requests of the last run for a path: status and body bytes, one line each.
answers() {  # path
  awk -v path="$1" '$7 == path { print $9, $10 }' "$dir/nginx/access.log"
}
world_gz=/new_launcher/files/Vexmor/data/world.pak.gz
user_agent="Vexmor-Launcher/$("$launcher" --version) ($(uname -s); $(uname -m))"

audit 1
install=$dir/install
new_install "$install"
run_launcher "$install" "fresh install"
[ "$(answers "$world_gz")" = "200 $gz_size" ] || fail "fresh install: world.pak.gz was answered '$(answers "$world_gz")'"
checkpoint

# Release 2 over the served tree (the publisher exchanges it in one step): the patch of world.pak
# replaces its .gz.
make_release 2
audit 2
run_launcher "$install" "update"
grep -q ' /new_launcher/deltas/Vexmor/data/world\.pak\.[0-9A-F]*\.zst HTTP/2.0" 200 ' "$dir/nginx/access.log" ||
  fail "update: world.pak did not come as a patch"
[ -z "$(answers "$world_gz")" ] || fail "update: world.pak.gz was fetched besides its patch"
checkpoint

# A launcher killed while it downloads world.pak.gz into a fresh folder (slowed down, so that it
# is caught midway) leaves the .gz; the next start asks for the rest of it with a range request.
gz_size=$(stat -c %s "$tree$world_gz")
resumed=$dir/install-resumed
new_install "$resumed"
"$resumed/vexmor-launcher" --headless --yes --limit-rate 512 </dev/null >"$dir/killed.log" 2>&1 &
killed=$!
partial=$resumed/Vexmor/data/world.pak.gz
for _ in $(seq 300); do
  [ "$(stat -c %s "$partial" 2>/dev/null || echo 0)" -ge $((1 << 20)) ] && break
  kill -0 "$killed" 2>/dev/null || break
  sleep 0.1
done
kill -KILL "$killed" 2>/dev/null || true
wait "$killed" 2>/dev/null || true
kept=$(stat -c %s "$partial" 2>/dev/null || echo 0)
[ "$kept" -ge $((1 << 20)) ] && [ "$kept" -lt "$gz_size" ] ||
  fail "the killed launcher left $kept bytes of world.pak.gz ($gz_size), not part of it"
checkpoint
run_launcher "$resumed" "resumed download"
[ "$(answers "$world_gz")" = "206 $((gz_size - kept))" ] ||
  fail "resumed download: world.pak.gz was answered '$(answers "$world_gz")', not 206 with its last $((gz_size - kept)) bytes"
exit "$failed"

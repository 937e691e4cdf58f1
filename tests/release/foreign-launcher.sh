#!/usr/bin/env bash
# An operator's own launcher, built by the command operators are given (scripts/build-launcher.sh)
# with values that are not the demo's: addresses on another loopback host, fresh signing keys, a
# private authority of its own and another version. It must carry that version, name it in its
# requests, install a release signed with its keys from nginx serving its addresses, and refuse one
# signed with the demo's keys.
#   foreign-launcher.sh
# Builds build/release; nginx listens on 127.0.0.2, ports 18441-18443.
set -euo pipefail
sources=$(cd "$(dirname "$0")/../.." && pwd)
# Open to all: when the test runs as root, nginx's workers read the tree as an unprivileged user.
dir=$(mktemp -d "${TMPDIR:-/tmp}/vexmor-foreign-XXXXXX")
chmod 755 "$dir"
nginx_host=127.0.0.2
values=$dir/values
nginx_ca=$values/ca.pem nginx_cert=$values/server.pem nginx_key=$values/server.key
# shellcheck source=tests/deploy/nginx-lib.sh
. "$sources/tests/deploy/nginx-lib.sh"
trap 'nginx_finish "$dir"/*.log' EXIT

# --- The operator's values.
mkdir -p "$values"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Foreign Games test authority" \
  -keyout "$values/ca.key" -out "$values/ca.pem" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=$nginx_host" -keyout "$values/server.key" -out "$values/server.csr" 2>/dev/null
openssl x509 -req -in "$values/server.csr" -CA "$values/ca.pem" -CAkey "$values/ca.key" -CAcreateserial -days 2 \
  -extfile <(printf "subjectAltName=IP:%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n" "$nginx_host") \
  -out "$values/server.pem" 2>/dev/null
for n in 1 2; do
  openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$values/signing-$n.pem" 2>/dev/null
  openssl pkey -in "$values/signing-$n.pem" -pubout -out "$values/signing-$n.pub.pem"
done
version=4321

# --- The documented command, run from another folder with relative file names.
(cd "$values" && bash "$sources/scripts/build-launcher.sh" \
  --addresses "${addresses[0]};${addresses[1]};${addresses[2]}" \
  --keys "signing-1.pub.pem;signing-2.pub.pem" --ca ca.pem --version "$version") >"$dir/build.log" 2>&1 ||
  { fail "the documented build command failed"; exit 1; }
launcher=$sources/build/release/vexmor-launcher
publish=$sources/build/release/vexmor-publish
[ "$("$launcher" --version)" = "$version" ] || fail "the launcher says it is version '$("$launcher" --version)', not $version"
grep -a -q "VEXMOR-LAUNCHER-VERSION:$version" "$launcher" || fail "the launcher carries no version mark $version"
checkpoint

# --- A release signed with the operator's key, served by nginx on the operator's addresses.
game=$dir/game
mkdir -p "$game/Vexmor/data"
printf '#!/bin/sh\n' >"$game/Vexmor/VexmorGame.exe"
head -c 300000 /dev/urandom >"$game/Vexmor/data/world.pak"
publish_with() {  # key tree
  "$publish" build --root "$game" --out "$2" --game-version 1 --key "$1" >>"$dir/publish.log" 2>&1 ||
    { fail "publishing with $1 failed"; exit 1; }
}
run_launcher() {  # label: one headless run in a fresh folder; its status
  local folder=$dir/$1 status=0
  mkdir -p "$folder"
  cp "$launcher" "$folder/vexmor-launcher"
  timeout 60 "$folder/vexmor-launcher" --headless --yes </dev/null >"$dir/$1.log" 2>&1 || status=$?
  return "$status"
}
publish_with "$values/signing-1.pem" "$dir/tree"
nginx_configure "$dir/tree"
checkpoint
nginx_start

run_launcher install || fail "the launcher did not install the operator's release (status $?)"
grep -qxF "All files have been successfully updated!" "$dir/install.log" || fail "the folder was not updated"
cmp -s "$game/Vexmor/data/world.pak" "$dir/install/Vexmor/data/world.pak" || fail "world.pak differs from the published one"
grep -q "\"Vexmor-Launcher/$version (Linux; [^)]*)\"\$" "$dir/nginx/access.log" ||
  fail "the requests do not name the launcher's version: $(tail -n 1 "$dir/nginx/access.log")"
checkpoint

# The same release signed with the demo's key is no release to it.
rm -rf "$dir/tree"
publish_with "$sources/demo/keys/demo-signing-1.pem" "$dir/tree"
if run_launcher refused; then fail "the launcher accepted a release signed with the demo's key"; fi
[ ! -e "$dir/refused/Vexmor/data/world.pak" ] || fail "the launcher installed a release signed with the demo's key"
exit "$failed"

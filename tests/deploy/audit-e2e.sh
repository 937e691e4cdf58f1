#!/usr/bin/env bash
# vexmor-publish audit against nginx: configured by deploy/, every address is sound and served as
# launchers and caches need, with no warning; configured wrongly (HTTP/1.1 only, no ranges,
# compression on the fly, documents cached for a day, 404s that caches keep), the data is still
# sound and each fault is named, in the --json output operators monitor.
#   audit-e2e.sh SOURCES PUBLISH
set -euo pipefail
sources=$1 publish=$2
dir=$(mktemp -d "${TMPDIR:-/tmp}/vexmor-audit-e2e-XXXXXX")
chmod 755 "$dir"
# shellcheck source=tests/deploy/nginx-lib.sh
. "$(dirname "$0")/nginx-lib.sh"
trap 'nginx_finish "$dir"/*.json' EXIT

tree=$dir/tree
mkdir -p "$dir/game/Vexmor/data"
printf '#!/bin/sh\n' >"$dir/game/Vexmor/VexmorGame.exe"
# Text that compresses well: a server compressing on the fly does so with it.
for i in $(seq 2000); do echo "line $i of the map"; done >"$dir/game/Vexmor/data/My Map #1.txt"
"$publish" build --root "$dir/game" --out "$tree" --game-version 1 --key "$sources/demo/keys/demo-signing-1.pem" \
  >"$dir/publish.log" 2>&1 || { fail "publishing failed"; exit 1; }

audit() {  # label: the audit's JSON into $dir/label.json; its exit status must be 0
  "$publish" audit --json --url "${addresses[0]}" --url "${addresses[1]}" --url "${addresses[2]}" \
    --public "$sources/demo/keys/demo-signing-1.pub.pem" --ca "$tls/demo-ca.pem" >"$dir/$1.json" 2>/dev/null ||
    fail "$1: the audit found problems (exit status $?)"
}
# Whether every address's warnings in a JSON output name each of the texts.
warnings_name() {  # json text...
  python3 - "$@" <<'PY'
import json, sys
report = json.load(open(sys.argv[1]))
texts = sys.argv[2:]
ok = report["sound"] and len(report["addresses"]) == 3
for address in report["addresses"]:
    ok = ok and address["sound"] and not address["problems"] and address["files_sound"] == address["files_listed"] == 2
    for text in texts:
        if not any(text in warning for warning in address["warnings"]):
            print(f"{address['url']}: no warning with '{text}'", file=sys.stderr)
            ok = False
    if not texts and address["warnings"]:
        print(f"{address['url']}: warnings {address['warnings']}", file=sys.stderr)
        ok = False
sys.exit(0 if ok else 1)
PY
}

# --- As deploy/ configures it: sound, over HTTP/2, nothing to warn about.
nginx_configure "$tree"
nginx_start
audit good
warnings_name "$dir/good.json" || fail "the configuration of deploy/ is warned about"
python3 -c 'import json,sys; sys.exit(any(a["http_version"] != "2" for a in json.load(open(sys.argv[1]))["addresses"]))' \
  "$dir/good.json" || fail "an address of deploy/'s configuration does not answer over HTTP/2"
nginx_stop

# --- The same tree, served wrongly.
for conf in "$dir"/nginx/address-*.conf; do
  sed -i -e 's/ ssl http2;/ ssl;/' -e 's/max_ranges 1;/max_ranges 0;/' \
    -e 's/gzip off;/gzip on; gzip_types *; gzip_min_length 1;/' \
    -e 's/add_header Cache-Control "no-cache, no-transform" always;/add_header Cache-Control "public, max-age=86400";/' \
    -e '/error_page 404 @missing;/d' "$conf"
done
nginx_start
audit misconfigured
warnings_name "$dir/misconfigured.json" "over HTTP/1.1 only" "request for its first byte is answered with status 200" \
  "new_launcher/latest.txt is compressed on the fly" ".gz is compressed on the fly" \
  "new_launcher/latest.txt may be kept by caches without asking again" "missing file's 404" ||
  fail "the faults of a wrong configuration are not each named"
exit "$failed"

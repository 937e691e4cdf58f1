#!/usr/bin/env bash
# The Linux-side HTTPS server of the Windows toolchain test, started and stopped as a ctest fixture.
#   https-server.sh start FOLDER FIXTURES   serves FOLDER on 127.0.0.1, a free port written to FOLDER/port
#   https-server.sh stop FOLDER
# FOLDER gets a text, its gzip, its RSA-SHA256 signature by fixtures/keys/trusted-1 and its SHA-256,
# and the public key and authorities the test program needs.
set -euo pipefail
action=$1 dir=$2

if [ "$action" = stop ]; then
  if [ -f "$dir/pid" ]; then
    kill "$(cat "$dir/pid")" 2>/dev/null || true  # already gone: nothing to stop
    rm -f "$dir/pid"
  fi
  exit 0
fi

fixtures=$3
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"
seq 1 200000 >payload.txt
gzip -9 -n -c payload.txt >payload.gz
openssl dgst -sha256 -sign "$fixtures/keys/trusted-1.pem" -out payload.sig payload.txt
sha256sum payload.txt | cut -d' ' -f1 >payload.sha256
cp "$fixtures/keys/trusted-1.pub.pem" signer.pub.pem
cp "$fixtures/tls/test-ca.pem" "$fixtures/tls/untrusted-ca.pem" .

# Its output goes to a file: a child holding ctest's pipe open would keep ctest waiting. A run cut
# short before the stop leaves it running for a quarter of an hour at most.
timeout 900 openssl s_server -WWW -accept 127.0.0.1:0 -cert "$fixtures/tls/server.pem" \
  -key "$fixtures/tls/server.key" </dev/null >server.log 2>&1 &
echo $! >pid
for _ in $(seq 100); do
  port=$(sed -n 's/^ACCEPT 127\.0\.0\.1:\([0-9]*\)$/\1/p' server.log)
  if [ -n "$port" ]; then
    echo "$port" >port
    exit 0
  fi
  sleep 0.1
done
echo "https-server.sh: the server did not start:" >&2
cat server.log >&2
exit 1

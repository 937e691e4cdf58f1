#!/usr/bin/env bash
# End to end on Windows: the headless launcher under wine64 installs the demo game from Debian's
# nginx, configured as operators configure it (deploy/nginx/update-address.conf), on the three demo
# addresses, and every request it sent came over HTTP/2. Runs inside scripts/windows/wine-desktop.sh,
# whose Wine session has a server of its own, which makes the sockets of Windows programs.
#   http2-e2e.sh SOURCES TOOLS LAUNCHER_DIR
# TOOLS holds the Linux build's vexmor-publish; LAUNCHER_DIR holds Vexmor.exe and Vexmor.com.
set -euo pipefail
sources=$1 tools=$2 launcher=$3
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$nginx_bin" ] || { echo "http2-e2e.sh: nginx is missing (scripts/install-deps.sh installs nginx-light)" >&2; exit 1; }

# Below the system's temporary folder, open to all: when the tests run as root, nginx's workers
# read the tree as an unprivileged user.
dir=$(mktemp -d "${TMPDIR:-/tmp}/vexmor-http2-e2e-XXXXXX")
chmod 755 "$dir"
nginx_pid=
finish() {
  [ -z "$nginx_pid" ] || { kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; }
  rm -rf "$dir"
}
trap finish EXIT

bash "$sources/demo/make-demo-game.sh" "$dir/game" >/dev/null
"$tools/vexmor-publish" build --root "$dir/game" --out "$dir/tree" --game-version 1 \
  --key "$sources/demo/keys/demo-signing-1.pem" --news "$sources/demo/news.txt" >"$dir/publish.log" 2>&1 ||
  { cat "$dir/publish.log" >&2; exit 1; }

tls=$sources/demo/tls
mkdir -p "$dir/nginx"
includes=
for position in 1 2 3; do
  path=
  [ "$position" = 2 ] && path=/vexmor-bucket
  sed -e "s|@LISTEN@|127.0.0.1:$((18440 + position))|" -e "s|@SERVER_NAME@|127.0.0.1|" \
    -e "s|@CERTIFICATE@|$tls/demo-server.pem|" -e "s|@CERTIFICATE_KEY@|$tls/demo-server.key|" \
    -e "s|@PATH@|$path|g" -e "s|@TREE@|$dir/tree|g" "$sources/deploy/nginx/update-address.conf" \
    >"$dir/nginx/address-$position.conf"
  includes+="  include $dir/nginx/address-$position.conf;"$'\n'
done
cat >"$dir/nginx/nginx.conf" <<CONF
worker_processes 1;
error_log $dir/nginx/error.log;
pid $dir/nginx/nginx.pid;
events { worker_connections 64; }
http {
  log_format protocol '\$server_protocol \$status \$request_uri';
  access_log $dir/nginx/access.log protocol;
  client_body_temp_path $dir/nginx/body;
  proxy_temp_path $dir/nginx/proxy;
  fastcgi_temp_path $dir/nginx/fastcgi;
  uwsgi_temp_path $dir/nginx/uwsgi;
  scgi_temp_path $dir/nginx/scgi;
$includes}
CONF

# The demo addresses may be held for a moment by servers of a test that just ended.
serving() {
  local address
  for address in https://127.0.0.1:18441 https://127.0.0.1:18442/vexmor-bucket https://127.0.0.1:18443; do
    curl -sf --cacert "$tls/demo-ca.pem" "$address/cdn_status.txt" >/dev/null || return 1
  done
}
for _ in $(seq 20); do
  "$nginx_bin" -p "$dir/nginx" -c "$dir/nginx/nginx.conf" -e "$dir/nginx/error.log" -g 'daemon off;' \
    </dev/null >>"$dir/nginx.log" 2>&1 &
  nginx_pid=$!
  for _ in $(seq 50); do serving && break; kill -0 "$nginx_pid" 2>/dev/null || break; sleep 0.1; done
  serving && break
  kill "$nginx_pid" 2>/dev/null || true
  wait "$nginx_pid" 2>/dev/null || true
  nginx_pid=
  sleep 1
done
[ -n "$nginx_pid" ] || { echo "http2-e2e.sh: nginx did not serve the demo addresses" >&2; cat "$dir/nginx/error.log" >&2; exit 1; }
: >"$dir/nginx/access.log"  # the checks above were curl's

mkdir -p "$dir/install"
cp "$launcher/Vexmor.exe" "$launcher/Vexmor.com" "$dir/install/"
status=0
"$WINELOADER" "$dir/install/Vexmor.com" --headless --yes </dev/null >"$dir/run.txt" 2>&1 || status=$?
tr -d '\r' <"$dir/run.txt"
failed=0
[ "$status" -eq 0 ] || { echo "http2-e2e.sh: the launcher ended with status $status" >&2; failed=1; }
diff -r --exclude=Vexmor.exe --exclude=Vexmor.com --exclude=Launcher.ini --exclude='Launcher.log*' \
  --exclude='Launcher*.lock' "$dir/game" "$dir/install" >&2 ||
  { echo "http2-e2e.sh: the installed folder differs from the published game" >&2; failed=1; }
sleep 0.2  # nginx logs a response once it is sent
files=$(grep -c ' /new_launcher/objects/[0-9a-f]*\.gz$' "$dir/nginx/access.log" || true)  # named by their digest
other=$(grep -vc '^HTTP/2.0 ' "$dir/nginx/access.log" || true)
echo "http2-e2e.sh: $(wc -l <"$dir/nginx/access.log") requests, $files of them game files, $other not over HTTP/2"
[ "$files" -gt 0 ] || { echo "http2-e2e.sh: no game file was requested" >&2; failed=1; }
[ "$other" -eq 0 ] || { echo "http2-e2e.sh: requests not over HTTP/2:" >&2; grep -v '^HTTP/2.0 ' "$dir/nginx/access.log" >&2; failed=1; }
exit "$failed"

# Sourced by the nginx tests: Debian's nginx, configured by deploy/nginx/update-address.conf with
# its placeholders filled in, on the three demo addresses. The sourcing script sets `sources` (the
# source folder) and `dir` (its work folder, open to all: when the tests run as root, nginx's
# workers read the tree as an unprivileged user), and ends with `trap 'nginx_finish LOG...' EXIT`.
# An operator's own addresses take the demo's ports and paths on another loopback host: the
# sourcing script then also sets nginx_host and the PEM files nginx_ca, nginx_cert and nginx_key.
# A failure is noted and the test goes on, so that it names every fault it finds; a checkpoint
# stops it when what follows builds on what failed.
failed=0
fail() {
  echo "$(basename "$0"): $*" >&2
  failed=1
}
checkpoint() { [ "$failed" = 0 ] || exit 1; }

nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$nginx_bin" ] || { echo "$0: nginx is missing (scripts/install-deps.sh installs nginx-light)" >&2; exit 1; }
tls=$sources/demo/tls
nginx_host=${nginx_host:-127.0.0.1}
nginx_cert=${nginx_cert:-$tls/demo-server.pem}
nginx_key=${nginx_key:-$tls/demo-server.key}
ca=(--cacert "${nginx_ca:-$tls/demo-ca.pem}")
addresses=("https://$nginx_host:18441" "https://$nginx_host:18442/vexmor-bucket" "https://$nginx_host:18443")
nginx_pid=

# The configuration as an operator fills it in, once per address, serving TREE; the bucket address
# also gets the line that keeps the rest of its host out of the address.
nginx_configure() {  # tree
  local tree=$1 includes= position path conf
  mkdir -p "$dir/nginx"
  for position in 1 2 3; do
    path=
    [ "$position" = 2 ] && path=/vexmor-bucket
    conf=$dir/nginx/address-$position.conf
    sed -e "s|@LISTEN@|$nginx_host:$((18440 + position))|" -e "s|@SERVER_NAME@|$nginx_host|" \
      -e "s|@CERTIFICATE@|$nginx_cert|" -e "s|@CERTIFICATE_KEY@|$nginx_key|" \
      -e "s|@PATH@|$path|g" -e "s|@TREE@|$tree|g" "$sources/deploy/nginx/update-address.conf" >"$conf"
    [ -n "$path" ] && sed -i 's|#location / { return 404; }|location / { return 404; }|' "$conf"
    if sed 's/#.*//' "$conf" | grep '@[A-Z_]*@' >&2; then fail "placeholders left unfilled in $conf"; fi
    includes+="  include $conf;"$'\n'
  done
  cat >"$dir/nginx/nginx.conf" <<CONF
worker_processes 1;
error_log $dir/nginx/error.log;
pid $dir/nginx/nginx.pid;
events { worker_connections 64; }
http {
  access_log $dir/nginx/access.log;
  client_body_temp_path $dir/nginx/body;
  proxy_temp_path $dir/nginx/proxy;
  fastcgi_temp_path $dir/nginx/fastcgi;
  uwsgi_temp_path $dir/nginx/uwsgi;
  scgi_temp_path $dir/nginx/scgi;
$includes}
CONF
}

# The demo addresses may be held for a moment by servers of a test that just ended: nginx is
# started again until it serves all three. Its output goes to a file: a child holding ctest's pipe
# open would keep ctest waiting.
serving() {
  local address
  for address in "${addresses[@]}"; do curl -sf "${ca[@]}" "$address/cdn_status.txt" >/dev/null || return 1; done
}
nginx_start() {
  for _ in $(seq 20); do
    "$nginx_bin" -p "$dir/nginx" -c "$dir/nginx/nginx.conf" -e "$dir/nginx/error.log" -g 'daemon off;' \
      </dev/null >>"$dir/nginx.log" 2>&1 &
    nginx_pid=$!
    for _ in $(seq 50); do
      serving && break
      kill -0 "$nginx_pid" 2>/dev/null || break
      sleep 0.1
    done
    serving && break
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
    nginx_pid=
    sleep 1
  done
  [ -n "$nginx_pid" ] || { fail "nginx did not serve ${addresses[*]}"; exit 1; }
}

nginx_stop() {
  [ -z "$nginx_pid" ] || { kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; }
  nginx_pid=
}
# Stops nginx, shows the end of nginx's error log and of each LOG when the test failed, and removes
# the work folder.
nginx_finish() {  # LOG...
  local log
  nginx_stop
  if [ "$failed" != 0 ]; then
    for log in "$dir/nginx/error.log" "$@"; do
      [ -f "$log" ] && { echo "--- $log" >&2; tail -n 40 "$log" >&2; }
    done
  fi
  rm -rf "$dir"
}

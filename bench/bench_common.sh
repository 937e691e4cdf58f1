# Sourced by the bench scripts: figures, deterministic game data, and nginx serving an update
# address the way deploy/nginx configures one.

now() { date +%s.%N; }
# Arithmetic on decimal figures.
calc() { awk "BEGIN { printf \"%.3f\", $* }"; }
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (a < b ? a : b) }'; }

# AES-128-CTR over zeros with a fixed key: the same bytes on every machine. Every 4 KiB block holds
# 1516 such bytes and zero padding, which gzip packs at about 2.7 : 1 like typical game data.
game_bytes() {  # seed count (a multiple of 4096)
  head -c "$(($2 / 4096 * 1516))" /dev/zero |
    openssl enc -aes-128-ctr -nosalt -K 5665786d6f7244656d6f576f726c6421 -iv "$(printf '%032x' "$1")" |
    perl -e 'binmode STDIN; binmode STDOUT; my $pad = "\0" x 2580;
             while (read(STDIN, my $block, 1516)) { print $block, $pad; }'
}

# Serves $work/serve at 127.0.0.1:port with the operators' configuration of an update address,
# filled in for this one; with "http1.1", without HTTP/2, as object storage often serves. Needs
# $repo, $work and $nginx_bin; sets nginx_pid.
start_nginx() {  # port [http1.1]
  local protocol=()
  [ "${2:-}" = http1.1 ] && protocol=(-e 's| http2;|;|')
  mkdir -p "$work/nginx"
  sed "${protocol[@]}" -e "s|@LISTEN@|127.0.0.1:$1|" -e 's|@SERVER_NAME@|127.0.0.1|' -e "s|@CERTIFICATE@|$repo/demo/tls/demo-server.pem|" \
    -e "s|@CERTIFICATE_KEY@|$repo/demo/tls/demo-server.key|" -e 's|@PATH@||g' -e "s|@TREE@|$work/serve|g" \
    "$repo/deploy/nginx/update-address.conf" >"$work/nginx/update-address.conf"
  cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 1;
error_log $work/nginx/error.log;
pid $work/nginx/nginx.pid;
events { worker_connections 256; }
http {
  log_format transfer '\$request_uri \$status \$body_bytes_sent';
  access_log $work/nginx/access.log transfer;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  default_type application/octet-stream;
  keepalive_requests 100000;
  include $work/nginx/update-address.conf;
}
CONF
  "$nginx_bin" -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon off;' &
  nginx_pid=$!
  wait_for_address "$1" || { cat "$work/nginx/error.log"; exit 1; }
}

# Whether https://127.0.0.1:port answers within five seconds.
wait_for_address() {  # port
  for _ in $(seq 50); do
    curl -sf --cacert "$repo/demo/tls/demo-ca.pem" "https://127.0.0.1:$1/cdn_status.txt" >/dev/null && return 0
    sleep 0.1
  done
  return 1
}

#!/usr/bin/env bash
# End to end on Windows: the headless launcher under wine64 behind Debian's tinyproxy, against the
# demo update servers of the Linux side. The proxy comes from the registry values Windows' proxy
# settings page writes (the manual proxy, its bypass list), then from "Proxy=" in Launcher.ini; a
# bypass entry for the servers' address goes direct. Runs inside scripts/windows/wine-desktop.sh,
# whose Wine session has a registry of its own, which this test changes.
#   proxy-e2e.sh FOLDER SOURCES TOOLS LAUNCHER_DIR
# TOOLS holds the Linux build's vexmor-publish and vexmor-devserver; LAUNCHER_DIR holds Vexmor.exe
# and Vexmor.com.
set -euo pipefail
dir=$1 sources=$2 tools=$3 launcher=$4
rm -rf "$dir"
mkdir -p "$dir"
bash "$sources/demo/make-demo-game.sh" "$dir/game" >/dev/null
"$tools/vexmor-publish" build --root "$dir/game" --out "$dir/tree" --game-version 1 \
  --key "$sources/demo/keys/demo-signing-1.pem" >"$dir/publish.log" 2>&1 ||
  { cat "$dir/publish.log" >&2; exit 1; }

server= proxy=
cleanup() {  # what is already gone needs no stopping
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  [ -z "$proxy" ] || kill "$proxy" 2>/dev/null || true
}
trap cleanup EXIT

# The demo addresses may be busy for a while with another program's servers on this machine.
for _ in $(seq 60); do
  "$tools/vexmor-devserver" --tree "$dir/tree" </dev/null >"$dir/server.log" 2>&1 &
  server=$!
  while kill -0 "$server" 2>/dev/null && ! grep -qx ready "$dir/server.log"; do sleep 0.1; done
  grep -qx ready "$dir/server.log" && break
  server=
  sleep 1
done
[ -n "$server" ] || { echo "proxy-e2e.sh: the demo servers did not start:" >&2; cat "$dir/server.log" >&2; exit 1; }

# tinyproxy on a free port of the loopback, tunnelling to the demo addresses only.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$dir/tinyproxy.conf" <<CONF
Port $port
Listen 127.0.0.1
Timeout 60
LogFile "$dir/tinyproxy.log"
LogLevel Info
MaxClients 50
Allow 127.0.0.1
ConnectPort 18441
ConnectPort 18442
ConnectPort 18443
CONF
tinyproxy -d -c "$dir/tinyproxy.conf" </dev/null >"$dir/tinyproxy.out" 2>&1 &
proxy=$!
for _ in $(seq 100); do grep -q 'Accepting connections' "$dir/tinyproxy.log" 2>/dev/null && break; sleep 0.1; done
tunnels() { grep -c ': CONNECT ' "$dir/tinyproxy.log" || true; }

settings='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings'
# What Windows' proxy settings page writes for "Use a proxy server": the three values, and the same
# in the binary record of the connection (format 0x46: flags 3 = direct and manual proxy, then the
# proxy and the bypass list as counted strings, then an empty auto-config address).
system_proxy() {  # enabled(0|1) bypass-list
  local enabled=$1 bypass=$2 server="127.0.0.1:$port" flags=1
  [ "$enabled" -eq 0 ] || flags=3
  "$WINELOADER" reg add "$settings" /v ProxyEnable /t REG_DWORD /d "$enabled" /f >/dev/null 2>&1
  "$WINELOADER" reg add "$settings" /v ProxyServer /t REG_SZ /d "$server" /f >/dev/null 2>&1
  "$WINELOADER" reg add "$settings" /v ProxyOverride /t REG_SZ /d "$bypass" /f >/dev/null 2>&1
  local blob
  blob=$(python3 - "$flags" "$server" "$bypass" <<'PY'
import struct, sys
flags, server, bypass = int(sys.argv[1]), sys.argv[2].encode(), sys.argv[3].encode()
record = struct.pack("<III", 0x46, 1, flags)
for text in (server, bypass, b""):
    record += struct.pack("<I", len(text)) + text
print((record + bytes(32)).hex())
PY
)
  "$WINELOADER" reg add "$settings\\Connections" /v DefaultConnectionSettings /t REG_BINARY /d "$blob" /f >/dev/null 2>&1
}

failed=0
fail() { echo "proxy-e2e.sh: $*" >&2; failed=1; }
# Installs a fresh folder with the headless launcher; LAUNCHER_INI, when set, is its Launcher.ini.
run() {  # name
  local install=$dir/$1
  rm -rf "$install"
  mkdir -p "$install"
  cp "$launcher/Vexmor.exe" "$launcher/Vexmor.com" "$install/"
  [ -z "${LAUNCHER_INI:-}" ] || printf '%s' "$LAUNCHER_INI" >"$install/Launcher.ini"
  local status=0
  "$WINELOADER" "$install/Vexmor.com" --headless --yes </dev/null >"$dir/$1.txt" 2>&1 || status=$?
  echo "$1: exit status $status, $(tunnels) tunnels so far"
  [ "$status" -eq 0 ] || { cat "$dir/$1.txt"; cat "$install/Launcher.log" 2>/dev/null; fail "$1: the update failed"; }
}
logged() {  # name text
  grep -qF "$2" "$dir/$1/Launcher.log" || { cat "$dir/$1/Launcher.log"; fail "$1: the log lacks: $2"; }
}

system_proxy 1 '<local>'
before=$(tunnels)
run system-settings
[ "$(tunnels)" -gt "$before" ] || fail "system-settings: nothing went through the system's proxy"
logged system-settings "network: the system's settings: the proxy 127.0.0.1:$port except for <local>"

system_proxy 1 '<local>;127.0.0.*'
before=$(tunnels)
run bypassed
[ "$(tunnels)" -eq "$before" ] || fail "bypassed: an address in the bypass list went through the proxy"

system_proxy 0 ''
before=$(tunnels)
LAUNCHER_INI=$(printf '[Network]\r\nProxy=http://127.0.0.1:%s\r\n' "$port") run launcher-ini
[ "$(tunnels)" -gt "$before" ] || fail "launcher-ini: nothing went through the proxy of Launcher.ini"
logged launcher-ini "network: through the proxy http://127.0.0.1:$port named by Proxy= in Launcher.ini"
exit "$failed"

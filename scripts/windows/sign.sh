#!/usr/bin/env bash
# Signs Windows programs and installers with Authenticode (osslsigncode), each into a folder:
#   sign.sh --pkcs12 CERT.p12 --password-file FILE [--timestamp URL] --out DIR FILE...
# CERT.p12 holds the code-signing certificate, its chain and private key; FILE's first line is its
# password. With --timestamp, a time-stamping authority countersigns each signature, so that it
# stays valid after the certificate expires (that needs the network). The signed files are written
# to DIR under their own names; the originals are left as they are.
set -euo pipefail
pkcs12= password_file= timestamp= out=
while [ $# -gt 0 ]; do
  case $1 in
    --pkcs12) pkcs12=$2; shift 2 ;;
    --password-file) password_file=$2; shift 2 ;;
    --timestamp) timestamp=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --) shift; break ;;
    -*) echo "sign.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ -z "$pkcs12" ] || [ -z "$password_file" ] || [ -z "$out" ] || [ $# -eq 0 ]; then
  echo "usage: sign.sh --pkcs12 CERT.p12 --password-file FILE [--timestamp URL] --out DIR FILE..." >&2
  exit 2
fi
mkdir -p "$out"
for file in "$@"; do
  target=$out/$(basename "$file")
  if [ "$(realpath -m "$file")" = "$(realpath -m "$target")" ]; then
    echo "sign.sh: $file would be signed onto itself; choose another --out" >&2
    exit 2
  fi
  rm -f "$target"
  osslsigncode sign -pkcs12 "$pkcs12" -readpass "$password_file" -h sha256 \
    -n "Vexmor Launcher" ${timestamp:+-ts "$timestamp"} -in "$file" -out "$target" >/dev/null ||
    { echo "sign.sh: signing $file failed" >&2; rm -f "$target"; exit 1; }
  echo "signed: $target"
done

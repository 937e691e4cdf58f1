#!/usr/bin/env bash
# Makes a throwaway self-signed code-signing certificate for tests and CI: make-test-certificate.sh DIR
# writes DIR/cert.pem (the certificate, the root to verify against), DIR/cert.p12 (certificate and
# key, as scripts/windows/sign.sh takes them) and DIR/password.txt (the PKCS#12 password).
set -euo pipefail
dir=$1
mkdir -p "$dir"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Vexmor test code signing" \
  -addext keyUsage=digitalSignature -addext extendedKeyUsage=codeSigning \
  -keyout "$dir/key.pem" -out "$dir/cert.pem" 2>/dev/null
head -c 24 /dev/urandom | base64 >"$dir/password.txt"
openssl pkcs12 -export -inkey "$dir/key.pem" -in "$dir/cert.pem" -out "$dir/cert.p12" -passout "file:$dir/password.txt"
rm "$dir/key.pem"

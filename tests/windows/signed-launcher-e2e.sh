#!/usr/bin/env bash
# End to end on Windows: a release with an Authenticode-signed launcher. The launcher's programs and
# installer are signed with a throwaway certificate (scripts/windows/sign.sh) and verified against
# it; the publisher finds the version mark in the signed Vexmor.exe and lists the signed file's
# SHA-256; and an installed launcher, run headless under wine64 against the demo servers, replaces
# itself with a signed launcher published as a newer version (the stand-in, which records its start).
#   signed-launcher-e2e.sh FOLDER SOURCES TOOLS LAUNCHER_DIR STAND_IN VERSION
# TOOLS holds the Linux build's vexmor-publish and vexmor-devserver; LAUNCHER_DIR holds Vexmor.exe,
# Vexmor.com and Vexmor.msi; VERSION is the launcher's version.
set -euo pipefail
dir=$1 sources=$2 tools=$3 launcher=$4 stand_in=$5 version=$6
rm -rf "$dir"
mkdir -p "$dir/install"
fail() { echo "signed-launcher-e2e.sh: $*" >&2; exit 1; }

bash "$sources/scripts/windows/make-test-certificate.sh" "$dir/cert"
sign() {  # out-folder files...
  bash "$sources/scripts/windows/sign.sh" --pkcs12 "$dir/cert/cert.p12" --password-file "$dir/cert/password.txt" \
    --out "$@" >/dev/null
}
verified() { osslsigncode verify -CAfile "$dir/cert/cert.pem" -in "$1" >"$dir/verify.log" 2>&1; }

# 1. Every file that ships is signed and verifies; an unsigned one does not.
sign "$dir/signed" "$launcher/Vexmor.exe" "$launcher/Vexmor.com" "$launcher/Vexmor.msi"
for file in Vexmor.exe Vexmor.com Vexmor.msi; do
  verified "$dir/signed/$file" || { cat "$dir/verify.log" >&2; fail "the signed $file does not verify"; }
done
! verified "$launcher/Vexmor.exe" || fail "the unsigned Vexmor.exe verifies"
cp "$dir/signed/Vexmor.exe" "$dir/tampered.exe"
printf 'X' | dd of="$dir/tampered.exe" bs=1 seek=4096 conv=notrunc status=none
! verified "$dir/tampered.exe" || fail "a changed signed Vexmor.exe still verifies"

# 2. The publisher reads the version mark in the signed launcher and lists the signed file.
bash "$sources/demo/make-demo-game.sh" "$dir/game" >/dev/null
publish() {  # tree launcher version
  "$tools/vexmor-publish" build --root "$dir/game" --out "$dir/$1" --game-version 1 \
    --key "$sources/demo/keys/demo-signing-1.pem" --launcher "$2" --launcher-version "$3" >"$dir/$1.log" 2>&1
}
publish tree-marked "$dir/signed/Vexmor.exe" "$version" || { cat "$dir/tree-marked.log" >&2; fail "publishing the signed launcher failed"; }
! grep -q "carries no launcher version mark" "$dir/tree-marked.log" || fail "the publisher found no version mark in the signed launcher"
! publish tree-wrong "$dir/signed/Vexmor.exe" $((version + 1)) || fail "the signed launcher was published under another version"
grep -q "carries launcher version $version" "$dir/tree-wrong.log" || { cat "$dir/tree-wrong.log" >&2; fail "no mismatch reported"; }
checksum=$(tr -d '\r' <"$dir/tree-marked/new_launcher/latest.txt" | sed -n 's/^launcher_checksum = //p')
[ "$checksum" = "$(sha256sum "$dir/signed/Vexmor.exe" | cut -d' ' -f1)" ] ||
  fail "launcher_checksum '$checksum' is not the signed file's SHA-256"

# 3. A self-update installs a signed launcher: the installed launcher finds a newer one published,
# replaces itself with it and runs it with its own options.
sign "$dir/signed-stand-in" "$stand_in"
newer=$dir/signed-stand-in/$(basename "$stand_in")
publish tree-newer "$newer" $((version + 1)) || { cat "$dir/tree-newer.log" >&2; fail "publishing the newer launcher failed"; }
server=
trap '[ -z "$server" ] || kill "$server" 2>/dev/null || true' EXIT  # already gone: nothing to stop
for _ in $(seq 60); do
  "$tools/vexmor-devserver" --tree "$dir/tree-newer" </dev/null >"$dir/server.log" 2>&1 &
  server=$!
  while kill -0 "$server" 2>/dev/null && ! grep -qx ready "$dir/server.log"; do sleep 0.1; done
  grep -qx ready "$dir/server.log" && break
  server=
  sleep 1
done
[ -n "$server" ] || { cat "$dir/server.log" >&2; fail "the demo servers did not start"; }

cp "$launcher/Vexmor.exe" "$launcher/Vexmor.com" "$dir/install/"
. "$sources/scripts/windows/wine-env.sh"
status=0
"$WINELOADER" "$dir/install/Vexmor.com" --headless --yes </dev/null >"$dir/run.txt" 2>&1 || status=$?
cat "$dir/run.txt"
[ "$status" -eq 0 ] || fail "the update ended with status $status"
cmp -s "$dir/install/Vexmor.exe" "$newer" || fail "the installed Vexmor.exe is not the signed newer launcher"
verified "$dir/install/Vexmor.exe" || fail "the installed launcher's signature does not verify"
grep -q -- "--headless" "$dir/install/started.txt" 2>/dev/null ||
  fail "the new launcher was not started headless: $(cat "$dir/install/started.txt" 2>/dev/null)"
echo "signed-launcher-e2e.sh: all stages passed"

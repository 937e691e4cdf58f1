#!/usr/bin/env bash
# Builds the Windows launcher for i686 and x86_64 and runs the x86_64 tests under wine64.
# The cross-built libraries and the Wine prefix are kept in ${VEXMOR_WINDOWS_CACHE:-/var/cache/vexmor-windows}
# and reused by later runs.
set -euo pipefail
cd "$(dirname "$0")/../.."
export VEXMOR_WINDOWS_CACHE=${VEXMOR_WINDOWS_CACHE:-/var/cache/vexmor-windows}
jobs=${VEXMOR_JOBS:-$(nproc)}

timed() {  # what command...
  local started=$SECONDS
  "${@:2}"
  echo "test.sh: $1: $((SECONDS - started)) s" >&2
}

timed "toolchain" bash scripts/windows/install-toolchain.sh
for arch in i686 x86_64; do
  timed "libraries $arch" env VEXMOR_JOBS="$jobs" bash scripts/windows/build-deps.sh "$arch"
done
# The Windows tests' update servers are the Linux build's publisher and devserver; the Windows
# scenes are compared with those of the Linux build's scene test.
timed "linux tools" bash -c 'bash scripts/install-deps.sh >/dev/null && cmake --preset demo >/dev/null &&
  cmake --build --preset demo -j "$1" --target vexmor-publish vexmor-devserver ui_scene_boxes_test' _ "$jobs"
# The shipping i686 build needs only the launcher and its installer; the tests run on the x86_64 build.
declare -A targets=([windows-i686]="--target vexmor-launcher vexmor-console vexmor-msi" [windows-x64]="")
for preset in windows-i686 windows-x64; do
  timed "configure $preset" cmake --preset "$preset" -DVEXMOR_WINDOWS_CACHE="$VEXMOR_WINDOWS_CACHE" >/dev/null
  # shellcheck disable=SC2086  # the target option is two words or none
  timed "build $preset" cmake --build --preset "$preset" -j "$jobs" ${targets[$preset]}
done

# The launcher imports system DLLs only; the shipping build is the i686 one.
for preset in windows-i686 windows-x64; do
  timed "imports $preset" bash scripts/windows/check-imports.sh "build/$preset/Vexmor.exe"
done
# A release configuration refuses the demo's addresses and keys, as on Linux.
timed "release refuses demo values" bash -c '
  out=$(cmake --preset windows-i686-release -B build/windows-release-refusal -DVEXMOR_WINDOWS_CACHE="$1" \
          -DVEXMOR_UPDATE_URLS="https://127.0.0.1:18441;https://127.0.0.1:18442;https://127.0.0.1:18443" \
          -DVEXMOR_PUBLIC_KEY_FILES="$PWD/demo/keys/demo-signing-1.pub.pem;$PWD/demo/keys/demo-signing-2.pub.pem" 2>&1) &&
    { echo "test.sh: the Windows release configuration accepted demo values" >&2; exit 1; }
  grep -q "must not use demo values" <<<"$out" || { echo "$out" >&2; exit 1; }' _ "$VEXMOR_WINDOWS_CACHE"

# A signed copy of what ships, with a throwaway certificate, checked against that certificate. A
# release is signed the same way with the publisher's certificate (docs/windows.md).
timed "package windows-i686" bash -c '
  set -e
  build=build/windows-i686
  rm -rf "$build/signed" "$build/signing"
  bash scripts/windows/make-test-certificate.sh "$build/signing"
  bash scripts/windows/package-release.sh "$build" --pkcs12 "$build/signing/cert.p12" \
    --password-file "$build/signing/password.txt" --out "$build/signed" >/dev/null
  for file in Vexmor.exe Vexmor.com Vexmor.msi; do
    osslsigncode verify -CAfile "$build/signing/cert.pem" -in "$build/signed/$file" >/dev/null
  done
  # The installer holds the signed programs.
  msiextract -C "$build/signing/extracted" "$build/signed/Vexmor.msi" >/dev/null
  cmp "$build/signing/extracted/Program Files/Vexmor/Vexmor.exe" "$build/signed/Vexmor.exe"'

timed "wine" . scripts/windows/wine-env.sh
trap '"$WINESERVER" -k || true' EXIT  # a server that is already gone needs no stopping
timed "tests windows-x64" ctest --preset windows-x64 -j "$jobs"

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
# The Windows tests' update servers are the Linux build's publisher and devserver.
timed "linux tools" bash -c 'bash scripts/install-deps.sh >/dev/null && cmake --preset demo >/dev/null &&
  cmake --build --preset demo -j "$1" --target vexmor-publish vexmor-devserver' _ "$jobs"
for preset in windows-i686 windows-x64; do
  timed "configure $preset" cmake --preset "$preset" -DVEXMOR_WINDOWS_CACHE="$VEXMOR_WINDOWS_CACHE" >/dev/null
  timed "build $preset" cmake --build --preset "$preset" -j "$jobs"
done

timed "wine" . scripts/windows/wine-env.sh
trap '"$WINESERVER" -k || true' EXIT  # a server that is already gone needs no stopping
timed "tests windows-x64" ctest --preset windows-x64 -j "$jobs"

#!/usr/bin/env bash
# Runs the launcher that ships, the i686 build, under the emulated 32-bit Wine of
# scripts/windows/wine32.sh: tests/windows/i686-e2e.sh, headless and with its window. Builds what it
# needs (after scripts/windows/test.sh, everything is built already). The 32-bit Wine is made once
# per machine (about 11 minutes on an idle machine) and kept in ${VEXMOR_WINDOWS_CACHE:-/var/cache/vexmor-windows}/wine32.
set -euo pipefail
cd "$(dirname "$0")/../.."
export VEXMOR_WINDOWS_CACHE=${VEXMOR_WINDOWS_CACHE:-/var/cache/vexmor-windows}
jobs=${VEXMOR_JOBS:-$(nproc)}
started=$SECONDS
bash scripts/windows/build-deps.sh i686 >/dev/null
cmake --preset demo >/dev/null
cmake --build --preset demo -j "$jobs" --target vexmor-publish vexmor-devserver >/dev/null
cmake --preset windows-i686 -DVEXMOR_WINDOWS_CACHE="$VEXMOR_WINDOWS_CACHE" >/dev/null
cmake --build --preset windows-i686 -j "$jobs" --target vexmor-launcher vexmor-console >/dev/null
echo "test-i686.sh: built in $((SECONDS - started)) s" >&2
started=$SECONDS
bash scripts/windows/wine32.sh bash tests/windows/i686-e2e.sh build/windows-i686/tests/i686-e2e "$PWD" \
  build/demo build/windows-i686
echo "test-i686.sh: the i686 launcher under the 32-bit Wine: $((SECONDS - started)) s" >&2

#!/usr/bin/env bash
# Runs a Windows program under wine64: wine-run.sh PROGRAM.exe ARGS... Its output and exit status
# are the program's own, so this serves as CMAKE_CROSSCOMPILING_EMULATOR for ctest and
# gtest_discover_tests. Paths of the Linux side work as they are: Wine maps / to drive Z:, and a
# program started from a folder there resolves "/..." on that drive.
set -euo pipefail
. "$(dirname "$0")/wine-env.sh"
exec "$WINELOADER" "$@"

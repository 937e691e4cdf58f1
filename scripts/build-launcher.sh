#!/usr/bin/env bash
# Builds an operator's own launcher: its three update addresses, the public halves of its two
# signing keys, its private certificate authority or else the system's trust store, its version
# and company are compiled in; a launcher has no way to change them at run time.
#
#   build-launcher.sh [--windows] --addresses "A;B;C" --keys "K1.pub.pem;K2.pub.pem"
#                     [--ca CA.pem] [--version N] [--company NAME]
#
# Linux: build/release/vexmor-launcher, and vexmor-publish beside it.
# --windows: the 32-bit launcher that ships, build/windows-i686-release/Vexmor.exe, Vexmor.com and
# the installer Vexmor.msi (the cross compilers and libraries are installed and built first).
# Every run configures afresh: a value left out takes its default, never an earlier run's value.
set -euo pipefail

usage() {
  echo 'usage: build-launcher.sh [--windows] --addresses "A;B;C" --keys "K1.pub.pem;K2.pub.pem"' \
    '[--ca CA.pem] [--version N] [--company NAME]' >&2
  exit 2
}
# Files are named from where the command is run; the build runs at the top of the checkout.
absolute_list() {  # "F1;F2"
  local out= file
  IFS=';' read -ra files <<<"$1"
  for file in "${files[@]}"; do
    [ -f "$file" ] || { echo "build-launcher.sh: no such file: $file" >&2; exit 2; }
    out+="${out:+;}$(realpath "$file")"
  done
  echo "$out"
}

preset=release
addresses= keys= ca= version= company=
while [ $# -gt 0 ]; do
  [ "$1" = --windows ] || [ $# -ge 2 ] || usage
  case $1 in
    --windows) preset=windows-i686-release; shift; continue ;;
    --addresses) addresses=$2 ;;
    --keys) keys=$(absolute_list "$2") ;;
    --ca) ca=$(absolute_list "$2") ;;
    --version) version=$2 ;;
    --company) company=$2 ;;
    *) usage ;;
  esac
  shift 2
done
[ -n "$addresses" ] && [ -n "$keys" ] || usage
if [ -n "$company" ] && [ "$preset" = release ]; then
  echo "build-launcher.sh: --company names the company in the Windows programs and installer; it needs --windows" >&2
  exit 2
fi

cd "$(dirname "$0")/.."
values=(-DVEXMOR_UPDATE_URLS="$addresses" -DVEXMOR_PUBLIC_KEY_FILES="$keys" -DVEXMOR_CA_FILE="$ca")
[ -z "$version" ] || values+=(-DVEXMOR_LAUNCHER_VERSION="$version")
[ -z "$company" ] || values+=(-DVEXMOR_COMPANY_NAME="$company")

bash scripts/install-deps.sh
if [ "$preset" = windows-i686-release ]; then
  bash scripts/windows/install-toolchain.sh
  bash scripts/windows/build-deps.sh i686
fi
cmake --preset "$preset" --fresh "${values[@]}" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"

if [ "$preset" = release ]; then
  programs=(build/release/vexmor-launcher build/release/vexmor-publish)
else
  programs=(build/windows-i686-release/Vexmor.exe build/windows-i686-release/Vexmor.com build/windows-i686-release/Vexmor.msi)
fi
echo "build-launcher.sh: built launcher version $(sed -n 's/^VEXMOR_LAUNCHER_VERSION:STRING=//p' "build/$preset/CMakeCache.txt"):"
printf '  %s\n' "${programs[@]/#/$PWD/}"

#!/usr/bin/env bash
# Packages a Windows build for release, signed: its Vexmor.exe and Vexmor.com are signed, the
# installer is built around the signed programs, and the installer is signed too.
#   package-release.sh BUILD_DIR --pkcs12 CERT.p12 --password-file FILE [--timestamp URL] --out DIR
# BUILD_DIR is a configured and built Windows preset (build/windows-i686-release for a release);
# DIR receives Vexmor.exe, Vexmor.com and Vexmor.msi. The options are those of sign.sh.
set -euo pipefail
scripts=$(cd "$(dirname "$0")" && pwd)
build=$1
shift
out=
options=()
while [ $# -gt 0 ]; do
  case $1 in
    --out) out=$2; shift 2 ;;
    *) options+=("$1"); shift ;;
  esac
done
[ -n "$out" ] || { echo "package-release.sh: --out DIR is needed" >&2; exit 2; }
for file in Vexmor.exe Vexmor.com; do
  [ -f "$build/$file" ] || { echo "package-release.sh: $build/$file is missing; build the preset first" >&2; exit 1; }
done
# The installer's version and company are the build's: the version mark in the program, the
# company from its configuration.
version=$(grep -a -o 'VEXMOR-LAUNCHER-VERSION:[0-9]*' "$build/Vexmor.exe" | head -1 | cut -d: -f2)
company=$(sed -n 's/^VEXMOR_COMPANY_NAME:STRING=//p' "$build/CMakeCache.txt")
[ -n "$version" ] && [ -n "$company" ] ||
  { echo "package-release.sh: $build has no launcher version mark or company name" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$scripts/sign.sh" "${options[@]}" --out "$work/programs" "$build/Vexmor.exe" "$build/Vexmor.com"
bash "$scripts/make-msi.sh" "$work/Vexmor.msi" "$work/programs/Vexmor.exe" "$work/programs/Vexmor.com" \
  "$version" "$company" "$scripts/../../resources/images"
bash "$scripts/sign.sh" "${options[@]}" --out "$work/installer" "$work/Vexmor.msi"
mkdir -p "$out"
mv "$work/programs/Vexmor.exe" "$work/programs/Vexmor.com" "$work/installer/Vexmor.msi" "$out/"
echo "package-release.sh: signed Vexmor.exe, Vexmor.com and Vexmor.msi (version $version) in $out"

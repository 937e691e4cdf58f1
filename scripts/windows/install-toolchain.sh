#!/usr/bin/env bash
# Installs the Debian packages the Windows cross build and its Wine tests need, and a source entry
# for the mirror this machine already uses, so OpenSSL and curl can be built from Debian's own
# sources. Idempotent: nothing already present is touched, and apt's lists are refreshed only when
# a package or the source entry is missing. Debian 12 only.
set -euo pipefail

packages=(
  # -posix: the default win32 thread model of GCC 12 has no std::mutex.
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
  cmake ninja-build make perl xz-utils dpkg-dev ccache
  # googletest's sources (/usr/src/googletest), cross-built for the tests.
  libgtest-dev googletest
  # wine64 runs the x86_64 tests; openssl serves HTTPS to them from the Linux side.
  wine wine64 openssl
  # The installer (wixl, msibuild) and its signature.
  wixl msitools osslsigncode
)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

. /etc/os-release
if [ "${ID:-}" != debian ] || [ "${VERSION_CODENAME:-}" != bookworm ]; then
  echo "install-toolchain.sh: needs Debian 12 (bookworm)" >&2
  exit 1
fi

# The deb-src entry repeats every deb stanza of the machine's own deb822 list: same addresses,
# suites, components and keys. A machine that already has source entries is left as it is.
src_list=/etc/apt/sources.list.d/vexmor-windows-src.sources
system_list=/etc/apt/sources.list.d/debian.sources
need_update=0
if ! grep -qsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/*; then
  entry=$(awk 'BEGIN { RS = ""; ORS = "\n\n" }
               /(^|\n)Types:([^\n]*[ \t])?deb([ \t\n]|$)/ {
                 gsub(/(^|\n)#[^\n]*/, ""); sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$system_list" 2>/dev/null)
  if [ -z "$entry" ]; then
    echo "install-toolchain.sh: no deb stanza in $system_list; add a deb-src entry for bookworm by hand" >&2
    exit 1
  fi
  printf '# Source packages of the Windows cross build (scripts/windows/build-deps.sh).\n\n%s\n' "$entry" |
    "${sudo_cmd[@]}" tee "$src_list" >/dev/null
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((need_update)) || ((${#missing[@]})); then
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
fi
if ((${#missing[@]})); then
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "${missing[@]}"
fi

#!/usr/bin/env bash
# The Debian archive and proxy that scripts/windows/wine32.sh takes from the machine's apt
# configuration, read from sample sources files and an apt-config dump.
#   apt-archive-test.sh SOURCES
set -euo pipefail
# shellcheck source=scripts/windows/apt-archive.sh
. "$1/scripts/windows/apt-archive.sh"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failed=0
expect() {  # what got expected
  [ "$2" = "$3" ] || { echo "apt-archive-test.sh: $1: got '$2', expected '$3'" >&2; failed=1; }
}

# A one-line list as Debian 11 and earlier wrote it, behind a caching proxy, with the entries that
# must not count first: commented out, source packages, another suite, another component, options.
cat >"$dir/sources.list" <<'LIST'
# deb http://deb.debian.org/debian bookworm main
deb-src http://apt-cache.example:3142/debian bookworm main
deb http://apt-cache.example:3142/debian-security bookworm-security main
deb https://download.example.com/linux/debian bookworm stable
deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://apt-cache.example:3142/debian/ bookworm main contrib  # the archive
LIST
expect "one-line list" "$(debian_archive bookworm "$dir/sources.list")" http://apt-cache.example:3142/debian

# deb822 as Debian 12 installs it, a disabled stanza first, several suites and addresses, a
# comment inside a stanza and a field continued on the next line.
cat >"$dir/debian.sources" <<'SOURCES'
Types: deb
URIs: http://old-mirror.example/debian
Suites: bookworm
Components: main
Enabled: no

Types: deb-src deb
# a snapshot, once
URIs: https://mirror.example.org/debian/
 http://second.example.org/debian
Suites: bookworm bookworm-updates
Components:
 main non-free-firmware
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: https://mirror.example.org/debian-security
Suites: bookworm-security
Components: main
SOURCES
expect "deb822" "$(debian_archive bookworm "$dir/debian.sources")" https://mirror.example.org/debian

# Files in apt's order: the first that has the archive wins; none: a failure, nothing printed.
printf 'deb http://ftp.example.net/debian trixie main\n' >"$dir/other.list"
expect "the first file that has it" "$(debian_archive bookworm "$dir/other.list" "$dir/debian.sources" "$dir/sources.list")" \
  https://mirror.example.org/debian
if found=$(debian_archive bookworm "$dir/other.list"); then
  expect "no archive of the suite" "succeeded with $found" "a failure"
fi

# The machine's own files, as apt lists them, exist.
while read -r file; do [ -f "$file" ] || expect "apt's source files" "$file" "an existing file"; done < <(apt_source_files)

dump='Acquire::http::Proxy "http://proxy.example:3128";
Acquire::http::Proxy::deb.debian.org "DIRECT";
Acquire::https::Proxy "DIRECT";
Acquire::Retries "3";'
expect "http proxy" "$(apt_proxy http <<<"$dump")" http://proxy.example:3128
expect "https goes direct" "$(apt_proxy https <<<"$dump")" ""
expect "no proxy set" "$(apt_proxy http <<<'Acquire::Retries "3";')" ""
exit "$failed"

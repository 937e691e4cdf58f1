#!/usr/bin/env bash
# Runs a command beside a 32-bit Wine, for the i686 launcher that ships: wine32.sh COMMAND ARGS...
# This machine kind executes no 32-bit x86 code, so the 32-bit Wine lives in an i386 Debian chroot
# whose programs run under qemu's user-mode emulation (qemu 10 from bookworm-backports, extracted;
# Debian 12's qemu 7.2 does not get through Wine's start). The kernel hands every i386 program to
# qemu-i386 through binfmt_misc, registered with the fix-binary flag so that the interpreter is
# found inside the chroot too.
#
# Everything is made once and kept in $VEXMOR_WINDOWS_CACHE/wine32 (about 11 minutes cold: the
# chroot, Wine in it and its prefix). COMMAND runs on the host with:
#   WINE32_RUN  a program that runs "ARGS..." as a shell command line inside the chroot, as root,
#               with the Wine prefix ready (its working folder is the caller's);
#   the caller's working folder, /tmp/.X11-unix and the folders in WINE32_SHARE (colon-separated)
#   mounted at the same paths in the chroot, in a mount namespace of this script's own, so nothing
#   stays mounted after it.
# "wine32.sh --packages-only" makes all but the prefix (no Wine runs). Needs root (binfmt_misc,
# chroot, mounts).
#
# Packages come from the Debian archive and through the proxy this machine's apt is configured
# with (apt-archive.sh), so that it works behind a mirror or a proxy.
set -euo pipefail
scripts=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/windows/apt-archive.sh
. "$scripts/apt-archive.sh"
export VEXMOR_WINDOWS_CACHE=${VEXMOR_WINDOWS_CACHE:-/var/cache/vexmor-windows}
cache=$VEXMOR_WINDOWS_CACHE/wine32
qemu=$cache/qemu/usr/bin/qemu-i386
root=$cache/chroot
suite=bookworm
qemu_version=1:10.0.2+ds-2+deb13u1~bpo12+1

if [ "$(id -u)" -ne 0 ]; then
  echo "wine32.sh: needs root (binfmt_misc, chroot, mounts)" >&2
  exit 1
fi

# The archive apt takes bookworm from; set once needed.
mirror=
find_mirror() {
  [ -n "$mirror" ] && return
  local files
  mapfile -t files < <(apt_source_files)
  mirror=$(debian_archive "$suite" "${files[@]}") || {
    echo "wine32.sh: apt has no source of the main component of $suite (read: ${files[*]}); add one as for any package" >&2
    exit 1
  }
}

# debootstrap fetches with wget, which takes its proxy from the environment: apt's, unless the
# environment names one already.
export_apt_proxy() {
  local dump scheme proxy
  dump=$(apt-config dump)
  for scheme in http https; do
    proxy=$(apt_proxy "$scheme" <<<"$dump")
    if [ -n "$proxy" ] && [ -z "$(printenv "${scheme}_proxy" || true)" ]; then export "${scheme}_proxy=$proxy"; fi
  done
  return 0
}

# qemu from bookworm-backports: the package is only downloaded and extracted, never installed.
prepare_qemu() {
  [ -x "$qemu" ] && return
  local list=/etc/apt/sources.list.d/vexmor-backports.sources
  if ! apt-cache policy qemu-user 2>/dev/null | grep -qF "$qemu_version"; then
    find_mirror
    printf '%s\n' "# qemu-user 10 for the 32-bit Wine of the Windows tests (scripts/windows/wine32.sh)." \
      "Types: deb" "URIs: $mirror" "Suites: $suite-backports" "Components: main" \
      "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" >"$list"
    apt-get -o DPkg::Lock::Timeout=600 update -qq
  fi
  local download
  download=$(mktemp -d)
  chmod 755 "$download"  # apt's download user writes there
  (cd "$download" && apt-get download -qq "qemu-user=$qemu_version")
  rm -rf "$cache/qemu"
  dpkg-deb -x "$download"/qemu-user_*.deb "$cache/qemu.new"
  rm -rf "$download"
  mv "$cache/qemu.new" "$cache/qemu"
}

# The kernel runs i386 ELF programs with qemu-i386, opened once at registration (F), so programs in
# the chroot find it; the entry is replaced when it names another interpreter.
register_binfmt() {
  local misc=/proc/sys/fs/binfmt_misc
  [ -e "$misc/register" ] || mount -t binfmt_misc binfmt_misc "$misc"
  if [ -e "$misc/qemu-i386" ]; then
    grep -qxF "interpreter $qemu" "$misc/qemu-i386" && grep -q '^flags: .*F' "$misc/qemu-i386" && return
    echo -1 >"$misc/qemu-i386"
  fi
  # ELF, 32-bit, little-endian, version 1, executable or shared object, machine 3 (i386).
  local magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  local mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  echo ":qemu-i386:M::$magic:$mask:$qemu:F" >"$misc/register"
}

# An i386 Debian 12 with Wine; the host's names (localhost) resolve in it, and its apt goes through
# the host apt's proxy.
prepare_chroot() {
  [ -f "$root/.vexmor-packages" ] && return
  command -v debootstrap >/dev/null ||
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends debootstrap
  find_mirror
  rm -rf "$root"
  (export_apt_proxy && debootstrap --arch=i386 --variant=minbase "$suite" "$root" "$mirror") >"$cache/debootstrap.log" 2>&1 ||
    { tail -20 "$cache/debootstrap.log" >&2; exit 1; }
  cp /etc/hosts "$root/etc/hosts"
  apt-config dump | grep -iE '^Acquire::https?::Proxy ' >"$root/etc/apt/apt.conf.d/80vexmor-proxy" || true
  in_chroot 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends wine wine32 >/dev/null'
  touch "$root/.vexmor-packages"
}

# The prefix, made once; as in scripts/windows/wine-env.sh: no .NET or Internet Explorer, Windows 10.
prepare_prefix() {
  [ -f "$root/.vexmor-ready" ] && return
  in_chroot 'rm -rf /root/.wine && wineboot --init && winecfg /v win10 && wineserver -w'
  touch "$root/.vexmor-ready"
}

# Runs a shell command line inside the chroot with /proc, /dev and the shared folders mounted, in
# a mount namespace of its own. The caller's working folder is the command's.
in_chroot() {
  local shares=$PWD:/tmp/.X11-unix${WINE32_SHARE:+:$WINE32_SHARE}
  unshare --mount --propagation private -- bash -euo pipefail -c '
    root=$1 shares=$2 work=$3 line=$4
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    IFS=: read -ra folders <<<"$shares"
    for folder in "${folders[@]}"; do
      [ -d "$folder" ] || continue
      mkdir -p "$root$folder"
      mount --bind "$folder" "$root$folder"
    done
    exec chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin \
      LANG=C.UTF-8 DISPLAY="${DISPLAY:-}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
      bash -euo pipefail -c "cd \"\$1\" && eval \"\$2\"" _ "$work" "$line"' _ "$root" "$shares" "$PWD" "$1"
}

mkdir -p "$cache"
(
  flock 9
  prepare_qemu
  register_binfmt
  prepare_chroot
  [ "${1:-}" = --packages-only ] || prepare_prefix
) 9>"$cache.lock"

[ "${1:-}" != --packages-only ] || exit 0
if [ "${1:-}" = --in-chroot ]; then
  shift
  in_chroot "$*"
  exit
fi
# The runner for COMMAND: this script again, which finds everything made.
export WINE32_RUN="bash $scripts/wine32.sh --in-chroot"
status=0
"$@" || status=$?
# No Wine process outlives the command.
in_chroot 'wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true'
exit "$status"

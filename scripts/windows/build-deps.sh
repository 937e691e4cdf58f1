#!/usr/bin/env bash
# Cross-builds the static libraries of the Windows build for one architecture (i686 | x86_64) from
# Debian's own source packages: OpenSSL, nghttp2, libcurl, libdeflate and libzstd, and googletest from the
# sources libgtest-dev installs. They go to ${VEXMOR_WINDOWS_CACHE:-/var/cache/vexmor-windows}/ARCH,
# with a stamp of the versions, compilers and build recipe; while the stamp matches, this does
# nothing.
# Needs the deb-src entry and packages of install-toolchain.sh.
set -euo pipefail

arch=${1:-}
case "$arch" in
  i686) openssl_target=mingw ;;
  x86_64) openssl_target=mingw64 ;;
  *) echo "usage: $0 i686|x86_64" >&2; exit 2 ;;
esac

here=$(cd "$(dirname "$0")" && pwd)
toolchain=$(cd "$here/../../cmake/toolchains" && pwd)
triple=$arch-w64-mingw32
sysroot=/usr/$triple
cache=${VEXMOR_WINDOWS_CACHE:-/var/cache/vexmor-windows}
prefix=$cache/$arch
build=$cache/build/$arch
sources=$cache/src
jobs=${VEXMOR_JOBS:-2}

mkdir -p "$sources"
exec 9>"$cache/$arch.lock"
flock 9
# Each step's output goes to a log in the build folder, shown when the step fails; fd 3 is for
# what the user should read anyway.
exec 3>&1
log=
trap 'status=$?; if [ "$status" -ne 0 ] && [ -n "$log" ]; then
        echo "build-deps.sh: $arch failed; the end of $log:" >&2; tail -n 40 "$log" >&2; fi' EXIT

apt_options=(-qq)
# As root, apt would fall back to downloading unsandboxed with a warning anyway.
[ "$(id -u)" -ne 0 ] || apt_options+=(-o APT::Sandbox::User=root)

# The version apt-get source would fetch: the newest in the deb-src lists. Read from an empty
# folder, since apt leaves out of --print-uris what is already downloaded.
source_version() {
  local empty dsc
  empty=$(mktemp -d)
  dsc=$(cd "$empty" && apt-get source --print-uris "${apt_options[@]}" "$1" 2>/dev/null |
        awk '$2 ~ /\.dsc$/ { print $2; exit }') || true
  rmdir "$empty"
  if [ -z "$dsc" ]; then
    echo "build-deps.sh: no source package '$1'; run scripts/windows/install-toolchain.sh" >&2
    return 1
  fi
  dsc=${dsc%.dsc}
  echo "${dsc#"$1"_}"
}

package_version() { dpkg-query -W -f='${Version}' "$1"; }

# Downloads a source package into the shared source folder; the orig tarball comes even when the
# mirror lacks the .dsc, which unpack_source handles.
fetch() {  # package version
  (cd "$sources" && apt-get source --download-only "${apt_options[@]}" "$1=$2" >/dev/null 2>&1) || true
}

upstream_of() {  # debian version -> upstream version
  local v=${1#*:}
  echo "${v%-*}"
}

openssl_version=$(source_version openssl)
curl_version=$(source_version curl)
nghttp2_version=$(source_version nghttp2)
libdeflate_version=$(source_version libdeflate)
libzstd_version=$(source_version libzstd)
# The mirror serves nothing of libzstd's security update 1.5.4+dfsg2-5+deb12u1, whose fix is a
# Debian patch of its own, so its orig tarball does not carry it either. Until the mirror serves it,
# the Windows build takes the release before it, says so at every run and records it in the stamp;
# once the source arrives, the changed stamp rebuilds with it. Any other missing source fails.
libzstd_missing=
if [ "$libzstd_version" = 1.5.4+dfsg2-5+deb12u1 ]; then
  fetch libzstd "$libzstd_version"
  if [ ! -f "$sources/libzstd_$libzstd_version.dsc" ]; then
    echo "build-deps.sh: warning: the mirror lacks libzstd $libzstd_version; the Windows build has" \
         "1.5.4+dfsg2-5, without that update's security fix" >&2
    libzstd_missing=" (without $libzstd_version, which the mirror lacks)"
    libzstd_version=1.5.4+dfsg2-5
  fi
fi
key=$(cat <<EOF
openssl $openssl_version
curl $curl_version
nghttp2 $nghttp2_version
libdeflate $libdeflate_version
libzstd $libzstd_version$libzstd_missing
googletest $(package_version googletest)
zlib $(package_version libz-mingw-w64-dev)
gcc $(package_version "gcc-mingw-w64-${arch/_/-}-posix")
g++ $(package_version "g++-mingw-w64-${arch/_/-}-posix")
mingw-w64 $(package_version "mingw-w64-${arch/_/-}-dev")
recipe $(cat "$0" "$toolchain/mingw-common.cmake" "$toolchain/mingw-$arch.cmake" | sha256sum | cut -d' ' -f1)
EOF
)
if [ -f "$prefix/.stamp" ] && [ "$(cat "$prefix/.stamp")" = "$key" ]; then
  echo "build-deps.sh: $prefix is up to date"
  exit 0
fi

rm -rf "$prefix" "$build"
mkdir -p "$prefix" "$build"

# Unpacks a source package into FOLDER with Debian's patches applied, except the ones named.
# A security update whose .dsc the mirror lacks is its orig tarball with the patches of the newest
# complete source package: those already in the newer release (they apply in reverse, or no longer
# apply exactly) are left out, and every CVE that package patched must be named in the newer
# release's notes.
unpack_source() {  # package version folder skipped-patch...
  local package=$1 version=$2 dir=$3
  shift 3
  local upstream dsc orig older="" candidate name file cve
  upstream=$(upstream_of "$version")
  dsc=$sources/${package}_${version#*:}.dsc
  fetch "$package" "$version"
  if [ -f "$dsc" ]; then
    dpkg-source --skip-patches -x "$dsc" "$dir"
  else
    orig=$(ls "$sources/${package}_${upstream}.orig.tar."* 2>/dev/null | grep -v '\.asc$' | head -n1) || true
    if [ -z "$orig" ]; then
      echo "build-deps.sh: could not download $package $version" >&2
      return 1
    fi
    for candidate in $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -Vru); do
      dpkg --compare-versions "$candidate" lt "$version" || continue
      fetch "$package" "$candidate"
      if [ -f "$sources/${package}_${candidate#*:}.dsc" ]; then older=$candidate; break; fi
    done
    if [ -z "$older" ]; then
      echo "build-deps.sh: no complete source package of $package older than $version" >&2
      return 1
    fi
    # With the same upstream, what version changed is only in its own Debian patches, which the
    # mirror lacks: the orig tarball with older's patches would be older itself.
    if [ "$(upstream_of "$older")" = "$upstream" ]; then
      echo "build-deps.sh: $package $version has no .dsc on the mirror, and $older has the same upstream $upstream" >&2
      return 1
    fi
    echo "build-deps.sh: $package $version has no .dsc on the mirror; using its orig tarball with the patches of $older" >&3
    mkdir -p "$dir"
    tar -xf "$orig" -C "$dir" --strip-components=1
    tar -xf "$(ls "$sources/${package}_${older#*:}.debian.tar."*)" -C "$dir"
  fi

  grep -v '^[[:space:]]*\(#\|$\)' "$dir/debian/patches/series" | while read -r name _; do
    case " $* " in *" $name "*) continue ;; esac
    file=$dir/debian/patches/$name
    if [ -n "$older" ] && { patch -d "$dir" -p1 -R -F0 -f -s --dry-run <"$file" >/dev/null 2>&1 ||
                            ! patch -d "$dir" -p1 -F0 -N -f -s --dry-run <"$file" >/dev/null 2>&1; }; then
      echo "  left out (already in $upstream): $name" >&3
      continue
    fi
    patch -d "$dir" -p1 -F0 -N -s --no-backup-if-mismatch <"$file"
  done
  [ -n "$older" ] || return 0
  for cve in $(sed -n '1,/^ -- /p' "$dir/debian/changelog" | grep -o 'CVE-[0-9]*-[0-9]*' | sort -u); do
    if ! grep -qs "$cve" "$dir"/*; then
      echo "build-deps.sh: $cve, patched in $older, is not named in the notes of $upstream" >&2
      return 1
    fi
  done
}

step() {  # name command...
  local started=$SECONDS
  log=$build/$1.log
  "${@:2}" >"$log" 2>&1
  log=
  echo "build-deps.sh: $arch $1 built in $((SECONDS - started)) s"
}

build_openssl() {
  local dir=$build/openssl
  # pic.patch makes the x86 assembly position independent the ELF way, which COFF cannot express.
  unpack_source openssl "$openssl_version" "$dir" pic.patch
  # The folders compiled in are ones only administrators can write, as in OpenSSL's own Windows
  # builds: the launcher runs elevated, and the default, the install prefix, would be C:\var\...,
  # which any user can create, with a configuration file that changes what is trusted. Configure
  # takes no Windows path, so make gets them. no-dso: nothing is ever loaded from a DLL.
  local common="C:/Program Files/Common Files"
  [ "$arch" = x86_64 ] || common="C:/Program Files (x86)/Common Files"
  cd "$dir"
  CC=gcc-posix CXX=g++-posix ./Configure "$openssl_target" no-shared no-tests no-module no-dso \
    --cross-compile-prefix="$triple-" --prefix="$prefix" --libdir=lib
  make -j"$jobs" build_libs OPENSSLDIR="$common/SSL" ENGINESDIR="$common/SSL/engines-3" \
    MODULESDIR="$common/SSL/ossl-modules"
  make install_dev
}

build_nghttp2() {
  local dir=$build/nghttp2
  unpack_source nghttp2 "$nghttp2_version" "$dir"
  # The library alone: HTTP/2 framing for libcurl, none of the programs or their dependencies.
  # Debian's source has no configure script: its CMake build. winpthreads' clock_gettime beside
  # GetTickCount64 leaves its time function undefined (1.52): Windows' own clock is taken.
  cmake -S "$dir" -B "$dir/build" -G Ninja -DHAVE_CLOCK_GETTIME=0 \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain/mingw-$arch.cmake" -DVEXMOR_WINDOWS_CACHE="$cache" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DENABLE_LIB_ONLY=ON -DENABLE_STATIC_LIB=ON -DENABLE_SHARED_LIB=OFF -DENABLE_DOC=OFF -DENABLE_FAILMALLOC=OFF
  cmake --build "$dir/build" -j "$jobs"
  cmake --install "$dir/build"
}

build_curl() {
  local dir=$build/curl
  # The last two patches turn the source into its GnuTLS and NSS variants.
  unpack_source curl "$curl_version" "$dir" 90_gnutls.patch 99_nss.patch
  cd "$dir"
  # Only what the launcher speaks: HTTP and HTTPS through OpenSSL, with no default CA file (the
  # launcher passes its own, or uses the Windows store).
  # HTTP/2 where the server offers it (ALPN), through the static nghttp2 built above. SSPI: a proxy
  # asking for Negotiate or NTLM gets the player's own logon, as Windows programs answer it.
  # A static OpenSSL brings its Windows libraries, which configure's link tests need.
  ./configure --host="$triple" --prefix="$prefix" CC="$triple-gcc-posix" LIBS="-lcrypt32 -lws2_32" \
    CPPFLAGS="-DNGHTTP2_STATICLIB" PKG_CONFIG_PATH="$prefix/lib/pkgconfig" \
    --disable-shared --enable-static --with-openssl="$prefix" --with-zlib="$sysroot" \
    --with-nghttp2="$prefix" --enable-sspi \
    --without-ca-bundle --without-ca-path --without-ca-fallback \
    --disable-ftp --disable-file --disable-ldap --disable-ldaps --disable-rtsp --disable-dict \
    --disable-telnet --disable-tftp --disable-pop3 --disable-imap --disable-smb --disable-smtp \
    --disable-gopher --disable-mqtt --disable-manual --disable-ntlm-wb \
    --without-libpsl --without-libidn2 --without-brotli --without-zstd \
    --without-libssh2 --without-librtmp --without-libgsasl
  make -j"$jobs" -C lib
  make -C lib install
  make -C include install
  make install-pkgconfigDATA
}

build_libdeflate() {
  local dir=$build/libdeflate
  unpack_source libdeflate "$libdeflate_version" "$dir"
  # Its Makefile names the static library of a Windows build libdeflatestatic.lib.
  make -C "$dir" -j"$jobs" CC="$triple-gcc-posix" AR="$triple-ar" libdeflatestatic.lib
  install -D -m644 "$dir/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"
  install -D -m644 "$dir/libdeflate.h" "$prefix/include/libdeflate.h"
  mkdir -p "$prefix/lib/pkgconfig"
  sed -e "s|@PREFIX@|$prefix|" -e "s|@LIBDIR@|$prefix/lib|" -e "s|@INCDIR@|$prefix/include|" \
      -e "s|@VERSION@|$(upstream_of "$libdeflate_version")|" "$dir/libdeflate.pc.in" \
      >"$prefix/lib/pkgconfig/libdeflate.pc"
}

build_libzstd() {
  local dir=$build/libzstd
  unpack_source libzstd "$libzstd_version" "$dir"
  # Its lib/Makefile, as for libdeflate: one target makes just the static library, single-threaded
  # by default, where its CMake build makes the programs and a DLL unless told otherwise. Without
  # the legacy formats (patches are only ever this library's own frames) and the dictionary builder.
  local options=(CC="$triple-gcc-posix" AR="$triple-ar" TARGET_SYSTEM=Windows_NT
                 ZSTD_LEGACY_SUPPORT=0 ZSTD_LIB_DICTBUILDER=0 PREFIX="$prefix")
  make -C "$dir/lib" -j"$jobs" "${options[@]}" libzstd.a-release
  make -C "$dir/lib" "${options[@]}" install-static install-pc
  # Not zdict.h: the dictionary builder is not in the library.
  install -D -m644 -t "$prefix/include" "$dir/lib/zstd.h" "$dir/lib/zstd_errors.h"
}

build_googletest() {
  cmake -S /usr/src/googletest -B "$build/googletest" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain/mingw-$arch.cmake" -DVEXMOR_WINDOWS_CACHE="$cache" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX="$prefix"
  cmake --build "$build/googletest" -j "$jobs"
  cmake --install "$build/googletest"
}

# Through ccache when it is there, so that a changed recipe rebuilds in a fraction of the time.
if command -v ccache >/dev/null; then
  mkdir -p "$build/ccache"
  for compiler in "$triple-gcc-posix" "$triple-g++-posix"; do ln -s "$(command -v ccache)" "$build/ccache/$compiler"; done
  export PATH=$build/ccache:$PATH
fi

started=$SECONDS
step openssl build_openssl
step nghttp2 build_nghttp2
step curl build_curl
step libdeflate build_libdeflate
step libzstd build_libzstd
step googletest build_googletest
rm -rf "$build"
echo "$key" >"$prefix/.stamp"
echo "build-deps.sh: $arch done in $((SECONDS - started)) s"

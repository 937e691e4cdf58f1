# Shared part of the mingw-w64 toolchain files: Debian's cross compilers, and the static OpenSSL,
# libcurl, libdeflate, libzstd and googletest that scripts/windows/build-deps.sh puts in the cache,
# next to the compilers' own sysroot (zlib). The including file sets VEXMOR_MINGW_ARCH.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${VEXMOR_MINGW_ARCH})

set(_vexmor_triple ${VEXMOR_MINGW_ARCH}-w64-mingw32)
# The -posix compilers: the default win32 thread model of GCC 12 has no std::mutex.
set(CMAKE_C_COMPILER ${_vexmor_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_vexmor_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_vexmor_triple}-windres)

# Where build-deps.sh installed the libraries; try_compile projects get it passed on.
if(NOT VEXMOR_WINDOWS_CACHE)
  if(DEFINED ENV{VEXMOR_WINDOWS_CACHE})
    set(VEXMOR_WINDOWS_CACHE $ENV{VEXMOR_WINDOWS_CACHE})
  else()
    set(VEXMOR_WINDOWS_CACHE /var/cache/vexmor-windows)
  endif()
endif()
set(VEXMOR_WINDOWS_CACHE ${VEXMOR_WINDOWS_CACHE} CACHE PATH "Cache of the cross-built Windows libraries")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VEXMOR_WINDOWS_CACHE)
set(VEXMOR_WINDOWS_PREFIX ${VEXMOR_WINDOWS_CACHE}/${VEXMOR_MINGW_ARCH})

set(CMAKE_FIND_ROOT_PATH /usr/${_vexmor_triple} ${VEXMOR_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the cross-built libraries, never the build machine's own.
set(ENV{PKG_CONFIG_LIBDIR} ${VEXMOR_WINDOWS_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# One self-contained executable: no libgcc, libstdc++, winpthread or zlib DLLs beside it.
set(ZLIB_USE_STATIC_LIBS ON)
set(OPENSSL_USE_STATIC_LIBS ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# The release build ships without symbols.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

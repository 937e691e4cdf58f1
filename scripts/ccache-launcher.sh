#!/bin/sh
# The compiler launcher of every preset: compiles through ccache when it is installed, with one
# cache for every checkout on this machine (CI clones the project anew each run). Paths below the
# checkout are hashed relative to it, and the build folder is left out of the hash, so two clones
# in different folders share their objects.
if command -v ccache >/dev/null 2>&1; then
  CCACHE_BASEDIR=$(cd "$(dirname "$0")/.." && pwd)
  export CCACHE_BASEDIR
  export CCACHE_NOHASHDIR=1
  if [ -z "${CCACHE_DIR:-}" ] && mkdir -p /var/cache/vexmor-ccache 2>/dev/null && [ -w /var/cache/vexmor-ccache ]; then
    export CCACHE_DIR=/var/cache/vexmor-ccache
  fi
  # Six presets' objects, the sanitizers' and the two Windows builds' among them.
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
  exec ccache "$@"
fi
exec "$@"

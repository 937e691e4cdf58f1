# Sourced (bash): prepares Wine for running the x86_64 Windows programs. Debian's wine64 loader is
# run directly, in a prefix kept in the Windows cache (created once per machine, about two minutes),
# with one persistent wineserver that later runs reuse. Stop it with: "$WINESERVER" -k
# Idempotent and safe to source from parallel processes.

export VEXMOR_WINDOWS_CACHE=${VEXMOR_WINDOWS_CACHE:-/var/cache/vexmor-windows}
export WINEPREFIX=$VEXMOR_WINDOWS_CACHE/wine-$(id -u)
export WINE_DESKTOP_TEMPLATE=$VEXMOR_WINDOWS_CACHE/wine-$(id -u)-desktop
export WINEARCH=win64
export WINELOADER=/usr/lib/wine/wine64
export WINESERVER=/usr/lib/wine/wineserver64
# No .NET or Internet Explorer: the prefix would otherwise offer to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all

# Returns once the prefix, the persistent server and Wine's own background programs are up. Those
# are started with no file of ours open: one that inherited a test's output pipe would keep ctest
# (or ninja) waiting for it to close, and one that inherited the lock would hold it for good.
vexmor_wine_prepare() {
  (
    set -e
    mkdir -p "$VEXMOR_WINDOWS_CACHE"
    exec 8>"$VEXMOR_WINDOWS_CACHE/wine-$(id -u).lock"
    flock 8
    if [ ! -f "$WINEPREFIX/.vexmor-ready" ]; then
      rm -rf "$WINEPREFIX" "$WINE_DESKTOP_TEMPLATE"
      mkdir -p "$WINEPREFIX"
      "$WINESERVER" -p </dev/null >/dev/null 2>&1 8>&-
      "$WINELOADER" wineboot --init </dev/null >/dev/null 2>&1 8>&-
      # Players have Windows 10 or later; a new prefix may claim an older version.
      "$WINELOADER" winecfg /v win10 </dev/null >/dev/null 2>&1 8>&-
      touch "$WINEPREFIX/.vexmor-ready"
    fi
    # The prefix that windowed sessions (wine-desktop.sh) copy: taken once while no server writes
    # the prefix's registry, as a copy taken while the persistent server saves it can be torn, and a
    # desktop started from a torn copy fails every window at once.
    if [ ! -f "$WINE_DESKTOP_TEMPLATE/.vexmor-ready" ]; then
      "$WINESERVER" -k </dev/null >/dev/null 2>&1 8>&- || true  # the server saves the registry as it ends
      "$WINESERVER" -w </dev/null >/dev/null 2>&1 8>&- || true
      rm -rf "$WINE_DESKTOP_TEMPLATE" "$WINE_DESKTOP_TEMPLATE.new"
      cp -a "$WINEPREFIX" "$WINE_DESKTOP_TEMPLATE.new"
      mv "$WINE_DESKTOP_TEMPLATE.new" "$WINE_DESKTOP_TEMPLATE"
    fi
    # Fails at once when the server is already running: the background programs are up as well.
    if "$WINESERVER" -p </dev/null >/dev/null 2>&1 8>&-; then
      "$WINELOADER" cmd /c exit 0 </dev/null >/dev/null 2>&1 8>&-
    fi
  )
}

vexmor_wine_prepare

#!/usr/bin/env bash
# End to end on Windows: the installer under wine64, silent as administrators deploy it. It installs
# the launcher under the 32-bit Program Files with its shortcuts and one entry among the installed
# programs; the installed launcher updates the demo game from the demo servers; a newer package
# replaces the installation (one entry, without the desktop shortcut when DESKTOP_SHORTCUT=0); and
# removal takes the programs and shortcuts, leaving the game's files and a player's own.
#   msi-e2e.sh FOLDER SOURCES TOOLS LAUNCHER_DIR VERSION COMPANY
# Runs inside scripts/windows/wine-desktop.sh, whose copy of the prefix it installs into. TOOLS
# holds the Linux build's vexmor-publish and vexmor-devserver; LAUNCHER_DIR holds Vexmor.exe,
# Vexmor.com and Vexmor.msi of VERSION.
set -euo pipefail
dir=$1 sources=$2 tools=$3 launcher=$4 version=$5 company=$6
rm -rf "$dir"
mkdir -p "$dir"
fail() { echo "msi-e2e.sh: $*" >&2; exit 1; }
[ -n "${WINELOADER:-}" ] && [[ "$WINEPREFIX" != "$VEXMOR_WINDOWS_CACHE"/* ]] ||
  fail "run it through wine-desktop.sh: it installs into the prefix"

drive_c=$WINEPREFIX/drive_c
folder="$drive_c/Program Files (x86)/Vexmor"
# Wine's installer puts an installation for all users' shortcuts in the user's own folders, and the
# user's desktop folder is a link to the home folder: a folder of the prefix's own instead.
desktop_folder=$drive_c/users/$(id -un)/Desktop
if [ -L "$desktop_folder" ]; then rm "$desktop_folder" && mkdir "$desktop_folder"; fi
shortcut() {  # folder: the launcher's shortcut in that folder, for all users or the user
  find "$drive_c/ProgramData" "$drive_c/users" -path "*/$1/Vexmor Launcher.lnk" 2>/dev/null
}
msiexec() {  # arguments...: silent
  local status=0
  "$WINELOADER" msiexec "$@" /qn </dev/null >/dev/null 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "msiexec $* ended with status $status"
}
winpath() { "$WINELOADER" winepath -w "$1" 2>/dev/null; }
# "Apps & features": the launcher's entries among the installed programs, as "version|publisher" lines.
entries() {
  "$WINELOADER" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s /reg:32 2>/dev/null |
    tr -d '\r' | awk '
      function flush() { if (name == "Vexmor Launcher") print version "|" publisher; name = version = publisher = "" }
      /^HKEY/ { flush() }
      $1 == "DisplayName" { sub(/.*REG_SZ +/, ""); name = $0 }
      $1 == "DisplayVersion" { sub(/.*REG_SZ +/, ""); version = $0 }
      $1 == "Publisher" { sub(/.*REG_SZ +/, ""); publisher = $0 }
      END { flush() }'
}

# 1. Installed silently: the programs in Program Files, both shortcuts, one entry with the version.
msiexec /i "$(winpath "$launcher/Vexmor.msi")"
cmp -s "$folder/Vexmor.exe" "$launcher/Vexmor.exe" || fail "Vexmor.exe is not installed in $folder"
cmp -s "$folder/Vexmor.com" "$launcher/Vexmor.com" || fail "Vexmor.com is not installed in $folder"
[ -n "$(shortcut "Start Menu/Programs")" ] || fail "no Start-menu shortcut"
[ -n "$(shortcut Desktop)" ] || fail "no desktop shortcut"
[ "$(entries)" = "1.0.$version|$company" ] || fail "installed programs list: '$(entries)'"
# The entry's icon: the installer keeps it for the installed product (Wine names it in no value).
[ -n "$(find "$drive_c/windows/Installer" -name Vexmor.ico)" ] || fail "the product's icon was not kept"

# The folder and the programs get access lists of their own from the package. Wine makes access
# lists up from Unix permissions, so what the installer set cannot be read back here: the package's
# rows are checked instead (and the lists on Windows by the checklist).
locks=$(msiinfo export "$launcher/Vexmor.msi" MsiLockPermissionsEx | tr -d '\r')
for row in 'INSTALLDIR	CreateFolder	O:BAG:SYD:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)' \
           'VexmorExe	File	O:BAG:SYD:P(A;;FA;;;BA)(A;;FA;;;SY)(A;;0x1200a9;;;BU)' \
           'VexmorCom	File	O:BAG:SYD:P(A;;FA;;;BA)(A;;FA;;;SY)(A;;0x1200a9;;;BU)'; do
  grep -qF "$row" <<<"$locks" || fail "the package sets no access list '$row'"
done

# 2. The installed launcher installs the demo game beside itself; a player's file joins it.
bash "$sources/demo/make-demo-game.sh" "$dir/game" >/dev/null
"$tools/vexmor-publish" build --root "$dir/game" --out "$dir/tree" --game-version 1 \
  --key "$sources/demo/keys/demo-signing-1.pem" --news "$sources/demo/news.txt" >"$dir/publish.log" 2>&1 ||
  { cat "$dir/publish.log" >&2; fail "publishing failed"; }
server=
trap '[ -z "$server" ] || kill "$server" 2>/dev/null || true' EXIT  # already gone: nothing to stop
for _ in $(seq 60); do
  "$tools/vexmor-devserver" --tree "$dir/tree" </dev/null >"$dir/server.log" 2>&1 &
  server=$!
  while kill -0 "$server" 2>/dev/null && ! grep -qx ready "$dir/server.log"; do sleep 0.1; done
  grep -qx ready "$dir/server.log" && break
  server=
  sleep 1
done
[ -n "$server" ] || { cat "$dir/server.log" >&2; fail "the demo servers did not start"; }
status=0
(cd "$folder" && "$WINELOADER" "$folder/Vexmor.com" --headless --yes) </dev/null >"$dir/run.txt" 2>&1 || status=$?
cat "$dir/run.txt"
[ "$status" -eq 0 ] || fail "the installed launcher ended with status $status"
diff -r --exclude=Vexmor.exe --exclude=Vexmor.com --exclude=Launcher.ini --exclude='Launcher.log*' --exclude='Launcher*.lock' "$dir/game" "$folder" >&2 ||
  fail "the installed folder differs from the published game"
mkdir -p "$folder/Screenshots"
echo "a player's own file" >"$folder/Screenshots/mine.txt"

# 3. A newer package, without the desktop shortcut: one entry, the new version, the game kept.
newer=$((version + 1))
bash "$sources/scripts/windows/make-msi.sh" "$dir/Vexmor-newer.msi" "$launcher/Vexmor.exe" "$launcher/Vexmor.com" \
  "$newer" "$company" "$sources/resources/images"
msiexec /i "$(winpath "$dir/Vexmor-newer.msi")" DESKTOP_SHORTCUT=0
[ "$(entries)" = "1.0.$newer|$company" ] || fail "after the upgrade, installed programs list: '$(entries)'"
[ -f "$folder/Vexmor.exe" ] && [ -n "$(shortcut "Start Menu/Programs")" ] || fail "the upgrade lost the launcher or its shortcut"
[ -z "$(shortcut Desktop)" ] || fail "DESKTOP_SHORTCUT=0 left a desktop shortcut"
diff -r --exclude=Vexmor.exe --exclude=Vexmor.com --exclude=Launcher.ini --exclude='Launcher.log*' --exclude='Launcher*.lock' --exclude=Screenshots "$dir/game" "$folder" >&2 ||
  fail "the upgrade changed the game's files"
# The older package is refused now.
status=0
"$WINELOADER" msiexec /i "$(winpath "$launcher/Vexmor.msi")" /qn </dev/null >/dev/null 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "the older package was installed over the newer one"
[ "$(entries)" = "1.0.$newer|$company" ] || fail "after the refused downgrade: '$(entries)'"

# 4. Removed silently: programs, shortcuts and entry go; the game and the player's file stay.
msiexec /x "$(winpath "$dir/Vexmor-newer.msi")"
[ ! -e "$folder/Vexmor.exe" ] && [ ! -e "$folder/Vexmor.com" ] || fail "removal left the launcher's programs"
[ -z "$(shortcut "Start Menu/Programs")" ] || fail "removal left the Start-menu shortcut"
[ -z "$(entries)" ] || fail "removal left an entry: '$(entries)'"
[ "$(cat "$folder/Screenshots/mine.txt")" = "a player's own file" ] || fail "removal lost a player's file"
diff -r --exclude=Vexmor.exe --exclude=Vexmor.com --exclude=Launcher.ini --exclude='Launcher.log*' --exclude='Launcher*.lock' --exclude=Screenshots "$dir/game" "$folder" >&2 ||
  fail "removal changed the game's files"
[ -f "$folder/Launcher.ini" ] || fail "removal took Launcher.ini"
echo "msi-e2e.sh: all stages passed"

#!/usr/bin/env bash
# Builds the installer (resources/windows/vexmor.wxs) with msitools' wixl:
#   make-msi.sh OUT.msi VEXMOR_EXE VEXMOR_COM LAUNCHER_VERSION COMPANY ICON_DIR
# ICON_DIR holds the icon's PNG images (194_icon_SIDE.png). The package's version is 1.0.VERSION:
# an installer's version has a major and a minor part of at most 255 and a third of at most 65535,
# and the upgrade rule compares these three.
set -euo pipefail
out=$1 exe=$2 com=$3 version=$4 company=$5 icons=$6
sources=$(cd "$(dirname "$0")/../.." && pwd)
if ! [[ "$version" =~ ^[0-9]+$ ]] || ((version < 1 || version > 65535)); then
  echo "make-msi.sh: the launcher version must be a number from 1 to 65535 for the installer, not '$version'" >&2
  exit 1
fi

# wixl reads the files named in the source from the source's folder.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$sources/resources/windows/vexmor.wxs" "$stage/"
cp "$exe" "$stage/Vexmor.exe"
cp "$com" "$stage/Vexmor.com"
images=()
for side in 256 128 64 48 32 16; do images+=("$side:$icons/194_icon_$side.png"); done
bash "$sources/scripts/windows/make-icon.sh" "$stage/Vexmor.ico" "${images[@]}"
(cd "$stage" && wixl -a x86 -D ProductVersion="1.0.$version" -D LauncherVersion="$version" \
  -D Manufacturer="$company" -o "$stage/Vexmor.msi" vexmor.wxs)
# The desktop shortcut's feature is left out when DESKTOP_SHORTCUT=0 is given: a condition of the
# feature, which wixl has no element for.
# The install folder and the two programs get access lists of their own, whatever INSTALLDIR is and
# whatever its parent passes on (the launcher runs elevated from there): Administrators and SYSTEM
# may change them, users may read and run them. Windows Installer 5 sets them as it makes the folder
# (the CreateFolder row of the source) and installs the files; wixl has no element for this either.
folder_access='O:BAG:SYD:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)'
program_access='O:BAG:SYD:P(A;;FA;;;BA)(A;;FA;;;SY)(A;;0x1200a9;;;BU)'
lock_row() {  # id object table sddl
  printf "INSERT INTO \`MsiLockPermissionsEx\` (\`MsiLockPermissionsEx\`, \`LockObject\`, \`Table\`, \`SDDL\`) VALUES ('%s', '%s', '%s', '%s')" "$@"
}
msibuild "$stage/Vexmor.msi" \
  -q 'CREATE TABLE `Condition` (`Feature_` CHAR(38) NOT NULL, `Level` SHORT NOT NULL, `Condition` CHAR(255) PRIMARY KEY `Feature_`, `Level`)' \
  -q "INSERT INTO \`Condition\` (\`Feature_\`, \`Level\`, \`Condition\`) VALUES ('Desktop', 0, 'DESKTOP_SHORTCUT = \"0\"')" \
  -q 'CREATE TABLE `MsiLockPermissionsEx` (`MsiLockPermissionsEx` CHAR(72) NOT NULL, `LockObject` CHAR(72) NOT NULL, `Table` CHAR(32) NOT NULL, `SDDL` LONGCHAR NOT NULL, `Condition` CHAR(255) PRIMARY KEY `MsiLockPermissionsEx`)' \
  -q "$(lock_row LockInstallDir INSTALLDIR CreateFolder "$folder_access")" \
  -q "$(lock_row LockVexmorExe VexmorExe File "$program_access")" \
  -q "$(lock_row LockVexmorCom VexmorCom File "$program_access")"
mv "$stage/Vexmor.msi" "$out"

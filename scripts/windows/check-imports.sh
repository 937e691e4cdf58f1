#!/usr/bin/env bash
# Checks that a Windows program imports only system DLLs that the system loads from its own folder
# whatever lies beside the program (known DLLs): the launcher runs elevated from a folder users may
# be able to write. Other system DLLs must be delay-loaded (cmake/WindowsLibraries.cmake), and
# nothing else (a compiler runtime, a library's DLL) may be imported at all. Prints the program's
# size, also without its symbols (as the release build links it).
#   check-imports.sh PROGRAM.exe
set -euo pipefail
program=$1
allowed="advapi32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll shell32.dll user32.dll ws2_32.dll"
# objdump reads both 32-bit and 64-bit programs.
imports=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
[ -n "$imports" ] || { echo "check-imports.sh: no import table in $program" >&2; exit 1; }
failed=0
for dll in $imports; do
  case " $allowed " in
    *" $dll "*) ;;
    *) echo "check-imports.sh: $program imports $dll, which is not a known system DLL" >&2; failed=1 ;;
  esac
done
stripped=$(mktemp)
trap 'rm -f "$stripped"' EXIT
x86_64-w64-mingw32-strip -o "$stripped" "$program"  # reads and writes both kinds
echo "$program: $(stat -c %s "$program") bytes, $(stat -c %s "$stripped") without symbols; imports $(echo $imports)"
exit "$failed"

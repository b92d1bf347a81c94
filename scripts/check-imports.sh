#!/usr/bin/env bash
# Checks a Windows program's image: it imports only DLLs that every Windows has, it is a GUI
# program (no console window) and it asks for no newer Windows than XP.
# Usage: check-imports.sh PROGRAM.exe
set -euo pipefail
exe=${1:?usage: check-imports.sh PROGRAM.exe}
allowed=" kernel32.dll user32.dll gdi32.dll advapi32.dll wsock32.dll comctl32.dll msvcrt.dll "
headers=$(i686-w64-mingw32-objdump -p "$exe")

status=0
dlls=$(awk '/DLL Name:/ {print tolower($3)}' <<<"$headers")
[ -n "$dlls" ] || { echo "check-imports: $exe imports nothing, which cannot be right" >&2; exit 1; }
for dll in $dlls; do
    if [[ "$allowed" != *" $dll "* ]]; then
        echo "check-imports: $exe imports $dll, which is not on every Windows" >&2
        status=1
    fi
done
field() { awk -v name="$1" '$1 == name {print $2}' <<<"$headers"; }
if [ "$(field Subsystem)" != 00000002 ]; then
    echo "check-imports: $exe is not a GUI program (subsystem $(field Subsystem))" >&2
    status=1
fi
version="$(field MajorSubsystemVersion).$(field MinorSubsystemVersion)"
if [ "$version" != 5.1 ]; then
    echo "check-imports: $exe asks for Windows $version, not XP (5.1)" >&2
    status=1
fi
echo "check-imports: $(tr '\n' ' ' <<<"$dlls"); subsystem $(field Subsystem), version $version"
exit "$status"

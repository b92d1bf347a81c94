#!/usr/bin/env bash
# Checks a Windows program's image: it imports only DLLs that every Windows has, none of the
# functions that came after Windows XP which toolchains here tend to bring in (the loader of
# XP refuses a program that imports one), it is a GUI program (no console window) or, when
# so asked, a console one, and it asks for no newer Windows than XP.
# Usage: check-imports.sh PROGRAM.exe [gui|console]
set -euo pipefail
exe=${1:?usage: check-imports.sh PROGRAM.exe [gui|console]}
kind=${2:-gui}
case "$kind" in
    gui) subsystem=00000002 ;;
    console) subsystem=00000003 ;;
    *) echo "check-imports: $kind is neither gui nor console" >&2; exit 2 ;;
esac
# ws2_32 beside wsock32: roxu serve's server speaks Winsock 2, the robot link Winsock 1.1.
allowed=" kernel32.dll user32.dll gdi32.dll advapi32.dll wsock32.dll ws2_32.dll comctl32.dll "
allowed+="msvcrt.dll iphlpapi.dll "
headers=$(i686-w64-mingw32-objdump -p "$exe")
# kernel32 from Windows Vista on: the thread, lock, once and clock functions that C and C++
# runtimes use where they may.
newer_than_xp=" GetTickCount64 GetSystemTimePreciseAsFileTime InitializeConditionVariable
    SleepConditionVariableCS SleepConditionVariableSRW WakeConditionVariable
    WakeAllConditionVariable InitializeSRWLock AcquireSRWLockExclusive AcquireSRWLockShared
    ReleaseSRWLockExclusive ReleaseSRWLockShared TryAcquireSRWLockExclusive
    TryAcquireSRWLockShared InitOnceExecuteOnce InitOnceBeginInitialize InitOnceComplete
    InitializeCriticalSectionEx FlsAlloc FlsFree FlsGetValue FlsSetValue
    GetCurrentProcessorNumber CreateSymbolicLinkW GetFileInformationByHandleEx
    SetFileInformationByHandle LocaleNameToLCID LCIDToLocaleName GetLocaleInfoEx CompareStringEx "

status=0
dlls=$(awk '/DLL Name:/ {print tolower($3)}' <<<"$headers")
[ -n "$dlls" ] || { echo "check-imports: $exe imports nothing, which cannot be right" >&2; exit 1; }
for dll in $dlls; do
    if [[ "$allowed" != *" $dll "* ]]; then
        echo "check-imports: $exe imports $dll, which is not on every Windows" >&2
        status=1
    fi
done
functions=$(awk '/DLL Name:/ {dll = 1; next} dll && NF >= 3 && $1 ~ /^[0-9a-f]+$/ {print $NF}' <<<"$headers")
for function in $functions; do
    if [[ "$(tr -s ' \n' '  ' <<<"$newer_than_xp") " == *" $function "* ]]; then
        echo "check-imports: $exe imports $function, which Windows XP does not have" >&2
        status=1
    fi
done
field() { awk -v name="$1" '$1 == name {print $2}' <<<"$headers"; }
if [ "$(field Subsystem)" != "$subsystem" ]; then
    echo "check-imports: $exe is not a $kind program (subsystem $(field Subsystem))" >&2
    status=1
fi
version="$(field MajorSubsystemVersion).$(field MinorSubsystemVersion)"
if [ "$version" != 5.1 ]; then
    echo "check-imports: $exe asks for Windows $version, not XP (5.1)" >&2
    status=1
fi
echo "check-imports: $(tr '\n' ' ' <<<"$dlls"); subsystem $(field Subsystem), version $version"
exit "$status"

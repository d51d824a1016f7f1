#!/bin/sh
# The stub starts at sea_entry, which restricts the DLL search before
# anything else runs: a build that lost the entry option would start
# elsewhere and search the installer's folder for late DLLs. And its
# application manifest names the stub's own architecture (x86 for a PE32
# image, amd64 for a PE32+ one): Windows may refuse to start a program whose
# manifest names another.
#   stub-entry.sh STUB.exe...   (each with its linker map, STUB.map, beside it)
set -eu
status=0
for stub in "$@"; do
    map="${stub%.exe}.map"
    start=$(x86_64-w64-mingw32-objdump -f "$stub" | sed -n 's/^start address 0x0*//p')
    entry=$(sed -n 's/^ *0x0*\([0-9a-f]*\) *_\{0,1\}sea_entry$/\1/p' "$map")
    if [ -z "$entry" ] || [ "$start" != "$entry" ]; then
        echo "FAIL $stub: starts at 0x$start, sea_entry is at 0x${entry:-(missing)}"
        status=1
    else
        echo "ok   $stub starts at sea_entry (0x$start)"
    fi
    case $(x86_64-w64-mingw32-objdump -f "$stub" | sed -n 's/.*file format //p') in
        pei-i386) expected=x86 ;;
        pei-x86-64) expected=amd64 ;;
        *) expected="(an unknown machine)" ;;
    esac
    named=$(LC_ALL=C grep -a -o 'name="SEA.Installer" version="[0-9.]*" processorArchitecture="[a-z0-9]*"' "$stub" |
        sed 's/.*processorArchitecture="//; s/"$//')
    if [ "$named" != "$expected" ]; then
        echo "FAIL $stub: its manifest names the architecture '${named:-(none)}', its image is $expected"
        status=1
    else
        echo "ok   $stub: its manifest names $named, as its image is"
    fi
done
exit $status

#!/usr/bin/env bash
# Reads the PE tables of the Windows system library and checks what hosts rely on: a
# 32-bit i386 DLL, exactly the named operations exported (the build's list, undecorated),
# and no import of a compiler runtime DLL (the runtime is linked in).
#   check_dll_tables.sh OBJDUMP DLL EXPORT...
set -u
objdump=$1 dll=$2
shift 2
tables=$("$objdump" -p "$dll") || { echo "cannot read $dll"; exit 1; }
fail=0

grep -q 'file format pei-i386' <<<"$tables" || { echo "not a PE32 i386 image"; fail=1; }
grep -Eq '^Magic[[:space:]]+010b' <<<"$tables" || { echo "optional header is not PE32"; fail=1; }

exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$tables" |
          sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort | tr '\n' ' ')
expected=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
if [ "$exports" != "$expected" ]; then
  echo "exports are: $exports"; echo "expected:    $expected"; fail=1
fi

imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$tables" | tr '\n' ' ')
if grep -Eiq 'libgcc|libstdc|winpthread|libgomp|libssp|libgcrypt|libgpg' <<<"$imports"; then
  echo "imports a compiler or library runtime DLL: $imports"; fail=1
fi

[ $fail = 0 ] && echo "PE32 i386; exports: $exports; imports: $imports"
exit $fail

#!/usr/bin/env bash
# An MSVC host against the tavelin component as the packages hold it: tests/msvc_abi_host.cpp
# is compiled for the MSVC ABI (clang --target=i686-pc-windows-msvc) with the installed
# include/tavelin.h and linked by lld-link /nodefaultlib with the installed lib/Tavelin.lib
# and an import library for the two kernel32 functions it calls, so nothing but the
# package's own files stands between the header and the DLL. The program must import
# exactly the four undecorated names from Tavelin.dll, and run, from an installation
# holding the installed Tavelin.dll, a round trip through all four operations under Wine.
# The operations are the build's list of decorated link names.
#   check_msvc_host.sh CMAKE BUILD_DIR CLANG LLD_LINK LLVM_DLLTOOL OBJDUMP HOST_SOURCE DEVKIT RUNNER EXPORT...
set -u
cmake=$1 build=$2 clang=$3 lld_link=$4 dlltool=$5 objdump=$6 source=$7 devkit=$8 runner=$9
shift 9
for tool in "$clang" "$lld_link" "$dlltool"; do
  command -v "$tool" >/dev/null ||
    { echo "no $tool: the MSVC host needs LLVM's clang, lld-link and llvm-dlltool"; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/tavelin-msvc-host.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
prefix=$work/install log=$work/log
fail=0

"$cmake" --install "$build" --prefix "$prefix" --component tavelin >/dev/null ||
  { echo "cannot install the tavelin component"; exit 1; }
[ -f "$prefix/lib/Tavelin.lib" ] || { echo "the installation holds no lib/Tavelin.lib"; exit 1; }

# kernel32's two functions, by their __stdcall link names, imported undecorated as
# Tavelin.lib imports the operations.
printf 'LIBRARY kernel32.dll\nEXPORTS\n  GetCommandLineW@0\n  ExitProcess@4\n' >"$work/kernel32.def"
"$dlltool" -m i386 -k -d "$work/kernel32.def" -l "$work/kernel32.lib" ||
  { echo "cannot make kernel32.lib"; exit 1; }
program=$work/msvc_abi_host.exe
if ! "$clang" --target=i686-pc-windows-msvc -std=c++17 -O2 -ffreestanding -fno-stack-protector \
       -fno-exceptions -fno-rtti -Wall -Wextra -Werror -I "$prefix/include" \
       -c "$source" -o "$work/host.obj"; then
  echo "$(basename "$source") does not compile for the MSVC ABI"; exit 1
fi
if ! "$lld_link" /nologo /nodefaultlib /subsystem:console /entry:HostMain /machine:x86 \
       "$work/host.obj" "$prefix/lib/Tavelin.lib" "$work/kernel32.lib" "/out:$program"; then
  echo "the MSVC host does not link with lib/Tavelin.lib"; exit 1
fi

# The member names imported from Tavelin.dll: the lines after "DLL Name: Tavelin.dll" up to
# a blank line, each "vma hint name".
imports=$("$objdump" -p "$program" | sed -n '/DLL Name: Tavelin.dll/,/^[[:space:]]*$/p' |
          sed -n 's/^[[:space:]]*[0-9a-fA-F]\{1,\}[[:space:]]\{1,\}[0-9]\{1,\}[[:space:]]\{1,\}//p' |
          sort | tr '\n' ' ')
undecorated=$(printf '%s\n' "$@" | sed 's/@[0-9]*$//' | sort | tr '\n' ' ')
if [ "$imports" != "$undecorated" ]; then
  echo "the MSVC host imports from Tavelin.dll: $imports"
  echo "expected:                         $undecorated"
  exit 1
fi
echo "msvc_abi_host.exe: links with lib/Tavelin.lib; imports $imports"

# Outputs go to a file, never to CTest's pipe, where Wine's helper processes would keep it open.
run() { "$runner" "$@" </dev/null >>"$log" 2>&1; }
cd "$work" || exit 1
run "$devkit" init inst || { cat "$log"; echo "tavelin-devkit init failed"; exit 1; }
cp "$prefix/bin/Tavelin.dll" "$program" inst/
host=inst/msvc_abi_host.exe

# A name with a blank and characters beyond ASCII, as the command line carries it.
plain="plain text €.txt"
printf 'A document opened by an MSVC host.\n' >"$plain"
# operation, source, target, the exit status expected.
steps=("export-encrypt|$plain|sealed.tvl|0"
       "export-decrypt|sealed.tvl|opened.txt|0"
       "import-encrypt|opened.txt|signed.tvl|0"
       "import-decrypt|signed.tvl|back.txt|0"
       "export-decrypt|$plain|never.txt|3"
       "seal|$plain|never.txt|64")
for step in "${steps[@]}"; do
  IFS='|' read -r operation from to expected <<<"$step"
  status=0
  run "$host" "$operation" "$from" "$to" || status=$?
  if [ "$status" != "$expected" ]; then
    cat "$log"; echo "$operation $from $to: exit status $status, expected $expected"; fail=1
  fi
done
cmp -s "$plain" opened.txt || { echo "export-decrypt did not give the document back"; fail=1; }
cmp -s "$plain" back.txt || { echo "import-decrypt did not give the document back"; fail=1; }
[ -e never.txt ] && { echo "a failing call wrote its target"; fail=1; }
[ $fail = 0 ] && echo "msvc_abi_host.exe: all four operations under Wine, the document back unchanged"
exit $fail

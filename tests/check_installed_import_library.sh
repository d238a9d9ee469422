#!/usr/bin/env bash
# Installs the tavelin component as the packages hold it and builds the linked example
# hosts against that installation alone, as docs/hosts.md tells a host's
# developer: -I include -L lib -lTavelin. Checks that lib/ holds both import libraries and
# the .def, that the .def names the four operations by their decorated __stdcall names, and that
# each program imports exactly the four undecorated names from Tavelin.dll.
# The operations are the build's list of decorated link names.
#   check_installed_import_library.sh CMAKE BUILD_DIR CC CXX OBJDUMP EXAMPLES_DIR EXPORT...
set -u
cmake=$1 build=$2 cc=$3 cxx=$4 objdump=$5 examples=$6
shift 6
work=$(mktemp -d "${TMPDIR:-/tmp}/tavelin-installed.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
prefix=$work/install

"$cmake" --install "$build" --prefix "$prefix" --component tavelin >/dev/null ||
  { echo "cannot install the tavelin component"; exit 1; }
for file in bin/Tavelin.dll include/tavelin.h lib/libTavelin.dll.a lib/Tavelin.lib lib/Tavelin.def; do
  [ -f "$prefix/$file" ] || { echo "the installation holds no $file"; exit 1; }
done
fail=0

# The names of the EXPORTS section, one a line, with anything after a name left off.
def_library=$(sed -n 's/^LIBRARY[[:space:]]*//p' "$prefix/lib/Tavelin.def")
def_names=$(sed -n '/^EXPORTS/,$p' "$prefix/lib/Tavelin.def" |
            sed -n 's/^[[:space:]]\{1,\}\([^[:space:]]\{1,\}\).*/\1/p' | sort | tr '\n' ' ')
expected=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
[ "$def_library" = Tavelin.dll ] || { echo "Tavelin.def names LIBRARY '$def_library'"; fail=1; }
if [ "$def_names" != "$expected" ]; then
  echo "Tavelin.def exports: $def_names"; echo "expected:            $expected"; fail=1
fi

# The member names imported from Tavelin.dll: the lines after "DLL Name: Tavelin.dll" up to
# a blank line, each "vma hint name".
imports_from_tavelin() {
  "$objdump" -p "$1" | sed -n '/DLL Name: Tavelin.dll/,/^[[:space:]]*$/p' |
    sed -n 's/^[[:space:]]*[0-9a-fA-F]\{1,\}[[:space:]]\{1,\}[0-9]\{1,\}[[:space:]]\{1,\}//p' |
    sort | tr '\n' ' '
}
undecorated=$(printf '%s\n' "$@" | sed 's/@[0-9]*$//' | sort | tr '\n' ' ')
hosts=("$cc -std=c11 $examples/c/host_linked_windows.c"
       "$cxx -std=c++20 $examples/cpp/host_linked_windows.cpp")
for host in "${hosts[@]}"; do
  read -r compiler standard source <<<"$host"
  program=$work/$(basename "$source").exe
  if ! "$compiler" "$standard" -municode -I "$prefix/include" "$source" \
         -L "$prefix/lib" -lTavelin -o "$program"; then
    echo "$(basename "$source") does not link with the installed import library"; fail=1
    continue
  fi
  imports=$(imports_from_tavelin "$program")
  if [ "$imports" != "$undecorated" ]; then
    echo "$(basename "$source") imports from Tavelin.dll: $imports"
    echo "expected:                $undecorated"; fail=1
  else
    echo "$(basename "$source"): links; imports $imports"
  fi
done
exit $fail

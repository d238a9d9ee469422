#!/usr/bin/env bash
# Installs the tavelin component as the packages hold it and builds the linked example
# hosts against that installation alone, each with the build line its own head comment
# prints (run in the installation's folder, the build's compiler for the printed one), as
# docs/hosts.md tells a host's developer. Checks that lib/ holds both import libraries and
# the .def, that the .def names the four operations by their decorated __stdcall names,
# that each program imports exactly the four undecorated names from Tavelin.dll and no
# DLL that an installation lacks (the C++ and gcc run-time libraries), and that each, put
# into a development installation, runs all four operations under RUNNER.
# The operations are the build's list of decorated link names.
#   check_installed_import_library.sh CMAKE BUILD_DIR CC CXX OBJDUMP EXAMPLES_DIR DEVKIT RUNNER EXPORT...
set -u
cmake=$1 build=$2 cc=$3 cxx=$4 objdump=$5 examples=$6 devkit=$7 runner=$8
shift 8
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

# The DLLs a program imports, one a line.
imported_dlls() { "$objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'; }

# Outputs go to a file, never to CTest's pipe, where Wine's helper processes would keep it open.
log=$work/log
run() { "$runner" "$@" </dev/null >>"$log" 2>&1; }
(cd "$work" && run "$devkit" init inst) || { cat "$log"; echo "tavelin-devkit init failed"; exit 1; }
cp "$prefix/bin/Tavelin.dll" "$work/inst/"
plain=$work/plain.txt
printf 'A document opened by a host linked as its comment says.\n' >"$plain"

# The line under "Build (mingw-w64)" in the head comment of each example, its compiler the
# build's. The printed line names the source bare and writes a.exe.
for source in "$examples/c/host_linked_windows.c" "$examples/cpp/host_linked_windows.cpp"; do
  name=$(basename "$source")
  line=$(sed -n '/Build (mingw-w64)/,/i686-w64-mingw32-/p' "$source" |
         sed -n 's/^[/ *]*\(i686-w64-mingw32-.*\)$/\1/p')
  read -r -a words <<<"$line"
  case ${words[0]:-} in
    i686-w64-mingw32-gcc) words[0]=$cc ;;
    i686-w64-mingw32-g++) words[0]=$cxx ;;
    *) echo "$name prints no mingw-w64 build line"; fail=1; continue ;;
  esac
  cp "$source" "$prefix/"
  rm -f "$prefix/a.exe"
  if ! (cd "$prefix" && "${words[@]}") || [ ! -f "$prefix/a.exe" ]; then
    echo "$name does not build with its printed line: $line"; fail=1
    continue
  fi
  program=$work/inst/$name.exe
  mv "$prefix/a.exe" "$program"
  imports=$(imports_from_tavelin "$program")
  if [ "$imports" != "$undecorated" ]; then
    echo "$name imports from Tavelin.dll: $imports"
    echo "expected:                $undecorated"; fail=1
  fi
  foreign=$(imported_dlls "$program" | grep -v -i -x -e Tavelin.dll -e KERNEL32.dll -e msvcrt.dll \
            -e USER32.dll -e ADVAPI32.dll -e SHELL32.dll)
  [ -z "$foreign" ] && echo "$name: built as printed: $line; imports $imports" ||
    { echo "$name, built as printed, needs DLLs no installation holds: $foreign"; fail=1; }
  rm -f "$work"/sealed.tvl "$work"/opened.txt "$work"/signed.tvl "$work"/back.txt
  for step in "export-encrypt $plain sealed.tvl" "export-decrypt sealed.tvl opened.txt" \
              "import-encrypt opened.txt signed.tvl" "import-decrypt signed.tvl back.txt"; do
    read -r operation from to <<<"$step"
    status=0
    (cd "$work" && run "$program" inst "$operation" "$from" "$to") || status=$?
    [ $status = 0 ] || { cat "$log"; echo "$name $step: exit status $status"; fail=1; break; }
  done
  cmp -s "$plain" "$work/back.txt" && echo "$name: all four operations under $runner, the document back" ||
    { echo "$name: the document did not come back unchanged"; fail=1; }
done
exit $fail

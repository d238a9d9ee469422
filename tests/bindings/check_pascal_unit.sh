#!/usr/bin/env bash
# The Pascal unit as a Delphi or Free Pascal user gets it: from the tavelin component
# installed as its package is, the example host is built with the Linux build line its
# README prints (include/Tavelin.pas the only unit Tavelin in reach), and the facts that line
# and the README rest on hold:
#   - the line holds -k-rpath -k'$ORIGIN', the program's RUNPATH is $ORIGIN, and copied into
#     two development installations it takes a file with a CJK name from one to the other;
#   - the same line without those words makes a program that does not start (exit 127);
#   - UnicodeString(ParamStr(I)) passes a CJK name whole only with the unit cwstring (in a
#     UTF-8 locale): without it the call fails with result 1 and logs nothing.
#   check_pascal_unit.sh CMAKE BUILD_DIR FPC OBJDUMP SOURCE_DIR
set -u
cmake=$1 build=$2 fpc=$3 objdump=$4 source=$5
work=$(mktemp -d "${TMPDIR:-/tmp}/tavelin-pascal-unit.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
fail=0
problem() { echo "$*"; fail=1; }
unset YAROUTPUT_LOG LD_LIBRARY_PATH

package=$work/package
TAVELIN_DEBUG_INFO_DIR=$work/debug "$cmake" --install "$build" --prefix "$package" \
  --component tavelin >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "cmake --install failed"; exit 1; }
[ -f "$package/include/Tavelin.pas" ] || { echo "the package holds no include/Tavelin.pas"; exit 1; }
[ -e "$package/examples/pascal/Tavelin.pas" ] && problem "the examples hold a copy of the unit"

# The README's Linux build line, its comment taken off.
line=$(grep -E "^fpc .*# Linux$" "$package/examples/pascal/README.md" | sed 's/ *# Linux$//')
[ -n "$line" ] || { echo "examples/pascal/README.md prints no Linux build line"; exit 1; }
echo "the README's line: $line"
case $line in
  *"-k-rpath -k'\$ORIGIN'"*) ;;
  *) problem "the build line does not link with -k-rpath -k'\$ORIGIN'" ;;
esac

"$build/bin/tavelin-devkit" init-pair "$work/a" "$work/b" >"$work/devkit.log" 2>&1 ||
  { cat "$work/devkit.log"; echo "tavelin-devkit init-pair failed"; exit 1; }
(cd "$package" && bash -c "${line//INSTALL_DIR/$work/a}") >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; echo "the printed line does not build the example"; exit 1; }
[ -x "$work/a/host" ] || { echo "the printed line put no host into the installation"; exit 1; }
cp "$work/a/host" "$work/b/host"
"$objdump" -p "$work/a/host" | grep -Eq 'RUNPATH +\$ORIGIN$' ||
  problem "the host's RUNPATH is not \$ORIGIN: $("$objdump" -p "$work/a/host" | grep -E 'R(UN)?PATH')"

name='報告書_テスト.txt'
mkdir "$work/files"
head -c 50000 /dev/urandom | tr 'V' 'v' >"$work/files/$name"
(cd "$work/files" && "$work/a/host" "$work/a" export-encrypt "$name" "$name.tvl") >"$work/out" 2>&1
[ "$(cat "$work/out")" = "0 RESULT_OK" ] || problem "export-encrypt at A: $(cat "$work/out")"
(cd "$work/files" && "$work/b/host" "$work/b" export-decrypt "$name.tvl" "開いた.txt") >"$work/out" 2>&1
[ "$(cat "$work/out")" = "0 RESULT_OK" ] || problem "export-decrypt at B: $(cat "$work/out")"
cmp -s "$work/files/$name" "$work/files/開いた.txt" || problem "B did not open the original bytes"

# Without the rpath words the loader looks for libtavelin.so in the system's folders alone.
fpc_part=${line%% && *} fpc_part=${fpc_part//INSTALL_DIR/$work/a}
norpath=${fpc_part/ -k-rpath -k\'\$ORIGIN\'/}
mkdir "$work/norpath"
(cd "$package" && bash -c "$norpath -FU$work/norpath -o$work/norpath/host") >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; problem "the line without the rpath words does not build"; }
cp "$work/norpath/host" "$work/a/host-norpath"
"$work/a/host-norpath" "$work/a" export-encrypt "$work/files/$name" "$work/files/x.tvl" \
  >"$work/out" 2>&1
status=$?
[ $status = 127 ] || problem "without the rpath words the host exited $status, not 127: $(cat "$work/out")"

# UnicodeString(ParamStr(I)) with and without cwstring, in a UTF-8 locale.
lines() { wc -l <"$work/a/yaroutput.log" 2>/dev/null || echo 0; }
for variant in with without; do
  flags=() target=$work/files/$variant.tvl
  [ $variant = with ] && flags=(-dWITH_CWSTRING)
  mkdir "$work/$variant"
  "$fpc" -Mdelphi -l- -v0 "${flags[@]}" -Fu"$package/include" -Fl"$work/a" -k-rpath \
    -k'$ORIGIN' -FU"$work/$variant" -o"$work/a/arguments-$variant" \
    "$source/tests/bindings/pascal_arguments.pas" >"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; problem "pascal_arguments.pas ($variant cwstring) does not build"; continue; }
  before=$(lines)
  (cd "$work/files" && LC_ALL=C.UTF-8 "$work/a/arguments-$variant" "$name" "$target") \
    >"$work/out" 2>&1
  status=$? after=$(lines)
  if [ $variant = with ]; then
    [ $status = 0 ] && [ -f "$target" ] ||
      problem "with cwstring the CJK name did not pass whole: result $status"
  else
    [ $status = 1 ] && [ ! -e "$target" ] && [ "$after" = "$before" ] ||
      problem "without cwstring: result $status, $((after - before)) lines logged (1 and none expected)"
  fi
done
[ $fail = 0 ] && echo "the example built from the installed unit as printed, and the line's facts hold"
exit $fail

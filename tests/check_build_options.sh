#!/usr/bin/env bash
# Configures the sources afresh as someone building them would: with -DBUILD_TESTING=OFF
# and GoogleTest's sources pointed at a folder that does not exist, the library, both
# programs and the stand-ins build, no test is defined, and what was built seals and opens
# a file; and configure without a prerequisite stops naming the Debian package to install.
#   check_build_options.sh CMAKE SOURCE_DIR MAKE_PROGRAM C_COMPILER CXX_COMPILER
set -u
cmake=$1 source=$2 make_program=$3 cc=$4 cxx=$5
work=$(mktemp -d "${TMPDIR:-/tmp}/tavelin-build-options.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
status=0
problem() { echo "$*"; status=1; }
configure() {  # BUILD_DIR ARGS...
  local dir=$1
  shift
  "$cmake" -S "$source" -B "$dir" -G Ninja -DCMAKE_MAKE_PROGRAM="$make_program" \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release "$@" 2>&1
}

# Without the tests, and with no GoogleTest to be found.
built=$work/no-tests
if ! out=$(configure "$built" -DBUILD_TESTING=OFF -DTAVELIN_GTEST_SOURCE_DIR=/nonexistent); then
  echo "$out"
  problem "configure with -DBUILD_TESTING=OFF failed"
elif ! out=$("$cmake" --build "$built" -j 4 2>&1); then
  echo "$out" | tail -n 30
  problem "the build with -DBUILD_TESTING=OFF failed"
else
  for file in tavelin tavelin-devkit libtavelin.so libyaroutput.so libipk2qzt.so; do
    [ -f "$built/bin/$file" ] || problem "the build without tests made no bin/$file"
  done
  tests=$(find "$built" -name '*_test' -type f -perm -u+x)
  [ -z "$tests" ] || problem "the build without tests made test programs: $tests"
  [ -d "$built/googletest" ] && problem "the build without tests configured GoogleTest"
  listed=$(cd "$built" && ctest -N 2>&1 | grep -c '^  Test *#')
  [ "$listed" = 0 ] || problem "the build without tests defines $listed tests"
  # What it built works: an installation, a file sealed and opened again.
  printf 'a file to seal\n' >"$work/plain.txt"
  if "$built/bin/tavelin-devkit" init "$work/inst" >/dev/null &&
     "$built/bin/tavelin" --install "$work/inst" export-encrypt "$work/plain.txt" "$work/sealed.tvl" &&
     "$built/bin/tavelin" --install "$work/inst" export-decrypt "$work/sealed.tvl" "$work/opened.txt"; then
    cmp -s "$work/plain.txt" "$work/opened.txt" || problem "the build without tests opened another file"
  else
    problem "the build without tests does not seal and open a file"
  fi
fi

# A missing prerequisite, each case made by hiding it: what configure must name.
while IFS='|' read -r what package args; do
  [ -n "$what" ] || continue
  read -r -a words <<<"$args"
  if out=$(configure "$work/missing" "${words[@]}"); then
    problem "configure without $what succeeded"
  else
    grep -q "apt-get install $package\$" <<<"$out" || { echo "$out"; problem "configure without $what does not name $package"; }
  fi
  rm -rf "$work/missing"
done <<'CASES'
GoogleTest|libgtest-dev|-DTAVELIN_GTEST_SOURCE_DIR=/nonexistent
libgcrypt's header|libgcrypt20-dev|-DBUILD_TESTING=OFF -DCMAKE_IGNORE_PATH=/usr/include
CLI11|libcli11-dev|-DBUILD_TESTING=OFF -DCMAKE_IGNORE_PATH=/usr/include -DIPK2QZT_GCRYPT_INCLUDE_DIR=/usr/include
CASES
[ $status = 0 ] && echo "built without tests and GoogleTest; each missing prerequisite named with its package"
exit $status

#!/usr/bin/env bash
# Makes the build's packages with cpack and starts from them as a user does. Each package is
# unpacked into an empty folder and must hold README.md, docs/, the examples and stripped
# binaries that link to their debug files. Then the quick start: tavelin-devkit of the
# development kit's package makes a development installation, and the host program of each
# package seals a file for export and opens it again (the product package's with its own
# system library put into that installation). RUNNER runs a program of the build (wine for
# the Windows build); its outputs go to files, never to CTest's pipe, where Wine's helper
# processes would keep it open.
#
# With --sign (Windows), the packages are made signed with a throwaway self-signed
# certificate, as `./run package --sign` makes them: every program and library in them must
# carry a valid signature by that certificate, and the quick start runs with the signed
# files. A wrong password must make cpack fail and write no package.
#   check_packages.sh [--sign] CMAKE CPACK BUILD_DIR OBJDUMP OBJCOPY PROGRAM_SUFFIX SYSTEM_LIBRARY [RUNNER...]
set -u
sign=0
if [ "$1" = --sign ]; then sign=1; shift; fi
cmake=$1 cpack=$2 build=$3 objdump=$4 objcopy=$5 suffix=$6 library=$7
shift 7
runner=()
for word in "$@"; do [ -n "$word" ] && runner+=("$word"); done
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tavelin-packages.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
log=$work/log
fail=0
problem() { echo "$*"; fail=1; }

# The debug files of this run, apart from those a user's cpack leaves in the build.
export TAVELIN_DEBUG_INFO_DIR=$work/debug
signing=()
if [ $sign = 1 ]; then
  for tool in openssl osslsigncode; do
    command -v $tool >/dev/null || { echo "no $tool (Debian package: $tool)"; exit 1; }
  done
  # The certificate's password lives in the environment alone, as a signer's would.
  TAVELIN_SIGN_PASSWORD=$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')
  export TAVELIN_SIGN_PASSWORD
  if ! openssl req -x509 -newkey rsa:2048 -sha256 -days 1 -nodes -subj "/CN=Tavelin test signer" \
         -addext extendedKeyUsage=codeSigning -keyout "$work/signer.key" \
         -out "$work/signer.pem" >"$log" 2>&1 ||
     ! openssl pkcs12 -export -inkey "$work/signer.key" -in "$work/signer.pem" \
         -out "$work/signer.pfx" -passout env:TAVELIN_SIGN_PASSWORD >>"$log" 2>&1; then
    cat "$log"; echo "cannot make a test certificate"; exit 1
  fi
  fingerprint=$(openssl x509 -in "$work/signer.pem" -noout -fingerprint -sha256 |
                sed 's/.*=//; s/://g')
  signing=(-D "TAVELIN_SIGN_PFX=$work/signer.pfx")
  if (cd "$work" && TAVELIN_SIGN_PASSWORD=wrong "$cpack" --config "$build/CPackConfig.cmake" \
        -B "$work/refused" "${signing[@]}") >"$log" 2>&1; then
    problem "cpack made packages with a wrong certificate password"
  fi
  grep -q "cannot read .* with that password" "$log" || { cat "$log"; problem "no word of the wrong password"; }
  refused=$(find "$work/refused" -maxdepth 1 -name '*.zip' | wc -l)
  [ "$refused" = 0 ] || problem "a wrong password left $refused packages"
fi
if ! (cd "$work" && "$cpack" --config "$build/CPackConfig.cmake" -B "$work/packages" \
        "${signing[@]}") >"$log" 2>&1; then
  cat "$log"; echo "cpack failed"; exit 1
fi
shopt -s nullglob
packages=("$work"/packages/*.tar.gz "$work"/packages/*.zip)
[ ${#packages[@]} -eq 2 ] || { echo "cpack made ${#packages[@]} packages: ${packages[*]}"; exit 1; }

# Unpacks $1 into the empty folder $2 and prints the package's top folder.
unpack() {
  mkdir "$2" && (cd "$2" && "$cmake" -E tar xf "$1") || return 1
  local top=("$2"/*)
  [ ${#top[@]} -eq 1 ] && [ -d "${top[0]}" ] && echo "${top[0]}"
}

# The bytes of a file as hexadecimal digits.
hex() { od -An -tx1 | tr -d ' \n'; }

# A stripped binary keeps no debug sections and links to its debug file, which holds them:
# its .gnu_debuglink section is the file's name, a NUL, padding, and the file's CRC-32,
# least significant byte first, as gzip keeps it at the end of its output.
check_stripped() {
  local binary=$1 component=$2 name debug
  name=$(basename "$binary")
  debug=$TAVELIN_DEBUG_INFO_DIR/$component/$name.debug
  "$objdump" -h "$binary" | grep -q '\.debug_info' && problem "$name keeps its debug information"
  [ -f "$debug" ] || { problem "$name has no debug file"; return; }
  "$objdump" -h "$debug" | grep -q '\.debug_info' || problem "$name.debug holds no debug information"
  rm -f "$work/link"
  "$objcopy" --dump-section ".gnu_debuglink=$work/link" "$binary" "$work/copy" 2>/dev/null
  if [ ! -f "$work/link" ]; then problem "$name has no debug link"; return; fi
  [ "$(tr '\0' '\n' <"$work/link" | head -n 1)" = "$name.debug" ] ||
    problem "$name links to another file: $(tr '\0' ' ' <"$work/link")"
  [ "$(tail -c 4 "$work/link" | hex)" = "$(gzip -c "$debug" | tail -c 8 | head -c 4 | hex)" ] ||
    problem "$name's debug link does not match $name.debug"
}

# Every program and library of the unpacked package $1 (each file that starts as a PE file
# does, "MZ"; bin/ holds nothing else) carries a signature by the test certificate whose
# digest matches the file.
check_signatures() {
  local top=$1 name=$2 file signed=0
  for file in "$top"/bin/*; do
    [ "$(head -c 2 "$file")" = MZ ] || problem "$name: bin/${file##*/} is no Windows program or library"
  done
  while IFS= read -r -d '' file; do
    [ "$(head -c 2 "$file")" = MZ ] || continue
    if osslsigncode verify -in "$file" -CAfile "$work/signer.pem" -ignore-cdp \
         -require-leaf-hash "sha256:$fingerprint" >"$work/verify.log" 2>&1; then
      signed=$((signed + 1))
    else
      cat "$work/verify.log"; problem "$name: ${file#"$top"/} carries no valid signature"
    fi
  done < <(find "$top" -type f -print0)
  echo "$name: $signed programs and libraries signed and verified"
}

# Runs a program of a package, its outputs appended to the log.
run() { "${runner[@]}" "$@" </dev/null >>"$log" 2>&1; }

product="" devkit=""
for package in "${packages[@]}"; do
  name=$(basename "$package")
  top=$(unpack "$package" "$work/unpacked-$name") || { problem "$name: cannot unpack it"; continue; }
  files=(README.md docs/format.md docs/inspect-json.md include/tavelin.h
         examples/c/host_posix.c examples/c/host_windows.c examples/python/host.py
         examples/csharp/TavelinLibrary.cs examples/pascal/Tavelin.pas
         "bin/tavelin$suffix" "bin/$library")
  # Windows: the import libraries for mingw-w64 and MSVC, and the .def they are made from.
  [ -n "$suffix" ] && files+=(lib/libTavelin.dll.a lib/Tavelin.lib lib/Tavelin.def)
  for file in "${files[@]}"; do
    [ -f "$top/$file" ] || problem "$name holds no $file"
  done
  component=tavelin
  if [ -f "$top/bin/tavelin-devkit$suffix" ]; then devkit=$top component=devkit; else product=$top; fi
  for binary in "$top"/bin/*; do check_stripped "$binary" $component; done
  [ $sign = 1 ] && check_signatures "$top" "$name"
  echo "$name: $(cd "$top" && find . -type f | wc -l) files"
done
[ -n "$product" ] && [ -n "$devkit" ] || { echo "no product package and development kit package"; exit 1; }
# Windows programs stay large-address-aware when stripped.
if [ -n "$suffix" ]; then
  bash "$here/check_large_address_aware.sh" "$objdump" "$product/bin/tavelin$suffix" \
    "$devkit/bin/tavelin-devkit$suffix" || fail=1
fi

# The quick start, in a folder of its own.
start=$work/start
mkdir "$start" && cd "$start" || exit 1
printf 'A first document, sealed from the packages.\n' > plain.txt
run "$devkit/bin/tavelin-devkit$suffix" init inst || { cat "$log"; problem "tavelin-devkit init failed"; exit 1; }
for top in "$devkit" "$product"; do
  label=$(basename "$(dirname "$top")") label=${label#unpacked-}
  [ "$top" = "$product" ] && cp "$product/bin/$library" inst/
  rm -f sealed.tvl opened.txt
  if run "$top/bin/tavelin$suffix" --install inst export-encrypt plain.txt sealed.tvl &&
     run "$top/bin/tavelin$suffix" --install inst export-decrypt sealed.tvl opened.txt &&
     cmp -s plain.txt opened.txt; then
    echo "$label: export-encrypt, export-decrypt: the document back unchanged"
  else
    cat "$log"; problem "$label: the quick start failed"
  fi
done
exit $fail

#!/usr/bin/env bash
# Makes the build's packages with cpack and starts from them as a user does. Both archives
# are unpacked side by side into one folder, each into a top folder of its own named as the
# archive is, and each must hold its own README.md (linking only to what the package holds),
# docs/, the examples and stripped binaries that link to their debug files; on Linux also
# the manual pages, which man renders, and the bash completions, which bash takes. Then the
# first exchange of the development kit's README, run in its own folder (bin/ becomes the
# installation), and the quick start: tavelin-devkit of the development kit makes a
# development installation, the command its last line prints seals a file, and the host
# program of each package seals a file for export and opens it again (the product
# package's with its own system library put into that installation). RUNNER runs a program
# of the build (wine for the Windows build); its outputs go to files, never to CTest's pipe,
# where Wine's helper processes would keep it open.
#
# With --sign (Windows), the packages are made signed with a throwaway self-signed
# certificate and timestamped by a throwaway timestamp authority on 127.0.0.1, as
# `./run package --sign PFX --timestamp URL` makes them (the password in a file, whose path
# alone cpack is given): every program and library in them must carry a valid signature by
# that certificate with a timestamp that verifies against the authority's certificate, and
# the quick start runs with the signed files. A wrong password, or a timestamp authority
# the signing step cannot trust, must make cpack fail and write no package.
#   check_packages.sh [--sign] CMAKE CPACK BUILD_DIR OBJDUMP OBJCOPY PROGRAM_SUFFIX SYSTEM_LIBRARY VERSION [RUNNER...]
set -u
sign=0
if [ "$1" = --sign ]; then sign=1; shift; fi
cmake=$1 cpack=$2 build=$3 objdump=$4 objcopy=$5 suffix=$6 library=$7 version=$8
shift 8
runner=()
for word in "$@"; do [ -n "$word" ] && runner+=("$word"); done
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tavelin-packages.XXXXXX") || exit 1
responder=
trap '[ -n "$responder" ] && kill "$responder" 2>/dev/null; rm -rf "$work"' EXIT
log=$work/log
fail=0
problem() { echo "$*"; fail=1; }

# The debug files of this run, apart from those a user's cpack leaves in the build.
export TAVELIN_DEBUG_INFO_DIR=$work/debug
signing=()
if [ $sign = 1 ]; then
  for tool in openssl osslsigncode python3; do
    command -v $tool >/dev/null || { echo "no $tool (Debian package: $tool)"; exit 1; }
  done
  # A throwaway timestamp authority: its certificate for timestamping alone, as RFC 3161
  # requires (extendedKeyUsage critical, timeStamping), and openssl ts -reply behind an
  # HTTP server on 127.0.0.1.
  tsa=$work/tsa
  mkdir "$tsa" && echo 01 >"$tsa/serial"
  cat >"$tsa/tsa.cnf" <<CONFIG
[ tsa ]
default_tsa = test_tsa
[ test_tsa ]
serial = $tsa/serial
crypto_device = builtin
signer_cert = $tsa/tsa.pem
signer_key = $tsa/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
CONFIG
  if ! openssl req -x509 -newkey rsa:2048 -sha256 -days 1 -nodes -subj "/CN=Tavelin test TSA" \
         -addext "extendedKeyUsage=critical,timeStamping" -keyout "$tsa/tsa.key" \
         -out "$tsa/tsa.pem" >"$log" 2>&1; then
    cat "$log"; echo "cannot make a timestamp authority's certificate"; exit 1
  fi
  python3 -B "$here/timestamp_responder.py" "$tsa/tsa.cnf" "$tsa/port" 2>"$tsa/responder.log" &
  responder=$!
  for _ in $(seq 100); do [ -s "$tsa/port" ] && break; sleep 0.1; done
  [ -s "$tsa/port" ] || { cat "$tsa/responder.log"; echo "the timestamp responder did not start"; exit 1; }
  timestamp_url=http://127.0.0.1:$(cat "$tsa/port")
  # The certificate's password in a file of a folder only this user may enter, as ./run
  # package hands it to cpack.
  mkdir -m 700 "$work/secrets"
  password_file=$work/secrets/password
  (umask 077 && od -An -tx1 -N16 /dev/urandom | tr -d ' \n' >"$password_file")
  # The signer's PKCS#12 file carries the authority's certificate in its chain, which is how
  # the signing step trusts an authority outside the system's CA list; the one without it
  # must be refused.
  if ! openssl req -x509 -newkey rsa:2048 -sha256 -days 1 -nodes -subj "/CN=Tavelin test signer" \
         -addext extendedKeyUsage=codeSigning -keyout "$work/signer.key" \
         -out "$work/signer.pem" >"$log" 2>&1 ||
     ! openssl pkcs12 -export -inkey "$work/signer.key" -in "$work/signer.pem" \
         -certfile "$tsa/tsa.pem" -out "$work/signer.pfx" -passout "file:$password_file" >>"$log" 2>&1 ||
     ! openssl pkcs12 -export -inkey "$work/signer.key" -in "$work/signer.pem" \
         -out "$work/untrusted-tsa.pfx" -passout "file:$password_file" >>"$log" 2>&1; then
    cat "$log"; echo "cannot make a test certificate"; exit 1
  fi
  fingerprint=$(openssl x509 -in "$work/signer.pem" -noout -fingerprint -sha256 |
                sed 's/.*=//; s/://g')
  signing=(-D "TAVELIN_SIGN_PFX=$work/signer.pfx" -D "TAVELIN_SIGN_PASSWORD_FILE=$password_file"
           -D "TAVELIN_SIGN_TIMESTAMP_URL=$timestamp_url")
  printf 'wrong' >"$work/secrets/wrong"
  if (cd "$work" && "$cpack" --config "$build/CPackConfig.cmake" -B "$work/refused" \
        "${signing[@]}" -D "TAVELIN_SIGN_PASSWORD_FILE=$work/secrets/wrong") >"$log" 2>&1; then
    problem "cpack made packages with a wrong certificate password"
  fi
  grep -q "cannot read .* with that password" "$log" || { cat "$log"; problem "no word of the wrong password"; }
  if (cd "$work" && "$cpack" --config "$build/CPackConfig.cmake" -B "$work/refused" \
        "${signing[@]}" -D "TAVELIN_SIGN_PFX=$work/untrusted-tsa.pfx") >"$log" 2>&1; then
    problem "cpack made packages with timestamps it cannot verify"
  fi
  grep -q "the timestamp of .* does not verify" "$log" || { cat "$log"; problem "no word of the timestamp that does not verify"; }
  refused=$(find "$work/refused" -maxdepth 1 -name '*.zip' | wc -l)
  [ "$refused" = 0 ] || problem "a refused signing left $refused packages"
fi
if ! (cd "$work" && "$cpack" --config "$build/CPackConfig.cmake" -B "$work/packages" \
        "${signing[@]}") >"$log" 2>&1; then
  cat "$log"; echo "cpack failed"; exit 1
fi
shopt -s nullglob
packages=("$work"/packages/*.tar.gz "$work"/packages/*.zip)
[ ${#packages[@]} -eq 2 ] || { echo "cpack made ${#packages[@]} packages: ${packages[*]}"; exit 1; }

# Unpacks $1 into the folder $2, beside what it holds already, and prints the top folder the
# archive made there, which must be named as the archive is.
unpack() {
  local archive=$1 into=$2 name before after
  name=$(basename "$archive") name=${name%.tar.gz} name=${name%.zip}
  mkdir -p "$into"
  before=$(ls "$into")
  (cd "$into" && "$cmake" -E tar xf "$archive") || return 1
  after=$(ls "$into")
  [ "$(comm -13 <(echo "$before") <(echo "$after"))" = "$name" ] && [ -d "$into/$name" ] &&
    echo "$into/$name"
}

# Every relative link of the Markdown files of a package leads to a file the package holds.
check_links() {
  local top=$1 page link target
  while IFS= read -r page; do
    while IFS= read -r link; do
      case $link in http://* | https://* | mailto:* | '#'*) continue ;; esac
      target=${link%%#*}
      [ -e "$(dirname "$page")/$target" ] ||
        problem "$(basename "$top"): ${page#"$top"/} links to $link, which the package lacks"
    done < <(grep -o '\]([^)]*)' "$page" | sed 's/^](//; s/)$//')
  done < <(find "$top" -name '*.md')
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
    # osslsigncode's exit status says nothing of the timestamp: its line does.
    if osslsigncode verify -in "$file" -CAfile "$work/signer.pem" -ignore-cdp \
         -TSA-CAfile "$tsa/tsa.pem" -require-leaf-hash "sha256:$fingerprint" >"$work/verify.log" 2>&1 &&
       grep -qx 'Timestamp Server Signature verification: ok' "$work/verify.log"; then
      signed=$((signed + 1))
    else
      cat "$work/verify.log"; problem "$name: ${file#"$top"/} carries no valid timestamped signature"
    fi
  done < <(find "$top" -type f -print0)
  echo "$name: $signed programs and libraries signed, timestamped and verified"
}

# Runs a program of a package, its outputs appended to the log.
run() { "${runner[@]}" "$@" </dev/null >>"$log" 2>&1; }

product="" devkit=""
side=$work/side
for package in "${packages[@]}"; do
  name=$(basename "$package")
  top=$(unpack "$package" "$side") || { problem "$name: it does not unpack into a top folder of its own name"; continue; }
  files=(README.md docs/format.md docs/inspect-json.md docs/status-json.md include/tavelin.h
         examples/c/host_posix.c examples/c/host_windows.c examples/python/host.py
         examples/csharp/Host.cs include/Tavelin.pas
         "bin/tavelin$suffix" "bin/$library")
  # Windows: the import libraries for mingw-w64 and MSVC, and the .def they are made from.
  [ -n "$suffix" ] && files+=(lib/libTavelin.dll.a lib/Tavelin.lib lib/Tavelin.def)
  for file in "${files[@]}"; do
    [ -f "$top/$file" ] || problem "$name holds no $file"
  done
  # Every page of the source tree's docs/, as it is there, and the licence.
  for page in "$here"/../docs/* "$here/../LICENSE"; do
    file=${page#"$here/../"}
    cmp -s "$page" "$top/$file" || problem "$name does not hold $file as the source tree has it"
  done
  # Its own README, not the clone's, which starts from a build.
  grep -q "^# Tavelin $version" "$top/README.md" || problem "$name: README.md is not the package's"
  grep -q 'build/native' "$top/README.md" && problem "$name: README.md speaks of a build folder"
  check_links "$top"
  component=tavelin
  if [ -f "$top/bin/tavelin-devkit$suffix" ]; then devkit=$top component=devkit; else product=$top; fi
  for binary in "$top"/bin/*; do check_stripped "$binary" $component; done
  [ $sign = 1 ] && check_signatures "$top" "$name"
  echo "$name: $(cd "$top" && find . -type f | wc -l) files in $(basename "$top")/"
done
[ -n "$product" ] && [ -n "$devkit" ] || { echo "no product package and development kit package"; exit 1; }

# The manual pages and completions (Linux packages): made from the command tables, so each
# names every command the program's help lists.
if [ -z "$suffix" ]; then
  for top in "$product" "$devkit"; do
    programs=(tavelin)
    [ "$top" = "$devkit" ] && programs+=(tavelin-devkit)
    for program in "${programs[@]}"; do
      page=$top/share/man/man1/$program.1
      completion=$top/share/bash-completion/completions/$program
      [ -f "$page" ] && [ -f "$completion" ] || { problem "$(basename "$top") lacks $program's page or completion"; continue; }
      warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
      [ -z "$warnings" ] || problem "$program.1: groff warns: $warnings"
      shown=$(MANWIDTH=100 man -l "$page" 2>&1) || problem "man -l cannot read $program.1"
      commands=$("$top/bin/$program" --help | sed -n '/^Commands:/,/^$/p' | sed -n 's/^  \([a-z-]*\).*/\1/p')
      [ -n "$commands" ] || problem "$program --help lists no commands"
      for command in $commands; do
        grep -q "^   $command" <<<"$shown" || problem "$program.1 does not describe $command"
      done
      grep -q "^       $program - " <<<"$shown" || problem "$program.1 has no name line"
      completed=$(bash -c 'source "$1" && complete -p "$2" && COMP_WORDS=("$2" "${3:0:2}") COMP_CWORD=1 &&
                           "_${2//-/_}" && echo "${COMPREPLY[*]}"' _ "$completion" "$program" "${commands%%$'\n'*}" 2>&1)
      grep -q "^complete .* $program\$" <<<"$completed" || problem "sourcing $program's completion: $completed"
      grep -qw "${commands%%$'\n'*}" <<<"$(tail -n 1 <<<"$completed")" ||
        problem "$program's completion does not complete ${commands%%$'\n'*}: $completed"
    done
  done
  echo "manual pages and completions: rendered, and each names every command"
fi

# The development kit's README, as it says: its first exchange from its own folder.
exchange=$(sed -n '/^## A first exchange/,$p' "$devkit/README.md" | sed -n '/^```/,/^```/p' | sed '1d;$d')
[ "$(wc -l <<<"$exchange")" = 3 ] || problem "the development kit's README has no three-line exchange: $exchange"
cp "$devkit/README.md" "$work/readme-before"
while IFS= read -r line; do
  read -r -a words <<<"${line//\\//}"
  (cd "$devkit" && "${runner[@]}" "${words[@]}" </dev/null >>"$log" 2>&1) ||
    { cat "$log"; problem "the development kit's first exchange failed at: $line"; break; }
done <<<"$exchange"
if cmp -s "$work/readme-before" "$devkit/README.out"; then
  echo "development kit: its README's first exchange, run in its folder, gave README.md back"
else
  problem "the development kit's first exchange did not give README.md back"
fi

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
# Its last line is the command that uses the installation; run as printed, with a file named.
printed=$(sed -n 's/^seal a file with it: //p' "$log" | tail -n 1 | tr -d '\r')
read -r -a words <<<"${printed//FILE/plain.txt}"
if [ -n "$printed" ] && run "${words[@]}" && [ -f plain.txt.tvl ]; then
  echo "tavelin-devkit init: the command it printed sealed a file"
else
  cat "$log"; problem "tavelin-devkit init printed no command that works: $printed"
fi
for top in "$devkit" "$product"; do
  label=$(basename "$top")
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

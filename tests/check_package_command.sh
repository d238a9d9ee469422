#!/usr/bin/env bash
# ./run package as a signer runs it, in a copy of the scripts it uses (./run, tests/wine.sh,
# cmake/make_packages.sh) with stand-ins for cmake and cpack first on PATH: each records the
# environment it was started with (/proc/PID/environ), its words and, for cpack, the file
# it is given the password in, then makes two small archives where cpack would (and cmake
# the language packages where the native build would). Every tool of the build is started
# by these two or by ./run itself, so none of them may hold the password: not in its
# environment, not in its words. The signing step gets the password
# file's path, and the file, in a folder only its user may enter, is gone afterwards. Each
# build folder gets a SHA256SUMS of the archives made there, which sha256sum -c accepts,
# and which fails once an archive has changed.
#   check_package_command.sh SOURCE_DIR
set -u
source_dir=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/tavelin-package-command.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
fail=0
problem() { echo "$*"; fail=1; }

tree=$work/tree
mkdir -p "$tree/tests" "$tree/cmake" "$work/tools" "$work/record"
cp "$source_dir/run" "$tree/"
cp "$source_dir/tests/wine.sh" "$tree/tests/"
cp "$source_dir/cmake/make_packages.sh" "$tree/cmake/"

# The stand-ins. FAKE_RECORD names the folder they record into.
cat >"$work/tools/cmake" <<'TOOL'
#!/usr/bin/env bash
tr '\0' '\n' </proc/$$/environ >"$FAKE_RECORD/env.cmake.$$"
printf '%s\n' "$@" >"$FAKE_RECORD/words.cmake.$$"
# The native build makes the hosts' language packages.
if [ "$*" = "--build --preset native" ]; then
  echo nupkg >build/native/Tavelin.Interop.0.1.0.nupkg
  echo wheel >build/native/tavelin-0.1.0-py3-none-any.whl
fi
TOOL
cat >"$work/tools/cpack" <<'TOOL'
#!/usr/bin/env bash
tr '\0' '\n' </proc/$$/environ >"$FAKE_RECORD/env.cpack.$$"
printf '%s\n' "$@" >"$FAKE_RECORD/words.cpack.$$"
for word in "$@"; do
  case $word in
    TAVELIN_SIGN_PASSWORD_FILE=*)
      file=${word#*=}
      cp "$file" "$FAKE_RECORD/password.seen"
      stat -c '%a' "$file" "$(dirname "$file")" >"$FAKE_RECORD/password.modes"
      echo "$file" >"$FAKE_RECORD/password.path" ;;
  esac
done
case $PWD in
  */windows) platform=win32 suffix=zip ;;
  *) platform=linux-x86_64 suffix=tar.gz ;;
esac
printf 'product %s\n' "$platform" >"tavelin-0.1.0-$platform.$suffix"
printf 'devkit %s\n' "$platform" >"tavelin-devkit-0.1.0-$platform.$suffix"
TOOL
chmod +x "$work/tools/cmake" "$work/tools/cpack"
mkdir -p "$tree/build/native" "$tree/build/windows"

password="pw-$(od -An -tx1 -N12 /dev/urandom | tr -d ' \n')"
printf 'not a real certificate\n' >"$work/signer.pfx"
url=http://127.0.0.1:9/timestamp
if ! (cd "$work" && FAKE_RECORD=$work/record PATH="$work/tools:$PATH" \
        TAVELIN_SIGN_PASSWORD=$password "$tree/run" package --sign signer.pfx --timestamp "$url") \
        >"$work/log" 2>&1; then
  cat "$work/log"; problem "./run package --sign failed"
fi

# No stand-in held the password, in its environment or its words.
records=("$work"/record/env.* "$work"/record/words.*)
[ ${#records[@]} -ge 4 ] || problem "the stand-ins recorded too little: ${records[*]}"
for record in "${records[@]}"; do
  grep -qF -- "$password" "$record" && problem "$(basename "$record") holds the password"
  grep -q '^TAVELIN_SIGN_PASSWORD=' "$record" && problem "$(basename "$record") has TAVELIN_SIGN_PASSWORD"
done
# The Windows cpack was given the certificate, the password's file and the timestamp server.
windows_words=$(grep -l 'TAVELIN_SIGN_PFX=' "$work"/record/words.cpack.* 2>/dev/null | head -n 1)
if [ -z "$windows_words" ]; then
  problem "no cpack was given the certificate"
else
  grep -qx "TAVELIN_SIGN_PFX=$work/signer.pfx" "$windows_words" || problem "cpack got another certificate path"
  grep -qx "TAVELIN_SIGN_TIMESTAMP_URL=$url" "$windows_words" || problem "cpack got no timestamp server"
fi
if [ -f "$work/record/password.seen" ]; then
  [ "$(cat "$work/record/password.seen")" = "$password" ] || problem "the password file does not hold the password"
  [ "$(tr '\n' ' ' <"$work/record/password.modes")" = "600 700 " ] ||
    problem "the password file and its folder are open to others: $(cat "$work/record/password.modes")"
  [ -e "$(cat "$work/record/password.path")" ] && problem "the password file is left after the run"
  [ -e "$(dirname "$(cat "$work/record/password.path")")" ] && problem "the password's folder is left after the run"
else
  problem "cpack was given no password file"
fi

# SHA256SUMS beside each folder's archives.
for folder in native windows; do
  sums=$tree/build/$folder/SHA256SUMS
  [ -f "$sums" ] || { problem "build/$folder has no SHA256SUMS"; continue; }
  listed=$(awk '{print $2}' "$sums" | sort | tr '\n' ' ')
  made=$(cd "$tree/build/$folder" && ls | grep -vx SHA256SUMS | sort | tr '\n' ' ')
  [ "$listed" = "$made" ] || problem "build/$folder/SHA256SUMS lists $listed, the folder holds $made"
  (cd "$tree/build/$folder" && sha256sum -c --quiet SHA256SUMS) >>"$work/log" 2>&1 ||
    problem "sha256sum -c refuses build/$folder/SHA256SUMS"
  archive=$(cd "$tree/build/$folder" && ls tavelin-* | head -n 1)
  printf 'changed' >>"$tree/build/$folder/$archive"
  (cd "$tree/build/$folder" && sha256sum -c --quiet SHA256SUMS) >/dev/null 2>&1 &&
    problem "sha256sum -c accepts build/$folder/$archive after it changed"
done

# Unsigned, cpack is told nothing of signing.
rm -f "$work"/record/*
if (cd "$work" && FAKE_RECORD=$work/record PATH="$work/tools:$PATH" "$tree/run" package) \
     >"$work/log" 2>&1; then
  grep -l 'TAVELIN_SIGN' "$work"/record/words.* >/dev/null 2>&1 && problem "an unsigned run told cpack of signing"
  [ -f "$tree/build/windows/SHA256SUMS" ] || problem "an unsigned run wrote no SHA256SUMS"
else
  cat "$work/log"; problem "./run package failed"
fi
[ $fail = 0 ] && echo "./run package: no build tool held the password; SHA256SUMS checked in both folders"
exit $fail

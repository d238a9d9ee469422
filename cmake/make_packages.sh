#!/usr/bin/env bash
# Builds the native and Windows presets and makes their packages where cpack writes them:
# build/native/*.tar.gz, build/windows/*.zip. With --sign, the Windows files are signed with
# PFX, whose password the file PASSWORD_FILE holds.
#   cmake/make_packages.sh [--sign PFX --password-file PASSWORD_FILE]
#   (./run package [--sign PFX] installs what it needs first and takes the password out of
#   its environment)
# Signing happens inside cpack, between staging and archiving
# (cmake/cpack_sign_windows_files.cmake), so no unsigned archive is ever written. cpack is
# given the password file's path only.
set -euo pipefail
cd "$(dirname "$0")/.."
sign=()
while [ $# -gt 0 ]; do
  case $1 in
    --sign) sign+=(-D "TAVELIN_SIGN_PFX=$2") ;;
    --password-file) sign+=(-D "TAVELIN_SIGN_PASSWORD_FILE=$2") ;;
    *) echo "make_packages: unknown option $1" >&2; exit 64 ;;
  esac
  shift 2
done
for preset in native windows; do
  echo "== package $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  # A run that fails leaves no package, not an older one that looks like its result.
  rm -f "build/$preset"/tavelin-*.tar.gz "build/$preset"/tavelin-*.zip
  if [ "$preset" = windows ]; then
    (cd build/windows && cpack "${sign[@]}")
  else
    (cd build/native && cpack)
  fi
done

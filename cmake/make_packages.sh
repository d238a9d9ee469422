#!/usr/bin/env bash
# Builds the native and Windows presets and makes their packages where cpack writes them:
# build/native/*.tar.gz, build/windows/*.zip, and beside the native archives the hosts'
# language packages the native build makes: build/native/Tavelin.Interop.VERSION.nupkg
# (.NET) and build/native/tavelin-VERSION-py3-none-any.whl (Python). Each folder gets a
# SHA256SUMS of the packages this run made there (`sha256sum -c SHA256SUMS` in that folder
# checks them). With --sign, the Windows files are signed with PFX, whose password the file
# PASSWORD_FILE holds, and with --timestamp each signature gets an RFC 3161 timestamp from
# the server at URL.
#   cmake/make_packages.sh [--sign PFX --password-file PASSWORD_FILE [--timestamp URL]]
#   (./run package [--sign PFX [--timestamp URL]] installs what it needs first and takes the
#   password out of its environment)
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
    --timestamp) sign+=(-D "TAVELIN_SIGN_TIMESTAMP_URL=$2") ;;
    *) echo "make_packages: unknown option $1" >&2; exit 64 ;;
  esac
  shift 2
done
# The packages of a folder: what cpack makes there, and the hosts' language packages the
# native build makes (.NET, Python).
package_patterns=(tavelin-*.tar.gz tavelin-*.zip Tavelin.Interop.*.nupkg tavelin-*-py3-none-any.whl)
for preset in native windows; do
  echo "== package $preset"
  cmake --preset "$preset" >/dev/null
  # A run that fails leaves no package, not an older one that looks like its result.
  (cd "build/$preset" && rm -f -- SHA256SUMS ${package_patterns[@]})
  cmake --build --preset "$preset"
  if [ "$preset" = windows ]; then
    (cd build/windows && cpack "${sign[@]}")
  else
    (cd build/native && cpack)
  fi
done
# The language packages are made only where the build finds mcs, nuget and Debian's python3.
shopt -s nullglob
languages=(build/native/Tavelin.Interop.*.nupkg build/native/tavelin-*-py3-none-any.whl)
[ ${#languages[@]} -eq 2 ] ||
  { echo "make_packages: the native build made no NuGet package or no wheel" >&2; exit 1; }
# The checksums, written after every package is made: a failed run leaves none.
for preset in native windows; do
  (cd "build/$preset" && packages=(${package_patterns[@]}) &&
   if [ ${#packages[@]} -eq 0 ]; then echo "make_packages: no package in build/$preset" >&2; exit 1; fi &&
   sha256sum -- "${packages[@]}" >SHA256SUMS && echo "== build/$preset/SHA256SUMS" && cat SHA256SUMS)
done

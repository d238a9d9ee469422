#!/usr/bin/env bash
# Builds the native and Windows presets and makes their packages where cpack writes them:
# build/native/*.tar.gz, build/windows/*.zip; the Windows files signed with PFX when given
# (its password in TAVELIN_SIGN_PASSWORD). The native build also makes the hosts' language
# packages beside its archives: build/native/Tavelin.Interop.VERSION.nupkg (.NET) and
# build/native/tavelin-VERSION-py3-none-any.whl (Python).
#   cmake/make_packages.sh [PFX]   (./run package [--sign PFX] installs what it needs first)
# Signing happens inside cpack, between staging and archiving
# (cmake/cpack_sign_windows_files.cmake), so no unsigned archive is ever written.
set -euo pipefail
cd "$(dirname "$0")/.."
sign=()
[ $# -eq 0 ] || sign=(-D "TAVELIN_SIGN_PFX=$1")
for preset in native windows; do
  echo "== package $preset"
  cmake --preset "$preset" >/dev/null
  # A run that fails leaves no package, not an older one that looks like its result.
  rm -f "build/$preset"/tavelin-*.tar.gz "build/$preset"/tavelin-*.zip \
        "build/$preset"/Tavelin.Interop.*.nupkg "build/$preset"/tavelin-*-py3-none-any.whl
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
echo "== packages"
ls -1 build/native/*.tar.gz build/windows/*.zip "${languages[@]}"

#!/usr/bin/env bash
# Builds the native and Windows presets and makes their packages where cpack writes them:
# build/native/*.tar.gz, build/windows/*.zip; the Windows files signed with PFX when given
# (its password in TAVELIN_SIGN_PASSWORD).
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
  cmake --build --preset "$preset"
  # A run that fails leaves no package, not an older one that looks like its result.
  rm -f "build/$preset"/tavelin-*.tar.gz "build/$preset"/tavelin-*.zip
  if [ "$preset" = windows ]; then
    (cd build/windows && cpack "${sign[@]}")
  else
    (cd build/native && cpack)
  fi
done

#!/usr/bin/env bash
# Makes tavelin-VERSION-py3-none-any.whl in OUT_DIR with the machine's setuptools and wheel
# (Debian's python3-setuptools, python3-wheel), through pip without network or build
# isolation. The sources are copied into STAGING, where setuptools writes its build files,
# with pyproject.toml given VERSION; pip reads no user's configuration.
#   make_wheel.sh PYTHON SOURCE_DIR LICENSE VERSION STAGING OUT_DIR
set -euo pipefail
python=$1 source=$2 license=$3 version=$4 staging=$5 out=$6
rm -rf "$staging"
mkdir -p "$staging"
cp -r "$source/tavelin" "$source/README.md" "$license" "$staging/"
sed "s/@PROJECT_VERSION@/$version/" "$source/pyproject.toml.in" >"$staging/pyproject.toml"
wheel=$out/tavelin-$version-py3-none-any.whl
rm -f "$wheel"
unset "${!PIP_@}"
PIP_CONFIG_FILE=/dev/null PYTHONDONTWRITEBYTECODE=1 \
  "$python" -m pip wheel --no-build-isolation --no-index --no-deps --no-cache-dir \
  --disable-pip-version-check --quiet --wheel-dir "$out" "$staging"
[ -f "$wheel" ] || { echo "pip made no $wheel" >&2; exit 1; }

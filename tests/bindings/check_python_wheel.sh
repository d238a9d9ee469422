#!/usr/bin/env bash
# The wheel as a Python user gets it: pip installs it without an index into a fresh virtual
# environment of Debian's python3, reading no user's pip configuration; the module then
# runs all four operations against this build's libtavelin.so between two development
# installations (wheel_consumer.py), run isolated (-I) so that only the environment's module
# can be imported.
#   check_python_wheel.sh PYTHON WHEEL BIN_DIR
set -u
python=$1 wheel=$2 bin=$3
here=$(cd "$(dirname "$0")" && pwd)
[ -f "$wheel" ] || { echo "no wheel $wheel: the build made none"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/tavelin-wheel-test.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
fail=0
problem() { echo "$*"; fail=1; }

unset "${!PIP_@}" PYTHONPATH
export PIP_CONFIG_FILE=/dev/null PYTHONDONTWRITEBYTECODE=1
"$python" -m venv "$work/venv" >"$work/venv.log" 2>&1 ||
  { cat "$work/venv.log"; echo "python3 -m venv failed (Debian's python3-venv?)"; exit 1; }
if ! "$work/venv/bin/pip" install --no-index --no-cache-dir --disable-pip-version-check \
       "$wheel" >"$work/install.log" 2>&1; then
  cat "$work/install.log"; echo "pip install of the wheel failed"; exit 1
fi
site=$("$work/venv/bin/python" -I -c 'import sysconfig; print(sysconfig.get_paths()["purelib"])')
for file in tavelin/__init__.py; do
  [ -f "$site/$file" ] || problem "the environment holds no $file"
done
name=$(basename "$wheel" -py3-none-any.whl)   # tavelin-VERSION
grep -q 'Apache License' "$site/$name.dist-info/LICENSE" 2>/dev/null ||
  problem "the wheel's dist-info holds no Apache LICENSE"
grep -qx "Version: ${name#tavelin-}" "$site/$name.dist-info/METADATA" ||
  problem "the wheel's METADATA does not say version ${name#tavelin-}"

mkdir -p "$work/work"
"$bin/tavelin-devkit" init-pair "$work/a" "$work/b" >"$work/devkit.log" 2>&1 ||
  { cat "$work/devkit.log"; echo "tavelin-devkit init-pair failed"; exit 1; }
(cd "$work/work" && env -u YAROUTPUT_LOG "$work/venv/bin/python" -I \
   "$here/wheel_consumer.py" "$work/a" "$work/b" "$work/work") >"$work/run.log" 2>&1
status=$?
cat "$work/run.log"
[ $status = 0 ] || problem "the consumer exited $status"
grep -q '^ok: a missing folder' "$work/run.log" || problem "the consumer did not get to its end"
[ $fail = 0 ] && echo "pip installed $(basename "$wheel") into a fresh environment, and it ran"
exit $fail

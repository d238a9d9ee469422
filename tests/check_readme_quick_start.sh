#!/usr/bin/env bash
# Runs README's quick start as it is printed: the commands of its first block after the build
# line, in an empty folder that holds README.md and build/native/bin (the programs under
# test), with the block's /tmp/ folder replaced by one of the test's own. Then the opened
# file must be README.md again.
#   check_readme_quick_start.sh README BIN_DIR
set -u
readme=$1 bin=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tavelin-quick-start.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/clone/build/native" "$work/tmp"
cp "$readme" "$work/clone/README.md"
ln -s "$bin" "$work/clone/build/native/bin"

# The lines of the first ```sh block under "## Quick start".
commands=$(awk '/^## Quick start/ { section = 1; next }
                section && /^## / { exit }
                section && /^```sh/ { inside = 1; next }
                inside && /^```/ { exit }
                inside { print }' "$readme")
[ -n "$commands" ] || { echo "README has no quick start block"; exit 1; }
ran=0
while IFS= read -r line; do
  case $line in cmake\ *) continue ;; esac   # the build itself: the test runs on a build
  line=${line//\/tmp\//$work/tmp/}
  echo "+ $line"
  (cd "$work/clone" && bash -c "$line") || { echo "failed: $line"; exit 1; }
  ran=$((ran + 1))
done <<<"$commands"
[ "$ran" -ge 3 ] || { echo "the quick start ran $ran commands, not 3"; exit 1; }
cmp "$work/clone/README.md" "$work/tmp/README.out" || { echo "the opened file differs"; exit 1; }
echo "the quick start's $ran commands ran as printed"

#!/bin/sh
# Runs one Windows test program under Wine for CTest.
#
# Wine starts its own helper processes (services, the desktop) on demand, and they inherit
# the standard output of whichever program made them start; they live as long as the
# wineserver. Were that output CTest's pipe, CTest would wait for its end for ever. So the
# program writes to a file of its own, which is handed on once the program has ended.
out=$(mktemp "${TMPDIR:-/tmp}/tavelin-wine-test.XXXXXX") || exit 1
wine "$@" </dev/null >"$out" 2>&1
status=$?
cat "$out"
rm -f "$out"
exit $status

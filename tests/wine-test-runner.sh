#!/bin/sh
# Runs one Windows test program under Wine for CTest.
#
# Wine starts its own helper processes (services, the desktop) on demand, and they inherit
# the standard output of whichever program made them start; they live as long as the
# wineserver. Were that output CTest's pipe, CTest would wait for its end for ever. So the
# program writes to a file of its own, which is handed on once the program has ended.
#
# Every test program is a GoogleTest program, which ends its output with a summary line. A
# program that exits 0 without it did not run its tests to the end, and one that Wine could
# not run because its server went away ("wine client error") ran none: either is started
# again, up to three times in all, and never counted as passed. Each new start is said on a
# line of its own beginning "wine-test-runner: restart" (CTest keeps it in
# Testing/Temporary/LastTest.log, where ./run counts them): a run should have none.
out=$(mktemp "${TMPDIR:-/tmp}/tavelin-wine-test.XXXXXX") || exit 1
attempt=1
while :; do
  wine "$@" </dev/null >"$out" 2>&1
  status=$?
  if [ "$status" -eq 0 ] && grep -aq '^\[  PASSED  \] [0-9]* test' "$out"; then
    break
  fi
  if [ "$status" -ne 0 ] && ! grep -aq '^wine client error' "$out"; then
    break  # the program's own failure
  fi
  if [ "$attempt" -ge 3 ]; then
    echo "wine-test-runner: $1 did not run to its end under Wine, $attempt times" >>"$out"
    status=1
    break
  fi
  echo "wine-test-runner: restart: $1 did not run to its end under Wine (status $status)" >&2
  attempt=$((attempt + 1))
done
cat "$out"
rm -f "$out"
exit $status

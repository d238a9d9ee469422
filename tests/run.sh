#!/usr/bin/env bash
# Runs every test of the built presets (./run test builds them first): the demo of both
# builds, each preset's CTest suite (the Windows one under Wine), every fuzz target for a
# few seconds and a short differential run of the two builds. Exits 1 when any of them
# failed, after running them all.
set -euo pipefail
cd "$(dirname "$0")/.."
. tests/wine.sh
start_wine "$PWD"
status=0
# The demo is part of the test: both builds, its account kept in a log.
for preset in native windows; do
  if examples/demo.sh "$preset" > "build/demo-$preset.log" 2>&1; then
    echo "== demo $preset: passed (build/demo-$preset.log)"
  else
    echo "== demo $preset: FAILED"; tail -n 20 "build/demo-$preset.log"; status=1
  fi
done
for preset in native asan clang tsan windows; do
  echo "== test $preset"
  # No standard input: a Wine test program waiting on the terminal would stall the run. No
  # test is ever repeated: one that hangs fails when its time is up.
  ctest --preset "$preset" -j "$(nproc)" </dev/null || status=1
done
echo "== test windows: $(wine_restarts_line build/windows/Testing/Temporary/LastTest.log)"
# A smoke run: every fuzz target for a few seconds.
fuzz/run.sh 5 || status=1
# And the two builds on the same mutated containers: a fixed seed and count, so the smoke
# run is the same every time.
fuzz/run.sh --differential --inputs 1000 --seed 1 || status=1
exit $status

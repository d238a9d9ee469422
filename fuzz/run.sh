#!/usr/bin/env bash
# Runs every target of fuzz/ for SECONDS each (default 60), as many at once as there are
# cores, and prints per target its executions, libFuzzer's coverage (cov: and ft: of its last
# status line) and whether it found anything; exits 1 when one found something or failed.
#   fuzz/run.sh [SECONDS]   (./run fuzz builds the fuzz preset first)
#   fuzz/run.sh --differential [SECONDS] [OPTIONS]   the native build against the Windows
#     build under Wine for SECONDS (default 60), OPTIONS to fuzz/differential/run_differential.py
#     (./run fuzz --differential builds both presets first)
# Grown corpora stay in build/fuzz/runs/corpus for the next run (fuzz/corpus only seeds
# them); logs, crash files and the scratch folders of the targets (TMPDIR: a target that
# crashes cannot remove its own) are those of the last run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = --differential ]; then
  shift
  seconds=60
  case ${1:-} in '' | -*) ;; *) seconds=$1; shift ;; esac
  . "$root/tests/wine.sh"
  start_wine "$root"
  # Not exec: the trap start_wine set ends the Wine server afterwards.
  /usr/bin/python3 -B "$root/fuzz/differential/run_differential.py" --seconds "$seconds" "$@"
  exit
fi
seconds=${1:-60}
bin="$root/build/fuzz/bin" out="$root/build/fuzz/runs"
names=() status=0
for source in "$root"/fuzz/*_fuzzer.cpp; do
  name=${source##*/}
  names+=("${name%_fuzzer.cpp}")
done
rm -rf "$out/logs" "$out/artifacts" "$out/tmp"
mkdir -p "$out/logs" "$out/tmp"
echo "== fuzz: ${#names[@]} targets, ${seconds} s each, up to $(nproc) at once (logs in build/fuzz/runs/logs)"
for name in "${names[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
  mkdir -p "$out/corpus/$name" "$out/artifacts/$name"
  # New inputs go to the first corpus folder, the one in build/.
  ( TMPDIR="$out/tmp" "$bin/${name}_fuzzer" -max_total_time="$seconds" -timeout=30 \
      -print_final_stats=1 -artifact_prefix="$out/artifacts/$name/" \
      "$out/corpus/$name" "$root/fuzz/corpus/$name" >"$out/logs/$name.log" 2>&1 </dev/null
    echo $? >"$out/logs/$name.status" ) &
done
wait
printf '%-18s %12s %7s %7s  %s\n' target executions cov ft result
for name in "${names[@]}"; do
  log="$out/logs/$name.log"
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  [ -n "$runs" ] || runs=$(sed -n 's/^#\([0-9]*\).*/\1/p' <<<"$last")
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  found=$(find "$out/artifacts/$name" -type f \( -name 'crash-*' -o -name 'leak-*' \
            -o -name 'timeout-*' -o -name 'oom-*' \) -printf "build/fuzz/runs/artifacts/$name/%P ")
  if [ -n "$found" ]; then
    found="FOUND: ${found% }"
    status=1
  elif [ "$(cat "$out/logs/$name.status")" != 0 ]; then
    found="FAILED (exit status $(cat "$out/logs/$name.status"), see its log)"
    status=1
  else
    found="nothing found"
  fi
  printf '%-18s %12s %7s %7s  %s\n' "$name" "${runs:--}" "${cov:--}" "${ft:--}" "$found"
done
exit $status

#!/usr/bin/env bash
# The demo: two organisations exchange a document both ways, told step by step.
#   examples/demo.sh native|windows   (./run demo [--windows] installs what it needs first)
# It builds what it runs in build/PRESET and works in build/demo-PRESET.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=$1
run_program=() bin="$root/build/$preset/bin" exe=""
if [ "$preset" = windows ]; then
  . "$root/tests/wine.sh"
  start_wine "$root"
  run_program=(wine)
  exe=.exe
fi
cd "$root"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target tavelin tavelin_cli tavelin-devkit yaroutput ipk2qzt \
  >/dev/null
demo_dir="$root/build/demo-$preset"
rm -rf "$demo_dir"
mkdir -p "$demo_dir"
cd "$demo_dir"
devkit=("${run_program[@]}" "$bin/tavelin-devkit$exe")
say() { printf '\n== %s\n' "$*"; }
# Under Wine a program names itself by its Windows path (Z:\...\tavelin.exe) and ends its
# lines with CR LF; a command line it suggests is shown as this shell runs it: wine and the
# Unix path, and a plain line end.
as_this_shell_runs_it() {
  local line windows_path unix_path
  while IFS= read -r line; do
    line=${line%$'\r'}  # a Windows program's line end
    if [ "$preset" = windows ] && [[ $line =~ ([A-Za-z]:\\[^ ]*\.exe) ]]; then
      windows_path=${BASH_REMATCH[1]}
      unix_path=$(winepath -u "$windows_path" 2>/dev/null) || unix_path=$windows_path
      line=${line/"$windows_path"/wine $unix_path}
    fi
    printf '%s\n' "$line"
  done
}
tavelin_at() { local at=$1; shift; "${run_program[@]}" "$at/tavelin$exe" "$@" </dev/null; }

say "Two organisations: north holds enterprise YAR's key container, south holds 01's"
"${devkit[@]}" init-pair north south </dev/null | as_this_shell_runs_it | tee made.txt
cp "$bin/tavelin$exe" north/
cp "$bin/tavelin$exe" south/
ls north/cer south/cer | sed 's/^/   /'

say "The line init-pair suggests for sealing, run as it printed it"
suggested=$(sed -n 's/^seal a file at north for both: //p' made.txt)
printf 'A first note.\n' > note.txt
(bash -c "${suggested//FILE/note.txt}" </dev/null)
echo "   note.txt -> note.txt.tvl ($(wc -c < note.txt.tvl) bytes)"

say "A document at north"
printf 'Quarterly figures for the partner.\nRows: %s\n' "$(seq -s ' ' 1 40)" > report.txt
sed 's/^/   /' report.txt

say "north seals it for export: a fresh key, encrypted to both enterprises"
tavelin_at north export-encrypt report.txt report.tvl
echo "   report.txt ($(wc -c < report.txt) bytes) -> report.tvl ($(wc -c < report.tvl) bytes)"

say "What report.tvl says about itself (no key needed)"
tavelin_at south inspect report.tvl | sed 's/^/   /'

say "south opens it with its own key container and PIN"
tavelin_at south export-decrypt report.tvl report-at-south.txt
cmp report.txt report-at-south.txt
echo "   report-at-south.txt is byte for byte the document"

say "south answers: it signs and seals a reply for import"
printf 'Received, thank you.\n' > reply.txt
tavelin_at south import-encrypt reply.txt reply.tvl
echo "   reply.txt -> reply.tvl ($(wc -c < reply.tvl) bytes), signed by 01"

say "What reply.tvl says about itself"
tavelin_at north inspect reply.tvl | sed 's/^/   /'

say "north checks the signature against 01's public-key file and opens it"
tavelin_at north import-decrypt reply.tvl reply-at-north.txt
cmp reply.txt reply-at-north.txt
echo "   reply-at-north.txt is byte for byte the reply"

say "A sealed file cannot be sealed again"
status=0
tavelin_at north export-encrypt report.tvl twice.tvl || status=$?
echo "   exit status $status (2: already protected)"
[ "$status" = 2 ]

say "Done: both directions worked. Everything is in $demo_dir"

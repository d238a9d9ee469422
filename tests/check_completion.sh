#!/usr/bin/env bash
# Drives the bash completions the build made from the command tables as bash drives them
# (COMP_WORDS, COMP_CWORD, then the function), in a folder that holds names with blanks:
# each case gives the words typed so far and the replies expected (in any order: bash sorts
# what it shows).
#   check_completion.sh COMPLETIONS_DIR
set -u
completions=$(cd "$1" && pwd) || exit 1
work=$(mktemp -d "${TMPDIR:-/tmp}/tavelin-completion.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir "my installation" other
: >"report one.txt"
: >"report two.tvl"
fail=0

# complete PROGRAM WORD... : the replies for the last word, one a line.
complete_words() {
  bash -c 'source "$1" && shift && COMP_WORDS=("$@") && COMP_CWORD=$(($# - 1)) &&
           "_${1//-/_}" && printf "%s\n" "${COMPREPLY[@]}"' _ "$completions/$1" "$@"
}

# program|the words after the program, "^" standing for a blank inside one word|replies,
# "," between them
cases=(
  'tavelin|export-encrypt rep|report one.txt,report two.tvl'
  'tavelin|export-encrypt report\^o|report one.txt'
  "tavelin|export-encrypt 'report^t|report two.tvl"
  'tavelin|export-encrypt report^one.txt rep|report one.txt,report two.tvl'
  'tavelin|--install my|my installation'
  'tavelin|export-encrypt --install my|my installation'
  'tavelin|export-encrypt --out-dir other -j 4 report^one.txt rep|report one.txt,report two.tvl'
  'tavelin|inspect --j|--json'
  'tavelin|st|status'
  'tavelin-devkit|use |my installation,other'
  'tavelin-devkit|use my\^installation |YAR,01'
  'tavelin-devkit|use other Y|YAR'
  'tavelin-devkit|use other 01 |'
  'tavelin-devkit|init my|my installation'
  'tavelin-devkit|init-pair other my|my installation'
  'tavelin-devkit|--force init my|my installation'
)
for case in "${cases[@]}"; do
  IFS='|' read -r program typed expected <<<"$case"
  read -r -a words <<<"$typed"
  [[ $typed == *' ' ]] && words+=("")
  words=("${words[@]//^/ }")
  got=$(complete_words "$program" "${words[@]}" 2>&1 | LC_ALL=C sort | paste -sd, -)
  expected=$(tr , '\n' <<<"$expected" | LC_ALL=C sort | paste -sd, -)
  if [ "$got" = "$expected" ]; then
    echo "$program $typed<TAB>: $got"
  else
    echo "$program $typed<TAB>: got [$got], expected [$expected]"; fail=1
  fi
done
exit $fail

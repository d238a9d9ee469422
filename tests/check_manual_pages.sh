#!/usr/bin/env bash
# The manual pages as man shows them: groff finds nothing to warn about; the sections stand
# in the order of man-pages(7), ENVIRONMENT to SEE ALSO after the exit status; tavelin's
# ENVIRONMENT names every variable that the programs and the libraries they load read (as
# the sources ask for them); and every example runs a command its program's help lists,
# with options that command's help names.
#   check_manual_pages.sh MANUALS_DIR BIN_DIR SOURCE_DIR
set -u
manuals=$1 bin=$2 source=$3
status=0
problem() { echo "$*"; status=1; }

# The text of section $2 of the page as man shows it $1.
section() { awk -v want="$2" '/^[A-Z][A-Z ]*$/ { inside = ($0 == want); next } inside' <<<"$1"; }

expected="NAME SYNOPSIS DESCRIPTION COMMANDS OPTIONS EXIT_STATUS ENVIRONMENT FILES EXAMPLES SEE_ALSO"
for program in tavelin tavelin-devkit; do
  page=$manuals/share/man/man1/$program.1
  [ -f "$page" ] || { problem "no page $page"; continue; }
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || problem "$program.1: groff warns: $warnings"
  shown=$(MANWIDTH=200 man -l "$page" 2>/dev/null)
  titles=$(grep -E '^[A-Z][A-Z ]*$' <<<"$shown" | tr ' ' '_' | tr '\n' ' ')
  titles=${titles% }
  [ "$titles" = "$expected" ] || problem "$program.1's sections: $titles, not $expected"

  commands=$("$bin/$program" --help | sed -n '/^Commands:/,/^$/p' | sed -n 's/^  \([a-z-]*\).*/\1/p')
  examples=$(section "$shown" EXAMPLES | sed -n 's/^       \([^ ].*\)$/\1/p')
  [ -n "$examples" ] || problem "$program.1 shows no example"
  while IFS= read -r example; do
    [ -n "$example" ] || continue
    # The words after the program's name: the command first, where no option comes before it.
    words=$(sed -n "s/.*\(^\|[ |]\)$program \(.*\)/\2/p" <<<"$example")
    [ -n "$words" ] || { problem "$program.1: an example runs no $program: $example"; continue; }
    read -r -a word <<<"$words"
    at=0
    [ "${word[0]}" = "--install" ] && at=2
    command=${word[$at]}
    grep -qx -- "$command" <<<"$commands" || { problem "$program.1: $command is no command: $example"; continue; }
    help=$("$bin/$program" "$command" --help)
    for option in "${word[@]}"; do
      case $option in
        -*) grep -q -- "${option%%=*}" <<<"$help" || problem "$program.1: $command takes no $option: $example" ;;
      esac
    done
  done <<<"$examples"
done

# Every variable the sources read, wherever they ask for it.
variables=$(grep -rhoE '(EnvironmentPath|EnvironmentValue|ReadEnvironment|getenv)\("[A-Z0-9_]+"\)|Variable\[\] = L?"[A-Z0-9_]+"' \
              "$source/src" "$source/tools" "$source/devkit" | grep -oE '"[A-Z0-9_]+"' | tr -d '"' | sort -u)
[ -n "$variables" ] || problem "no variable found in the sources"
environment=$(section "$(MANWIDTH=200 man -l "$manuals/share/man/man1/tavelin.1" 2>/dev/null)" ENVIRONMENT)
for variable in $variables; do
  grep -qw -- "$variable" <<<"$environment" || problem "tavelin.1's ENVIRONMENT does not name $variable"
done
[ $status = 0 ] && echo "manual pages: $(wc -w <<<"$variables") variables named, every example a command of its program"
exit $status

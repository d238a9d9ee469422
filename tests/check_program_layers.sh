#!/usr/bin/env bash
# Shows what a program is built from, by the names in its symbol table: the host program
# links the layers below the log layer and never the log layer or the module, so it carries
# no log channel and no start-up of the system library (it may name the system's log texts:
# they are constants, not code). The system library, read the same way, must carry them, or
# the check could not tell.
#   check_program_layers.sh NM PROGRAM SYSTEM_LIBRARY
set -u
nm=$1 program=$2 library=$3
module_code='WriteLogA|WriteLogW|ConnectOutputLibrary|GetOutputHolder|OnProcessAttach'

symbols() { "$nm" -C "$1" 2>/dev/null | grep -Eo "tavelin::([a-z]+::)*($module_code)\b" | sort -u; }

in_library=$(symbols "$library")
[ -n "$in_library" ] || { echo "no module code named in $library: cannot check"; exit 1; }
in_program=$(symbols "$program")
if [ -n "$in_program" ]; then
  echo "$program carries the module's code:"; echo "$in_program"; exit 1
fi
echo "$program: none of the module's code ($module_code); $library: $(wc -l <<<"$in_library") of it"

#!/usr/bin/env bash
# Shows that the layer check (cmake/check_layers.cmake) can fail: it passes on a scratch
# copy of src/ and tools/, then fails on copies each given one include the table does not
# allow, naming the file.
#   check_layers_refuses.sh CMAKE PROJECT_FOLDER
set -u
cmake=$1 project=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fresh_copy() { rm -rf "$scratch/tree"; mkdir "$scratch/tree"; cp -r "$project/src" "$project/tools" "$scratch/tree/"; }
check() { "$cmake" -DTAVELIN_SOURCE_DIR="$scratch/tree" -P "$project/cmake/check_layers.cmake" 2>&1; }

failed=0
fresh_copy
check >/dev/null || { echo "the check fails on an unchanged copy:"; check; exit 1; }

# plant FILE LINE WHAT [NAMED]: appends LINE to FILE of a fresh copy; the check must fail
# naming NAMED (FILE unless given).
plant() {
  local file=$1 line=$2 what=$3 named=${4:-$1}
  fresh_copy
  mkdir -p "$(dirname "$scratch/tree/$file")"
  printf '%s\n' "$line" >>"$scratch/tree/$file"
  if output=$(check); then
    echo "FAILED: $what passes the check"; failed=1
  elif ! grep -qF "$named: " <<<"$output"; then
    echo "FAILED: $what fails without naming $named:"; echo "$output"; failed=1
  else
    echo "refused: $what"
  fi
}

plant src/format/container.cpp '#include "module/operations.h"' "the format layer including the module"
plant src/platform/files.h '#  include "crypto/md5.h"' "the platform layer including crypto"
plant src/text/utf.h '#include <config/cert_profile.h>' "the text layer including config by <>"
plant src/crypto/md5.cpp '#include "platform/host_services.h"' "the crypto layer including the host services"
plant tools/cli/main.cpp '#include "module/operations.h"' "a host program including the module"
plant tools/cli/log_meanings.cpp '#include "log/log_line.h"' "a host program including the log layer's code"
plant src/content/piece_pipeline.cpp '#include <thread>' "the content layer starting threads of its own"
plant src/extra/extra.h '#include "platform/files.h"' "a folder of src/ with no row" src/extra
exit $failed

#!/usr/bin/env bash
# Makes Tavelin.Interop.VERSION.nupkg in OUT_DIR with Debian's nuget from the built assembly
# (Tavelin.Interop.dll and its .xml in ASSEMBLY_DIR), LICENSE and the package's README.md.
# nuget runs with a home of its own, so no user's NuGet.Config or cache takes part.
#   make_package.sh NUGET NUSPEC ASSEMBLY_DIR LICENSE README VERSION OUT_DIR
set -euo pipefail
nuget=$1 nuspec=$2 assemblies=$3 license=$4 readme=$5 version=$6 out=$7
work=$(mktemp -d "${TMPDIR:-/tmp}/tavelin-nuget.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/files" "$work/home"
cp "$assemblies/Tavelin.Interop.dll" "$assemblies/Tavelin.Interop.xml" "$license" "$readme" \
   "$work/files/"
package=$out/Tavelin.Interop.$version.nupkg
rm -f "$package"
HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share \
  "$nuget" pack "$nuspec" -BasePath "$work/files" -OutputDirectory "$out" \
  -Properties "version=$version" -NonInteractive -NoPackageAnalysis >"$work/log" 2>&1 || true
# nuget 2.8 exits 0 after some errors: the package is the proof.
[ -f "$package" ] || { cat "$work/log" >&2; echo "nuget made no $package" >&2; exit 1; }

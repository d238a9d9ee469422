#!/usr/bin/env bash
# The NuGet package as a .NET user gets it: Debian's nuget installs it from a local folder
# feed into an empty folder, with a home and a NuGet.Config of the test's own (no user's
# settings, no feed but the folder); the package holds the assembly, its documentation, the
# licence and the readme, and no native library. A program compiled with mcs against the
# installed assembly runs all four operations with mono against this build's libtavelin.so
# between two development installations (nuget_consumer.cs).
#   check_nuget_package.sh NUGET MCS MONO PACKAGE BIN_DIR
set -u
nuget=$1 mcs=$2 mono=$3 package=$4 bin=$5
here=$(cd "$(dirname "$0")" && pwd)
[ -f "$package" ] || { echo "no package $package: the build made none (mcs, nuget?)"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/tavelin-nuget-test.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
fail=0
problem() { echo "$*"; fail=1; }

mkdir -p "$work/home" "$work/feed" "$work/packages" "$work/work"
cp "$package" "$work/feed/"
cat >"$work/NuGet.Config" <<EOF
<?xml version="1.0" encoding="utf-8"?>
<configuration>
  <packageSources>
    <clear />
    <add key="local" value="$work/feed" />
  </packageSources>
</configuration>
EOF
name=$(basename "$package" .nupkg)     # Tavelin.Interop.VERSION
version=${name#Tavelin.Interop.}
if ! (cd "$work" && HOME=$work/home XDG_CONFIG_HOME=$work/home/.config \
        XDG_DATA_HOME=$work/home/.local/share \
        "$nuget" install Tavelin.Interop -Version "$version" -Source "$work/feed" \
        -ConfigFile "$work/NuGet.Config" -OutputDirectory "$work/packages" -NonInteractive) \
        >"$work/install.log" 2>&1; then
  cat "$work/install.log"; echo "nuget install failed"; exit 1
fi
installed=$work/packages/$name
for file in lib/net45/Tavelin.Interop.dll lib/net45/Tavelin.Interop.xml LICENSE README.md; do
  [ -f "$installed/$file" ] || problem "the installed package holds no $file"
done
# The native library belongs in its installation folder, never in the package.
unzip -Z1 "$package" | grep -Ei '(^|/)(lib)?tavelin\.(dll|so)$' &&
  problem "the package holds a native library"
unzip -p "$package" Tavelin.Interop.nuspec >"$work/nuspec"
grep -q "<version>$version</version>" "$work/nuspec" || problem "the nuspec's version is not $version"
grep -q '<licenseUrl>' "$work/nuspec" || problem "the nuspec has no licenseUrl"
grep -q 'Apache License' "$installed/LICENSE" || problem "LICENSE is not the Apache License"
# Every public member is documented (mcs -warnaserror checks that); the members a user calls
# are in the shipped file.
for member in 'M:Tavelin.TavelinLibrary.Load(System.String)' \
              'M:Tavelin.TavelinLibrary.ExportEncrypt(System.String,System.String)' \
              'F:Tavelin.TavelinResult.AlreadyProtected'; do
  grep -qF "name=\"$member\"" "$installed/lib/net45/Tavelin.Interop.xml" ||
    problem "Tavelin.Interop.xml does not document $member"
done

# A project's build copies the referenced assembly beside its program.
cp "$installed/lib/net45/Tavelin.Interop.dll" "$work/"
if ! "$mcs" -nologo -warnaserror -r:"$work/Tavelin.Interop.dll" -out:"$work/consumer.exe" \
       "$here/nuget_consumer.cs" >"$work/build.log" 2>&1; then
  cat "$work/build.log"; echo "the consumer does not compile against the installed assembly"
  exit 1
fi
"$bin/tavelin-devkit" init-pair "$work/a" "$work/b" >"$work/devkit.log" 2>&1 ||
  { cat "$work/devkit.log"; echo "tavelin-devkit init-pair failed"; exit 1; }
env -u YAROUTPUT_LOG "$mono" "$work/consumer.exe" "$work/a" "$work/b" "$work/work" >"$work/run.log" 2>&1
status=$?
cat "$work/run.log"
[ $status = 0 ] || problem "the consumer exited $status"
grep -q '^ok: a missing folder' "$work/run.log" || problem "the consumer did not get to its end"
[ $fail = 0 ] && echo "nuget installed Tavelin.Interop $version, and a program built against it ran"
exit $fail

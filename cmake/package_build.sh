#!/usr/bin/env bash
# Builds the .deb from the build tree once, for the tests that take it apart
# (package_deb, package_lintian): cpack into a folder of its own, and the one
# package it made under a name that holds no architecture, <out>/vostrel-installer.deb.
#
# usage: package_build.sh <build dir> <out dir>
set -euo pipefail
build=$1
out=$2

fail() { echo "package build: $*" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out/cpack" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log" >&2; fail "cpack failed"; }
debs=("$out"/cpack/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "expected one .deb, found: ${debs[*]}"
mv "${debs[0]}" "$out/vostrel-installer.deb"
echo "package build: $(basename "${debs[0]}") in $out/vostrel-installer.deb"

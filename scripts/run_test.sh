#!/usr/bin/env bash
# scripts/run.sh with another home offers no place outside it: a portable
# Blender on PATH is left out, a tarball Blender (whose add-ons go into the
# home) stays. Runs the program already built in BUILD through `--list`.
#
# usage: scripts/run_test.sh BUILD
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "$1" && pwd)
world=$(mktemp -d "${TMPDIR:-/tmp}/vostrel-run-test-XXXXXX")
trap 'rm -rf "$world"' EXIT
mkdir -p "$world/home/.config/blender/5.2" "$world/portable-blender/6.0" "$world/portable-blender/portable" \
         "$world/tarball/5.3" "$world/bin-portable" "$world/bin-tarball"
for blender in "$world/portable-blender/blender" "$world/tarball/blender"; do
  printf '#!/bin/sh\n' >"$blender"
  chmod 755 "$blender"
done
ln -s "$world/portable-blender/blender" "$world/bin-portable/blender"
ln -s "$world/tarball/blender" "$world/bin-tarball/blender"

status=0
listed=$(PATH="$world/bin-portable:$PATH" VOSTREL_BUILD=$build scripts/run.sh --home "$world/home" --list 2>/dev/null) || status=$?
if [[ $listed == *portable* || $listed != *$'5.2\tinstallable'* ]]; then
  echo "run_test: with another home, run.sh offered this:" >&2
  echo "$listed" >&2
  exit 1
fi
listed=$(PATH="$world/bin-tarball:$PATH" VOSTREL_BUILD=$build scripts/run.sh --home "$world/home" --list 2>/dev/null) || true
if [[ $listed != *$'5.3\tinstallable'* ]]; then
  echo "run_test: the tarball Blender on PATH was left out too:" >&2
  echo "$listed" >&2
  exit 1
fi
echo "run.sh offers no place outside the home it runs against (status $status)"

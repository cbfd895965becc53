#!/usr/bin/env bash
# The add-on's version check must catch what it is there for: the add-on as
# it is passes; either of its two statements of the version set apart from
# the product's, or missing, fails and names the file.
#
# usage: addon_version_test.sh <add-on folder> <product version>
set -euo pipefail
addon=$1
version=$2
check=$(cd "$(dirname "$0")" && pwd)/addon_version.cmake
work=$(mktemp -d "${TMPDIR:-/tmp}/vostrel-addon-version-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "addon version check: $*" >&2; exit 1; }

run() { cmake -DVERSION="$version" -DADDON="$work" -P "$check" >"$work/out" 2>&1; }
reset() { cp "$addon/__init__.py" "$addon/about.py" "$work/"; }

reset
run || { cat "$work/out" >&2; fail "the add-on as it is was refused"; }

# file, the line as it is, the line changed
tuple="(${version//./, })"  # 0.3.0 => (0, 3, 0)
cases=(
  "__init__.py|\"version\": $tuple|\"version\": (9, 9, 9)"
  "__init__.py|\"version\": $tuple|\"release\": $tuple"
  "about.py|VERSION = $tuple|VERSION = (9, 9, 9)"
  "about.py|VERSION = $tuple|VERSION = \"$version\""
)
for case in "${cases[@]}"; do
  IFS='|' read -r file line changed <<<"$case"
  reset
  grep -qF "$line" "$work/$file" || fail "$file does not hold '$line'"
  # Written anew, not with sed -i: a Mac's sed takes -i's next argument as a
  # backup suffix.
  sed "s/$line/$changed/" "$work/$file" >"$work/edited" && mv "$work/edited" "$work/$file"
  if run; then fail "$file with '$changed' passed"; fi
  grep -q "$work/$file" "$work/out" || { cat "$work/out" >&2; fail "the refusal of '$changed' does not name $file"; }
done
echo "the add-on's version check catches a version apart from the product's"

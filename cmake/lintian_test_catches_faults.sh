#!/usr/bin/env bash
# The lintian check fails on a package lintian finds fault with: the good
# .deb, each time taken apart and rebuilt with one fault that Debian's policy
# names, must fail cmake/lintian_test.sh with that tag among its errors or
# warnings.
#
# usage: lintian_test_catches_faults.sh <the good .deb>
set -euo pipefail
good=$1
check=$(cd "$(dirname "$0")" && pwd)/lintian_test.sh

work=$(mktemp -d "${TMPDIR:-/tmp}/vostrel-lintian-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "lintian check test: $*" >&2; exit 1; }

# broken NAME EDIT: the good package unpacked, EDIT run in its tree ($tree),
# the md5sums made to agree again, and packed as $work/NAME.deb.
broken() {
  local name=$1 edit=$2
  tree=$work/$name
  dpkg-deb -R "$good" "$tree"
  eval "$edit"
  (cd "$tree" && find usr -type f -print0 | sort -z | xargs -0 md5sum >DEBIAN/md5sums)
  dpkg-deb --root-owner-group -Zxz -b "$tree" "$work/$name.deb" >/dev/null
}

# Each case: a name, the edit, the tag lintian must give for it.
cases=(
  "no-copyright|rm \"\$tree/usr/share/doc/vostrel-installer/copyright\"|no-copyright-file"
  "no-manual|rm -r \"\$tree/usr/share/man\"|no-manual-page"
  "long-description|sed -i '/^Description:/a\\ $(printf 'long%.0s' {1..25})' \"\$tree/DEBIAN/control\"|extended-description-line-too-long"
)
# The good package itself passes: what the cases find is their own fault.
"$check" "$good" >"$work/good.log" 2>&1 || { cat "$work/good.log" >&2; fail "the good package does not pass"; }
for entry in "${cases[@]}"; do
  IFS='|' read -r name edit tag <<<"$entry"
  broken "$name" "$edit"
  status=0
  "$check" "$work/$name.deb" >"$work/$name.log" 2>&1 || status=$?
  [[ $status -ne 0 ]] || { cat "$work/$name.log" >&2; fail "$name: the check passed"; }
  grep -qE "^[EW]: vostrel-installer[^ ]*: $tag( |$)" "$work/$name.log" ||
    { cat "$work/$name.log" >&2; fail "$name: no error or warning $tag"; }
  echo "lintian check test: $name fails with $tag"
done

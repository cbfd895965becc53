#!/usr/bin/env bash
# Debian's lintian on a package: every tag it gives is printed, and any error
# (E:) or warning (W:) fails, as does lintian itself failing. The package
# carries no overrides, and none are read: what lintian says counts.
#
# usage: lintian_test.sh <the .deb>
set -euo pipefail
deb=$1

fail() { echo "lintian test: $*" >&2; exit 1; }

[[ -f $deb ]] || fail "there is no package $deb"
command -v lintian >/dev/null || fail "lintian is missing (scripts/setup.sh --tests installs it)"
# --no-override: an override file that found its way into the package would
# silence nothing. Informational and pedantic tags are shown, not counted.
status=0
said=$(lintian --no-override --display-info --pedantic --tag-display-limit 0 --fail-on error,warning "$deb" 2>&1) || status=$?
[[ -z $said ]] || printf '%s\n' "$said"
bad=$(printf '%s\n' "$said" | grep -E '^[EW]: ' || true)
[[ -z $bad ]] || fail "errors or warnings:"$'\n'"$bad"
# A status of its own without a tag to show for it: lintian could not check.
[[ $status -eq 0 ]] || fail "lintian ended with status $status"
echo "lintian test: $(basename "$deb") has no error and no warning"
